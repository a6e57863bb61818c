#include "platform/processes.h"

#include <QProcess>

#include <QCoro/QCoroProcess>
#include <QCoro/QCoroSignal>

#include <memory>
#include <stdexcept>

#ifdef Q_OS_WIN
#include "platform/windows/win32.h"
#else
#include <csignal>
#include <sys/types.h>
#endif

using namespace Qt::StringLiterals;

namespace dorvika::platform {
QCoro::Task<bool> startProcess(QProcess *process, QIODevice::OpenMode mode)
{
    process->start(mode);
    while (process->state() == QProcess::Starting)
        co_await qCoro(process, &QProcess::stateChanged);
    co_return process->state() == QProcess::Running;
}

namespace {

// Runs a program to its end; its exit code, or none when it could not be started.
QCoro::Task<std::optional<int>> run(std::unique_ptr<QProcess> process)
{
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Awaited into a variable: GCC 12 miscompiles co_await inside a condition.
    const bool started = co_await startProcess(process.get(), QIODevice::ReadOnly);
    if (!started)
        co_return std::nullopt;
    co_await qCoro(process.get()).waitForFinished(std::chrono::milliseconds(-1));
    if (process->exitStatus() != QProcess::NormalExit)
        co_return -1;
    co_return process->exitCode();
}

#ifdef Q_OS_WIN
// The program by its full path and the argument text exactly as the Win32 layer quoted it.
QCoro::Task<std::optional<int>> run(win32::Command command)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(QString::fromStdWString(command.program));
    process->setNativeArguments(QString::fromStdWString(command.arguments));
    return run(std::move(process));
}
#else
QCoro::Task<std::optional<int>> run(QString program, QStringList arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    return run(std::move(process));
}
#endif

} // namespace

QCoro::Task<> endLeftoverCore(ProcessIdentity core)
{
    const std::optional<ProcessIdentity> running = identifyProcess(core.pid);
    if (!running)
        co_return;
    if (!core.started.isEmpty() && running->started != core.started)
        co_return; // the id was given to a later process
    if (!sameExecutable(running->executable, core.executable))
        co_return;
    killProcess(core.pid);
    co_return;
}

QCoro::Task<bool> openInBrowser(QString url)
{
    // Named arguments: GCC 12 mishandles temporaries made inside a co_await expression.
#ifdef Q_OS_WIN
    const win32::Command command = win32::openUrlCommand(url.toStdWString());
    const auto code = co_await run(command);
#else
    const QString opener = u"xdg-open"_s;
    const QStringList arguments{url};
    const auto code = co_await run(opener, arguments);
#endif
    if (!code)
        throw std::runtime_error("the browser opener could not be started");
    co_return *code == 0;
}

bool saysAccessDenied(const QString &line)
{
    const QString lowered = line.toLower();
    if (lowered.contains(u"access is denied"_s) || line.contains(u"拒绝访问"_s))
        return true;
#ifndef Q_OS_WIN
    // How the core reports a TUN device it may not create here.
    if (lowered.contains(u"operation not permitted"_s))
        return true;
#endif
    return false;
}

} // namespace dorvika::platform

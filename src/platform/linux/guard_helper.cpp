#include "platform/linux/guard_helper.h"
#include "platform/core_rights.h"
#include "platform/folders.h"
#include "platform/processes.h"

#include <QCoro/QCoroProcess>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <chrono>
#include <memory>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace dorvika::platform {

namespace {

// pkexec's own codes: the user dismissed the authentication or was not allowed (126), or it could not
// authenticate or run the helper at all (127). The helper itself ends with 0, 1, 2 or 64.
constexpr int notAuthorized = 126, pkexecFailed = 127;

}  // namespace

GuardHelper GuardHelper::forThisComputer(const QString &helper)
{
    if (geteuid() == 0)
        return GuardHelper({helper});
    return GuardHelper({u"/usr/bin/pkexec"_s, helper});
}

std::shared_ptr<const TrafficGuard> trafficGuard()
{
    return std::make_shared<GuardHelper>(
        GuardHelper::forThisComputer(QDir(programFolder()).filePath(u"dorvika-guard"_s)));
}

GuardHelper::GuardHelper(QStringList command)
    : _command(std::move(command))
{
}

QCoro::Task<GuardHelper::Ran> GuardHelper::run(QStringList args, QByteArray input) const
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(_command.first());
    process->setArguments(_command.mid(1) + args);
    const bool started = co_await startProcess(process.get());
    if (!started)
        co_return Ran{std::nullopt, {}, process->errorString().toUtf8()};
    process->write(input);
    process->closeWriteChannel();
    co_await qCoro(process.get()).waitForFinished(std::chrono::milliseconds(-1));
    Ran ran{std::nullopt, process->readAllStandardOutput(), process->readAllStandardError()};
    if (process->exitStatus() == QProcess::NormalExit)
        ran.code = process->exitCode();
    co_return ran;
}

GuardOutcome GuardHelper::outcome(const Ran &ran)
{
    if (ran.code == 0)
        return {true, {}};
    // The helper's last line says why in full; a tool's own lines come before it.
    const QStringList lines = QString::fromUtf8(ran.err).split(u'\n', Qt::SkipEmptyParts);
    const QString said = lines.isEmpty() ? QString() : lines.last().trimmed();
    if (ran.code == notAuthorized) {
        // pkexec: "Error executing command as another user: Request dismissed"
        const QString why = said.section(u": "_s, -1);
        return {false, why.isEmpty() ? u"没有得到管理员授权"_s : u"没有得到管理员授权（%1）"_s.arg(why)};
    }
    if (!ran.code)
        return {false, u"无法运行权限助手（%1）"_s.arg(said)};
    if (ran.code == pkexecFailed)
        return {false, said.isEmpty() ? u"无法运行权限助手"_s : u"无法运行权限助手（%1）"_s.arg(said)};
    return {false, said};
}

QCoro::Task<GuardOutcome> GuardHelper::apply(killswitch::Block block, QString corePath) const
{
    Q_UNUSED(corePath);
    // Refused here as the helper would refuse it, without asking for a password first.
    try {
        killswitch::applyScript(block);
    } catch (const killswitch::Refused &refused) {
        co_return GuardOutcome{false, QString::fromStdString(refused.message())};
    }
    // Named arguments: GCC 12 mishandles temporaries made inside a co_await expression.
    const QStringList args{u"apply"_s};
    const QByteArray description = QByteArray::fromStdString(killswitch::encode(block));
    const Ran ran = co_await run(args, description);
    co_return outcome(ran);
}

QCoro::Task<GuardOutcome> GuardHelper::lift() const
{
    const QStringList args{u"lift"_s};
    const Ran ran = co_await run(args, QByteArray());
    co_return outcome(ran);
}

QCoro::Task<std::optional<bool>> GuardHelper::blocking() const
{
    const QStringList args{u"status"_s};
    const Ran ran = co_await run(args, QByteArray());
    if (ran.code != 0)
        co_return std::nullopt;
    if (ran.out == "{\"blocking\":true}\n")
        co_return true;
    if (ran.out == "{\"blocking\":false}\n")
        co_return false;
    co_return std::nullopt;
}

bool GuardHelper::coreNeedsRights(const QString &corePath) const
{
    return geteuid() != 0 && QFile::exists(corePath) && !grantsNetAdmin(QFile::encodeName(corePath).toStdString());
}

QCoro::Task<GuardOutcome> GuardHelper::grantCore(QString corePath) const
{
    const QStringList args{u"grant-core"_s, corePath};
    const Ran ran = co_await run(args, QByteArray());
    co_return outcome(ran);
}

}  // namespace dorvika::platform

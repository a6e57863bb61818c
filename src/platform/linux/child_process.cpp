// Children that end with this program, and telling a process from a later one with the same id.
#include "platform/processes.h"

#include <QFile>
#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <climits>

namespace dorvika::platform {

std::optional<ProcessIdentity> identifyProcess(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The name in parentheses may hold spaces and parentheses; the fields follow the last ")".
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = text.sliced(close + 1).simplified().split(' ');
    constexpr int kStartTime = 22 - 3; // field 22, counted from field 3 (the state)
    if (fields.size() <= kStartTime)
        return std::nullopt;

    char target[PATH_MAX];
    const QByteArray link = QStringLiteral("/proc/%1/exe").arg(pid).toLocal8Bit();
    const ssize_t size = ::readlink(link.constData(), target, sizeof target);
    if (size <= 0)
        return std::nullopt;
    QString executable = QFile::decodeName(QByteArray(target, size));
    // A program file replaced or removed since the start still names the same core.
    const QString deleted = QStringLiteral(" (deleted)");
    if (executable.endsWith(deleted))
        executable.chop(deleted.size());
    return ProcessIdentity{pid, QString::fromLatin1(fields[kStartTime]), executable};
}

bool sameExecutable(const QString &a, const QString &b)
{
    return !a.isEmpty() && a == b;
}

void endWithThisProgram(QProcess *process)
{
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec.
    process->setChildProcessModifier([parent] {
        // SIGKILL, not SIGTERM: a core that ignores the request would run on with nobody to end it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before the signal was asked for: nobody would send it then.
        if (::getppid() != parent)
            ::_exit(127);
    });
}

bool killProcess(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), SIGKILL) == 0;
}

} // namespace dorvika::platform

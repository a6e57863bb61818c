// Children that end with this program, and telling a process from a later one with the same id.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00 // QueryFullProcessImageNameW and limited query rights (Vista and later)
#endif
#include "platform/processes.h"

#include <QDir>
#include <QProcess>

#include <windows.h>

#include <iterator>

namespace dorvika::platform {
namespace {

// Closed by the system when this program ends in any way; its processes are then killed.
HANDLE lifetimeJob()
{
    // Made at the first call and kept in a static, because closing the last handle to the job
    // kills every process in it.
    static const HANDLE job = [] {
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (made) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
        return made;
    }();
    return job;
}

} // namespace

std::optional<ProcessIdentity> identifyProcess(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return std::nullopt;
    std::optional<ProcessIdentity> identity;
    FILETIME created{}, exited{}, kernel{}, user{};
    wchar_t path[MAX_PATH * 4];
    DWORD length = DWORD(std::size(path));
    DWORD code = 0;
    // A process that has ended can still be opened while somebody holds a handle to it, so the
    // exit code is checked first. One failed query leaves the identity empty.
    if (GetExitCodeProcess(process, &code) && code == STILL_ACTIVE
        && GetProcessTimes(process, &created, &exited, &kernel, &user)
        && QueryFullProcessImageNameW(process, 0, path, &length)) {
        // The time comes in two 32-bit halves: high 1 and low 5 give 4294967301. Together with the
        // id it tells a process from a later one that reuses the id.
        const quint64 start = (quint64(created.dwHighDateTime) << 32) | created.dwLowDateTime;
        identity = ProcessIdentity{pid, QString::number(start), QString::fromWCharArray(path, qsizetype(length))};
    }
    CloseHandle(process);
    return identity;
}

bool sameExecutable(const QString &a, const QString &b)
{
    // Compares the text of the paths without looking at the disk: C:\App\x.exe equals
    // c:/app/./X.exe. An empty path equals nothing, not even another empty one.
    return !a.isEmpty()
        && QDir::cleanPath(QDir::fromNativeSeparators(a)).compare(QDir::cleanPath(QDir::fromNativeSeparators(b)),
                                                                    Qt::CaseInsensitive) == 0;
}

void endWithThisProgram(QProcess *process)
{
    // The process id exists only once the child has started, so the child joins the job from this
    // signal.
    QObject::connect(process, &QProcess::started, process, [process] {
        HANDLE job = lifetimeJob();
        // These are the two rights that AssignProcessToJobObject needs.
        HANDLE child = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(process->processId()));
        if (job && child)
            AssignProcessToJobObject(job, child);
        if (child)
            CloseHandle(child);
    });
}

bool killProcess(qint64 pid)
{
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid));
    if (!process)
        return false;
    // This only begins the ending: true means that Windows accepted the request, and the process
    // may still exist for a moment.
    const bool ended = TerminateProcess(process, 1);
    CloseHandle(process);
    return ended;
}

} // namespace dorvika::platform

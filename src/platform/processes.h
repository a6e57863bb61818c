#pragma once

#include <QIODevice>
#include <QString>

#include <optional>

class QProcess;

#include <QCoro/QCoroTask>

namespace dorvika::platform {

// Starts the process as set up and waits until it runs (true) or failed to start (false). Unlike
// waiting for QProcess::started alone, a program that cannot be run answers at once.
QCoro::Task<bool> startProcess(QProcess *process, QIODevice::OpenMode mode = QIODevice::ReadWrite);

// What tells one run of a program from a later process that the system gave the same id.
struct ProcessIdentity
{
    qint64 pid = 0;
    QString started;    // when the system started it, in the system's own units; empty: not known
    QString executable; // full path of its program file

    bool operator==(const ProcessIdentity &) const = default;
};

// The identity of a running process; none when there is no such process or it cannot be read.
std::optional<ProcessIdentity> identifyProcess(qint64 pid);

// Whether two paths name the same program file, as the system compares them.
bool sameExecutable(const QString &a, const QString &b);

// Arranges, before the process is started, that it ends when this program ends, also by a crash or
// a kill, and also when it would ignore a request to end (Linux: SIGKILL as the parent-death signal;
// Windows: a job object that kills its processes when the program's last handle to it closes).
void endWithThisProgram(QProcess *process);

// Ends the process by force at once; false when there is no such process or it may not be ended.
bool killProcess(qint64 pid);

// Ends the process by force, but only when it is still the one recorded: the same id, start time
// (when recorded) and program file. A process that has since taken the same id survives.
QCoro::Task<> endLeftoverCore(ProcessIdentity core);

// Opens an https page in the user's default browser; true when the opener ran and ended with code 0.
// That is all that can be known: Windows' opener (rundll32) ends with 0 also when no browser opened.
// Throws std::runtime_error when the opener cannot be started.
QCoro::Task<bool> openInBrowser(QString url);

// Whether a line of the core's output says that it lacks the rights it needs.
bool saysAccessDenied(const QString &line);

} // namespace dorvika::platform

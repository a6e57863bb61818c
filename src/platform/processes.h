#pragma once

#include <QIODevice>
#include <QString>

class QProcess;

#include <QCoro/QCoroTask>

namespace dorvika::platform {

// Starts the process as set up and waits until it runs (true) or failed to start (false). Unlike
// waiting for QProcess::started alone, a program that cannot be run answers at once.
QCoro::Task<bool> startProcess(QProcess *process, QIODevice::OpenMode mode = QIODevice::ReadWrite);

// Ends process pid by force, but only when it is the proxy core (its executable's file name is
// coreFileName): a process that has since taken the same id survives. Nothing for a pid <= 0.
QCoro::Task<> endLeftoverCore(qint64 pid, QString coreFileName);

// Opens an https page in the user's default browser; true when the opener ran and ended with code 0.
// That is all that can be known: Windows' opener (rundll32) ends with 0 also when no browser opened.
// Throws std::runtime_error when the opener cannot be started.
QCoro::Task<bool> openInBrowser(QString url);

// Whether a line of the core's output says that it lacks the rights it needs.
bool saysAccessDenied(const QString &line);

} // namespace dorvika::platform

#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace dorvika::platform {

// Ends process pid by force, but only when it is the proxy core (its executable's file name is
// coreFileName): a process that has since taken the same id survives.
QCoro::Task<> endLeftoverCore(qint64 pid, QString coreFileName);

// Opens an https page in the user's default browser; true when the opener reported success.
// Throws std::runtime_error when the opener cannot be started.
QCoro::Task<bool> openInBrowser(QString url);

// Whether a line of the core's output says that it lacks the rights it needs.
bool saysAccessDenied(const QString &line);

} // namespace dorvika::platform

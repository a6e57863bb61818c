#pragma once

// The program's side of dorvika-guard on Linux: runs the privileged helper through polkit (or directly when
// this process already runs as root) and says in the user's words what came of it. Never blocks the loop;
// polkit's authentication takes as long as the user does.

#include "platform/traffic_guard.h"

#include <QStringList>

namespace dorvika::platform {

class GuardHelper : public TrafficGuard
{
public:
    // The helper at HELPER (installed beside the program): through pkexec under its polkit action, or
    // directly when this process is root (developers and tests).
    static GuardHelper forThisComputer(const QString &helper);
    // Runs the helper as COMMAND (program and leading arguments) says, for a helper inside a namespace.
    explicit GuardHelper(QStringList command);

    // The table lets the servers' ports through for every program: corePath is not needed.
    QCoro::Task<GuardOutcome> apply(killswitch::Block block, QString corePath) const override;
    QCoro::Task<GuardOutcome> lift() const override;
    QCoro::Task<std::optional<bool>> blocking() const override;
    QCoro::Task<GuardOutcome> grantCore(QString corePath) const override;
    // Root needs no file capability.
    bool coreNeedsRights(const QString &corePath) const override;

private:
    struct Ran
    {
        std::optional<int> code;  // none: did not start or did not end normally
        QByteArray out;
        QByteArray err;
    };
    QCoro::Task<Ran> run(QStringList args, QByteArray input) const;
    static GuardOutcome outcome(const Ran &ran);

    QStringList _command;
};

}  // namespace dorvika::platform

#pragma once

// The program's side of dorvika-guard on Linux: runs the privileged helper through polkit (or directly when
// this process already runs as root) and says in the user's words what came of it. Never blocks the loop;
// polkit's authentication takes as long as the user does.

#include "platform/kill_switch_rules.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace dorvika::platform {

struct GuardOutcome
{
    bool done = false;
    QString message;  // why not, for the user (Chinese first, the system's words after); empty when done
};

class GuardHelper
{
public:
    // The helper at HELPER (installed beside the program): through pkexec under its polkit action, or
    // directly when this process is root (developers and tests).
    static GuardHelper forThisComputer(const QString &helper);
    // Runs the helper as COMMAND (program and leading arguments) says, for a helper inside a namespace.
    explicit GuardHelper(QStringList command);

    QCoro::Task<GuardOutcome> apply(killswitch::Block block) const;
    QCoro::Task<GuardOutcome> lift() const;
    // Whether the block is in place; none when that could not be found out.
    QCoro::Task<std::optional<bool>> blocking() const;
    QCoro::Task<GuardOutcome> grantCore(QString corePath) const;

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

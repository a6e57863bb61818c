#pragma once

// The kill switch's block as the program asks for it: applied, lifted and looked at by a part of the
// system that has the rights (on Linux the dorvika-guard helper through polkit). Never blocks the loop;
// an authentication takes as long as the user does.

#include "platform/kill_switch_rules.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace dorvika::platform {

struct GuardOutcome
{
    bool done = false;
    QString message;  // why not, for the user (Chinese first, the system's words after); empty when done
};

class TrafficGuard
{
public:
    virtual ~TrafficGuard() = default;

    // Replaces the block in one step, whether or not one was in place. corePath is the core that makes
    // the servers' connections (Windows lets only that program reach them).
    virtual QCoro::Task<GuardOutcome> apply(killswitch::Block block, QString corePath) const = 0;
    // Fine when none is in place.
    virtual QCoro::Task<GuardOutcome> lift() const = 0;
    // Whether the block is in place; none when that could not be found out.
    virtual QCoro::Task<std::optional<bool>> blocking() const = 0;
    // The same, found out at once and without asking the user for rights; none where that cannot be
    // (on Linux it takes the helper, through polkit).
    virtual std::optional<bool> blockingNow() const { return std::nullopt; }
    // Gives the core at corePath the right to open its TUN device.
    virtual QCoro::Task<GuardOutcome> grantCore(QString corePath) const = 0;
    // Whether the core at corePath, as this program runs it, could not open its TUN device for want of
    // that right: read from the file, not found out by starting it. False for a missing file.
    virtual bool coreNeedsRights(const QString &corePath) const { Q_UNUSED(corePath); return false; }
};

// This computer's guard, installed beside the program; none where the program has no kill switch.
std::shared_ptr<const TrafficGuard> trafficGuard();

}  // namespace dorvika::platform

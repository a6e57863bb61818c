#pragma once

// What the kill switch lets through for one running configuration, and the program's record of a
// block it put in place.

#include "platform/kill_switch_rules.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <vector>

namespace dorvika {

// The two switches, as settings.json keeps them.
struct KillSwitch
{
    bool on = false;
    bool allowLan = true;

    bool operator==(const KillSwitch &) const = default;
};

// The TUN device and resolver the desktop configuration gives the core (desktopConfig).
inline constexpr char kTunDevice[] = "Brassvane";
inline constexpr char kTunnelDns[] = "172.19.0.2";

// The servers the core of a configuration made by buildTunnelConfig connects to: each line's address,
// port and protocol (UDP for the lines that speak QUIC). An IP address is taken as it is; a name is
// looked up, each at most `wait`, and its every address is let through. A name that cannot be looked up
// is left out and named in `unresolved`: that line then cannot be reached while the block holds, the
// others can. Lines without host or port are left out.
QCoro::Task<std::vector<platform::killswitch::Server>> coreServers(QString config, std::chrono::milliseconds wait,
                                                                   QStringList *unresolved);

// The record in the data folder that this program put a block in place during this boot of the
// computer (on Linux a block does not outlive a restart; on Windows it does, and the record with it).
// Written before the block is applied, removed once it was lifted, so that a crash in between never
// leaves a block nobody knows of.
bool recordBlock(const QString &dataDir);
void forgetBlock(const QString &dataDir);
bool blockRecorded(const QString &dataDir);

} // namespace dorvika

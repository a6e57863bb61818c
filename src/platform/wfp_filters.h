#pragma once

// The kill switch's block on Windows as a list of Filtering Platform filters, plain C++ without the
// system's headers so that it is built and tested on every system; the Win32 layer turns each into an
// FWPM_FILTER0 in a sublayer of the program's own. Within the sublayer the matching filter of the
// highest weight decides: the blocks of everything weigh least and are persistent (a crash leaves them,
// with the permits for loopback, DHCP and neighbour discovery); the other permits and the narrower blocks
// above them are dynamic (they go with the program's session).

#include "platform/kill_switch_rules.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dorvika::platform::killswitch::wfp {

// FWPM_LAYER_ALE_AUTH_CONNECT_V4/V6 (what leaves), FWPM_LAYER_ALE_AUTH_RECV_ACCEPT_V4/V6 (what comes in).
enum class Layer { ConnectV4, ConnectV6, AcceptV4, AcceptV6 };
enum class Action { Permit, Block };

struct Condition
{
    enum class Field {
        Loopback,        // FWP_CONDITION_FLAG_IS_LOOPBACK
        Interface,       // the interface's alias (the TUN device's name): text
        Application,     // the program's path (FwpmGetAppIdFromFileName0): text
        RemoteAddress,   // text "address/prefix"
        RemotePort,      // number
        LocalPort,       // number
        Protocol,        // number (6 TCP, 17 UDP, 58 ICMPv6)
        IcmpType,        // number
    };
    Field field;
    std::string text;
    int number = 0;

    bool operator==(const Condition &) const = default;
};

struct Filter
{
    std::string name;
    Layer layer;
    Action action;
    std::uint8_t weight;
    bool persistent;
    std::vector<Condition> conditions;  // all must match

    bool operator==(const Filter &) const = default;
};

inline constexpr std::uint8_t blockAllWeight = 0, permitWeight = 13, narrowBlockWeight = 14, firstWeight = 15;

// The filters for block, the core at corePath making the servers' connections. Throws Refused as
// applyScript does for a description that cannot be applied.
std::vector<Filter> filters(const Block &block, const std::string &corePath);

}  // namespace dorvika::platform::killswitch::wfp

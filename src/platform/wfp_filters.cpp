#include "platform/wfp_filters.h"

#include <algorithm>

namespace dorvika::platform::killswitch::wfp {

namespace {

using Field = Condition::Field;

constexpr Layer layers[] = {Layer::ConnectV4, Layer::ConnectV6, Layer::AcceptV4, Layer::AcceptV6};
constexpr const char *lan4[] = {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "169.254.0.0/16", "224.0.0.0/4",
                                "255.255.255.255/32"};
constexpr const char *lan6[] = {"fc00::/7", "fe80::/10", "ff00::/8"};
constexpr int tcp = 6, udp = 17, icmpv6 = 58;

bool isV6(Layer layer)
{
    return layer == Layer::ConnectV6 || layer == Layer::AcceptV6;
}

bool isConnect(Layer layer)
{
    return layer == Layer::ConnectV4 || layer == Layer::ConnectV6;
}

Condition text(Field field, std::string value)
{
    return {field, std::move(value), 0};
}

Condition number(Field field, int value)
{
    return {field, {}, value};
}

// Addresses as the script checks them: plain IPv4 (digits and dots) or IPv6 (has a colon).
bool v6Address(const std::string &address)
{
    return address.find(':') != std::string::npos;
}

}  // namespace

std::vector<Filter> filters(const Block &block, const std::string &corePath)
{
    // Refused as the nftables table would be: one check of what a description may hold.
    applyScript(block);
    if (corePath.empty())
        throw Refused("没有连接内核的路径");

    std::vector<Filter> out;
    // What a crash leaves: the blocks, and the permits that never let anything past this computer and its
    // link, so that it keeps its address and its own services until the block is lifted, as on Linux.
    const auto lasting = [](const std::string &name) {
        return name == "block all" || name == "loopback" || name == "DHCP" || name == "DHCPv6"
            || name == "neighbour discovery";
    };
    const auto add = [&out, &lasting](std::string name, Layer layer, Action action, std::uint8_t weight,
                                      std::vector<Condition> conditions) {
        const bool persistent = lasting(name);
        out.push_back({std::move(name), layer, action, weight, persistent, std::move(conditions)});
    };

    for (const Layer layer : layers) {
        add("block all", layer, Action::Block, blockAllWeight, {});
        add("loopback", layer, Action::Permit, firstWeight, {number(Field::Loopback, 1)});
        add("tunnel", layer, Action::Permit, firstWeight, {text(Field::Interface, block.tunDevice)});
    }
    // The tunnel's resolver only through the tunnel, which outweighs this.
    if (!block.tunnelDns.empty()) {
        const bool v6 = v6Address(block.tunnelDns);
        add("tunnel resolver beside the tunnel", v6 ? Layer::ConnectV6 : Layer::ConnectV4, Action::Block,
            narrowBlockWeight, {text(Field::RemoteAddress, block.tunnelDns + (v6 ? "/128" : "/32"))});
    }
    for (const Server &server : block.servers) {
        const bool v6 = v6Address(server.address);
        add("the core to its server", v6 ? Layer::ConnectV6 : Layer::ConnectV4, Action::Permit, permitWeight,
            {text(Field::Application, corePath), text(Field::RemoteAddress, server.address + (v6 ? "/128" : "/32")),
             number(Field::RemotePort, server.port), number(Field::Protocol, server.protocol == Protocol::Tcp ? tcp : udp)});
    }
    add("DHCP", Layer::ConnectV4, Action::Permit, permitWeight,
        {number(Field::Protocol, udp), number(Field::LocalPort, 68), number(Field::RemotePort, 67)});
    add("DHCP", Layer::AcceptV4, Action::Permit, permitWeight,
        {number(Field::Protocol, udp), number(Field::LocalPort, 68), number(Field::RemotePort, 67)});
    add("DHCPv6", Layer::ConnectV6, Action::Permit, permitWeight,
        {number(Field::Protocol, udp), number(Field::LocalPort, 546), number(Field::RemotePort, 547)});
    add("DHCPv6", Layer::AcceptV6, Action::Permit, permitWeight,
        {number(Field::Protocol, udp), number(Field::LocalPort, 546), number(Field::RemotePort, 547)});
    for (const int type : {133, 135, 136})  // router solicitation, neighbour solicitation and advertisement
        add("neighbour discovery", Layer::ConnectV6, Action::Permit, permitWeight,
            {number(Field::Protocol, icmpv6), number(Field::IcmpType, type)});
    for (const int type : {134, 135, 136})
        add("neighbour discovery", Layer::AcceptV6, Action::Permit, permitWeight,
            {number(Field::Protocol, icmpv6), number(Field::IcmpType, type)});

    if (block.allowLan) {
        for (const Layer layer : layers) {
            const auto ranges = isV6(layer) ? std::vector<std::string>(std::begin(lan6), std::end(lan6))
                                            : std::vector<std::string>(std::begin(lan4), std::end(lan4));
            for (const std::string &range : ranges) {
                add("local network", layer, Action::Permit, permitWeight, {text(Field::RemoteAddress, range)});
                if (isConnect(layer)) {
                    // Never a resolver beside the tunnel, over either protocol.
                    for (const int protocol : {tcp, udp})
                        add("no DNS to the local network", layer, Action::Block, narrowBlockWeight,
                            {text(Field::RemoteAddress, range), number(Field::RemotePort, 53),
                             number(Field::Protocol, protocol)});
                }
            }
        }
    }
    return out;
}

}  // namespace dorvika::platform::killswitch::wfp

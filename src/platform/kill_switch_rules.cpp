/*
 * Turns a Block into an nftables script that drops traffic outside the tunnel, and carries the
 * same Block as text. applyScript checks every value before it returns, so a caller never holds
 * half a script. encode writes without checking; decode parses strictly, then runs applyScript for
 * the remaining checks. The functions share no state. Order matters in the script: accept and drop
 * both end a chain, so the first matching rule settles a packet, and what no rule names falls to
 * the drop policy.
 */
#include "platform/kill_switch_rules.h"

#ifdef _WIN32
#include <ws2tcpip.h>  // the Filtering Platform's list checks a description as the table does
#else
#include <arpa/inet.h>
#endif

#include <algorithm>
#include <charconv>
#include <optional>

namespace dorvika::platform::killswitch {

namespace {

constexpr std::string_view lan4 =
    "10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16, 224.0.0.0/4, 255.255.255.255";
constexpr std::string_view lan6 = "fc00::/7, fe80::/10, ff00::/8";

struct Address
{
    bool v6 = false;
    std::string text;  // canonical
};

// inet_pton takes only the plain forms (no zone, no shortened IPv4), so the text that reaches the script
// is what inet_ntop writes back.
std::optional<Address> parseAddress(const std::string &text)
{
    unsigned char bytes[16];
    char out[INET6_ADDRSTRLEN];
    if (text.size() <= INET_ADDRSTRLEN && inet_pton(AF_INET, text.c_str(), bytes) == 1)
        return Address{false, inet_ntop(AF_INET, bytes, out, sizeof out)};
    if (text.size() < INET6_ADDRSTRLEN && inet_pton(AF_INET6, text.c_str(), bytes) == 1)
        return Address{true, inet_ntop(AF_INET6, bytes, out, sizeof out)};
    return std::nullopt;
}

std::string_view protocolName(Protocol protocol)
{
    return protocol == Protocol::Tcp ? "tcp" : "udp";
}

std::string serverLabel(std::size_t index)
{
    return "第 " + std::to_string(index + 1) + " 个服务器";
}

std::string header()
{
    const std::string table = std::string(family) + " " + std::string(tableName);
    // Deleting an absent table would fail the whole transaction, so an empty one is declared
    // first. The last brace stays open for applyScript to close after its chains.
    return "table " + table + " {}\ndelete table " + table + "\ntable " + table + " {\n";
}

void addSet(std::string &script, std::string_view name, std::string_view type, const std::vector<std::string> &elements)
{
    script += "\tset " + std::string(name) + " {\n\t\ttype " + std::string(type) + " . inet_proto . inet_service\n";
    // The set is declared even without elements because the output chain refers to it by name;
    // empty, it matches nothing.
    if (!elements.empty()) {
        script += "\t\telements = {";
        for (std::size_t i = 0; i < elements.size(); ++i)
            script += (i ? ", " : " ") + elements[i];
        script += " }\n";
    }
    script += "\t}\n";
}

}  // namespace

bool isInterfaceName(std::string_view name)
{
    // The kernel takes up to 15 bytes, not "." or "..", no '/', ':' or white space; the rest is kept to
    // what a device is named in practice, so no quote or backslash can end the nft string early.
    if (name.empty() || name.size() > 15 || name == "." || name == "..")
        return false;
    // The star is left out too: nft reads one at the end of an interface name as a wildcard.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
            || c == '.';
    });
}

std::string applyScript(const Block &block)
{
    if (!isInterfaceName(block.tunDevice))
        throw Refused("TUN 网卡名不是可用的网卡名");
    if (block.servers.size() > maxServers)
        throw Refused("服务器太多：最多 " + std::to_string(maxServers) + " 个");
    std::optional<Address> dns;
    if (!block.tunnelDns.empty()) {
        dns = parseAddress(block.tunnelDns);
        if (!dns)
            throw Refused("线路的 DNS 地址不是 IP 地址");
    }
    std::vector<std::string> servers4, servers6;
    for (std::size_t i = 0; i < block.servers.size(); ++i) {
        const Server &server = block.servers[i];
        const auto address = parseAddress(server.address);
        if (!address)
            throw Refused(serverLabel(i) + "的地址不是 IP 地址");
        if (server.port < 1 || server.port > 65535)
            throw Refused(serverLabel(i) + "的端口不在 1 到 65535 之间");
        std::string element = address->text + " . " + std::string(protocolName(server.protocol)) + " . "
            + std::to_string(server.port);
        // nft refuses an element twice in one set; two lines on one server are one element.
        auto &set = address->v6 ? servers6 : servers4;
        // Comparing text is enough because the address is canonical: 2001:DB8::1 and 2001:db8:0::1
        // both become 2001:db8::1.
        if (std::find(set.begin(), set.end(), element) == set.end())
            set.push_back(std::move(element));
    }

    const std::string tun = "\"" + block.tunDevice + "\"";
    std::string script = header();
    addSet(script, "servers4", "ipv4_addr", servers4);
    addSet(script, "servers6", "ipv6_addr", servers6);

    // Output: nothing leaves but through the tunnel, to the core's servers, or the link's own upkeep.
    // No "established" here: a connection opened before the block must not go on outside the tunnel.
    script += "\tchain output {\n\t\ttype filter hook output priority filter; policy drop;\n";
    script += "\t\toifname \"lo\" accept\n";
    // Must stay above the DNS drop: queries to the tunnel's resolver are accepted here when they
    // leave through the TUN device, while those bound for a physical link go on to the drop.
    script += "\t\toifname " + tun + " accept\n";
    if (dns)  // the tunnel's own resolver is never asked beside the tunnel, whatever the port
        script += std::string("\t\t") + (dns->v6 ? "ip6" : "ip") + " daddr " + dns->text + " drop\n";
    script += "\t\tip daddr . meta l4proto . th dport @servers4 accept\n";
    script += "\t\tip6 daddr . meta l4proto . th dport @servers6 accept\n";
    // DHCP and DHCPv6: without them the address lease could run out while the block stands, and
    // the link to the servers would go with it.
    script += "\t\tudp sport 68 udp dport 67 accept\n";
    script += "\t\tudp sport 546 udp dport 547 accept\n";
    script += "\t\ticmpv6 type { nd-router-solicit, nd-neighbor-solicit, nd-neighbor-advert } accept\n";
    if (block.allowLan) {
        script += "\t\tmeta l4proto { tcp, udp } th dport 53 drop\n";
        script += "\t\tip daddr { " + std::string(lan4) + " } accept\n";
        script += "\t\tip6 daddr { " + std::string(lan6) + " } accept\n";
    }
    script += "\t}\n";

    // Input: replies to what was let out, the tunnel, the link's upkeep, and the local network if allowed.
    script += "\tchain input {\n\t\ttype filter hook input priority filter; policy drop;\n";
    script += "\t\tiifname \"lo\" accept\n";
    script += "\t\tiifname " + tun + " accept\n";
    // Unlike in the output chain, established is accepted here. A connection older than the block
    // may still receive packets, but its own are dropped on the way out unless a rule there allows
    // them.
    script += "\t\tct state established,related accept\n";
    script += "\t\tudp sport 67 udp dport 68 accept\n";
    script += "\t\tudp sport 547 udp dport 546 accept\n";
    script += "\t\ticmpv6 type { nd-router-advert, nd-neighbor-solicit, nd-neighbor-advert } accept\n";
    if (block.allowLan) {
        script += "\t\tip saddr { " + std::string(lan4) + " } accept\n";
        script += "\t\tip6 saddr { " + std::string(lan6) + " } accept\n";
    }
    script += "\t}\n}\n";
    return script;
}

std::string liftScript()
{
    const std::string table = std::string(family) + " " + std::string(tableName);
    return "table " + table + " {}\ndelete table " + table + "\n";
}

std::string encode(const Block &block)
{
    // Written unchecked: a value that does not fit the format, such as an address with a zone (%),
    // is refused by decode.
    std::string text = "tun " + block.tunDevice + "\nallow-lan " + (block.allowLan ? "yes" : "no") + "\n";
    if (!block.tunnelDns.empty())
        text += "dns " + block.tunnelDns + "\n";
    for (const Server &server : block.servers)
        text += "server " + server.address + " " + std::to_string(server.port) + " "
            + std::string(protocolName(server.protocol)) + "\n";
    return text;
}

namespace {

std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t space = line.find(' ', start);
        // Empty fields are kept so that decode can refuse them: a doubled space, a trailing space
        // and an empty line each give one. The result has at least one field, so parts[0] is
        // valid.
        out.push_back(line.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
        if (space == std::string_view::npos)
            return out;
        start = space + 1;
    }
}

int parsePort(std::string_view text)
{
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // Five digits cannot overflow an int, and refusing a leading zero leaves each port one
    // spelling: 0443 gives 0, as do 70000 and 80x. Zero can mean failure because it is no valid
    // port here.
    if (text.empty() || text.size() > 5 || text[0] == '0' || error != std::errc() || end != text.data() + text.size()
        || port < 1 || port > 65535)
        return 0;
    return port;
}

}  // namespace

Block decode(std::string_view text)
{
    // A server line with the longest IPv6 text takes 7 + 45 + 1 + 5 + 1 + 3 + 1 = 63 characters,
    // within the 64 counted for each; the 128 covers the other lines.
    if (text.size() > maxEncodedSize)
        throw Refused("描述太长");
    if (text.empty() || text.back() != '\n')
        throw Refused("描述要以换行结束");
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '\n'
            || c == '.' || c == ':' || c == '_' || c == '-';
    });
    if (!plain)
        throw Refused("描述里有不允许的字符");

    Block block;
    bool haveTun = false, haveLan = false, haveDns = false;
    std::size_t start = 0;
    while (start < text.size()) {
        // The final newline checked above means this search cannot fail.
        const std::size_t end = text.find('\n', start);
        const auto parts = fields(text.substr(start, end - start));
        start = end + 1;
        if (std::any_of(parts.begin(), parts.end(), [](std::string_view part) { return part.empty(); }))
            throw Refused("描述里有空行或多余的空格");
        const std::string_view key = parts[0];
        // A repeated key fails its have flag and falls to the last branch, so a second tun is
        // refused instead of replacing the first.
        if (key == "tun" && parts.size() == 2 && !haveTun) {
            block.tunDevice = parts[1];
            haveTun = true;
        } else if (key == "allow-lan" && parts.size() == 2 && !haveLan && (parts[1] == "yes" || parts[1] == "no")) {
            block.allowLan = parts[1] == "yes";
            haveLan = true;
        } else if (key == "dns" && parts.size() == 2 && !haveDns) {
            block.tunnelDns = parts[1];
            haveDns = true;
        } else if (key == "server" && parts.size() == 4 && (parts[3] == "tcp" || parts[3] == "udp")) {
            if (block.servers.size() == maxServers)
                throw Refused("服务器太多：最多 " + std::to_string(maxServers) + " 个");
            const int port = parsePort(parts[2]);
            if (port == 0)
                throw Refused(serverLabel(block.servers.size()) + "的端口不在 1 到 65535 之间");
            block.servers.push_back({std::string(parts[1]), port, parts[3] == "tcp" ? Protocol::Tcp : Protocol::Udp});
        } else {
            throw Refused("描述里有看不懂的一行：" + std::string(key));
        }
    }
    if (!haveTun || !haveLan)
        throw Refused("描述缺少 tun 或 allow-lan");
    // The same checks the script makes, so a description that decodes is one that applies.
    applyScript(block);
    return block;
}

}  // namespace dorvika::platform::killswitch

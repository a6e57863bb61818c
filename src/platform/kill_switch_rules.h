#pragma once

// The kill switch's block on Linux: one nftables table of the program's own, written as a script that
// `nft -f -` applies in one transaction. Plain C++ (no Qt): the privileged helper builds it from what it
// reads, the program writes the same description for the helper to read.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dorvika::platform::killswitch {

inline constexpr std::string_view family = "inet";
inline constexpr std::string_view tableName = "brassvane";
// More servers than any running configuration holds; a longer list is refused, not cut.
inline constexpr std::size_t maxServers = 4096;

enum class Protocol { Tcp, Udp };

// One connection of the core's own: a line's server, its address resolved when the configuration was made.
struct Server
{
    std::string address;  // IPv4 or IPv6, as text
    int port = 0;
    Protocol protocol = Protocol::Tcp;

    bool operator==(const Server &) const = default;
};

struct Block
{
    std::string tunDevice;  // the TUN device's name, whether or not it exists yet
    bool allowLan = true;   // private, link-local and multicast ranges (never their DNS)
    std::string tunnelDns;  // the tunnel's DNS address, reachable only through the TUN device; empty: none
    std::vector<Server> servers;

    bool operator==(const Block &) const = default;
};

// A description that could not become rules; message() is for the user, in Chinese.
class Refused : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    std::string message() const { return what(); }
};

// Whether a name can be a Linux network interface's and is safe inside a quoted nft string.
bool isInterfaceName(std::string_view name);

// The whole script: add the table, delete it, define it anew, so one transaction replaces it whether or
// not it was there. Throws Refused for anything invalid; addresses come out in their canonical form.
std::string applyScript(const Block &block);
// Removes the table in one transaction; fine when it is absent.
std::string liftScript();

// The description as the helper reads it on standard input, one field per line:
//   tun NAME / allow-lan yes|no / dns ADDRESS (optional) / server ADDRESS PORT tcp|udp (repeated)
std::string encode(const Block &block);
// Strict: every line ends with a newline, single spaces, known keys only, each once (server repeated),
// nothing but letters, digits and . : _ - in the fields. Throws Refused.
Block decode(std::string_view text);
// The most an encoded description can take, with every server at its longest.
inline constexpr std::size_t maxEncodedSize = 128 + maxServers * 64;

}  // namespace dorvika::platform::killswitch

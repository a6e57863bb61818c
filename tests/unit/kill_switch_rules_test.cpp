// The kill switch's nftables script and the description the helper reads: what each input lets through,
// and everything that must be refused before it could reach nft.
#include "platform/kill_switch_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dorvika::platform::killswitch;
using namespace std::string_literals;

namespace {

// Checks the two text forms of a Block: the nftables script from applyScript, and the line-based
// description that encode writes and decode reads. Accepted input is compared as exact text or by
// a round trip, refused input by the message of the Refused exception. This block is the shared
// starting point: the refusal cases change one thing in a copy of it, so its two servers decide
// the numbers in their messages, and its DNS address lies inside a local range on purpose of rule
// order.
Block sample()
{
    return Block{"bv0", true, "172.19.0.2",
                 {{"198.51.100.7", 443, Protocol::Tcp}, {"2001:db8::5", 8443, Protocol::Udp}}};
}

// Matches a whole line, leading tabs included, so a longer rule that merely begins with the text
// does not count. The very first line of a script can't match, having no line break before it.
bool hasLine(const std::string &script, const std::string &line)
{
    return script.find("\n" + line + "\n") != std::string::npos;
}

TEST(KillSwitchRules, TheWholeScriptReplacesTheTableInOneTransaction)
{
    EXPECT_EQ(applyScript(sample()),
              "table inet brassvane {}\n"
              "delete table inet brassvane\n"
              "table inet brassvane {\n"
              "\tset servers4 {\n"
              "\t\ttype ipv4_addr . inet_proto . inet_service\n"
              "\t\telements = { 198.51.100.7 . tcp . 443 }\n"
              "\t}\n"
              "\tset servers6 {\n"
              "\t\ttype ipv6_addr . inet_proto . inet_service\n"
              "\t\telements = { 2001:db8::5 . udp . 8443 }\n"
              "\t}\n"
              "\tchain output {\n"
              "\t\ttype filter hook output priority filter; policy drop;\n"
              "\t\toifname \"lo\" accept\n"
              "\t\toifname \"bv0\" accept\n"
              "\t\tip daddr 172.19.0.2 drop\n"
              "\t\tip daddr . meta l4proto . th dport @servers4 accept\n"
              "\t\tip6 daddr . meta l4proto . th dport @servers6 accept\n"
              "\t\tudp sport 68 udp dport 67 accept\n"
              "\t\tudp sport 546 udp dport 547 accept\n"
              "\t\ticmpv6 type { nd-router-solicit, nd-neighbor-solicit, nd-neighbor-advert } accept\n"
              "\t\tmeta l4proto { tcp, udp } th dport 53 drop\n"
              "\t\tip daddr { 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16, 224.0.0.0/4, "
              "255.255.255.255 } accept\n"
              "\t\tip6 daddr { fc00::/7, fe80::/10, ff00::/8 } accept\n"
              "\t}\n"
              "\tchain input {\n"
              "\t\ttype filter hook input priority filter; policy drop;\n"
              "\t\tiifname \"lo\" accept\n"
              "\t\tiifname \"bv0\" accept\n"
              "\t\tct state established,related accept\n"
              "\t\tudp sport 67 udp dport 68 accept\n"
              "\t\tudp sport 547 udp dport 546 accept\n"
              "\t\ticmpv6 type { nd-router-advert, nd-neighbor-solicit, nd-neighbor-advert } accept\n"
              "\t\tip saddr { 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16, 224.0.0.0/4, "
              "255.255.255.255 } accept\n"
              "\t\tip6 saddr { fc00::/7, fe80::/10, ff00::/8 } accept\n"
              "\t}\n"
              "}\n");
    // The same two opening lines, so lifting also works when the table is not there.
    EXPECT_EQ(liftScript(), "table inet brassvane {}\ndelete table inet brassvane\n");
}

TEST(KillSwitchRules, WhatEachDescriptionLetsThrough)
{
    struct Case
    {
        const char *name;
        Block block;
        // Compared as whole lines through hasLine, so tabs and the end of the rule count.
        std::vector<std::string> present;
        // Searched as plain substrings, so the start of a rule is enough to rule out its every
        // variant.
        std::vector<std::string> absent;
    };
    const std::vector<Case> cases = {
        {"without the local network nothing of it passes, DNS included",
         Block{"tun0", false, "", {}},
         {"\t\toifname \"tun0\" accept", "\t\tiifname \"tun0\" accept"},
         {"\t\tmeta l4proto { tcp, udp } th dport 53 drop", "\t\tip daddr { 10.0.0.0/8", "\t\tip saddr { 10.0.0.0/8",
          "\t\tip6 daddr { fc00::/7", "\t\tip daddr 172.19.0.2 drop"}},
        {"no servers: the sets are declared empty, so the rules that use them still load",
         Block{"tun0", true, "", {}},
         {"\t\ttype ipv4_addr . inet_proto . inet_service", "\t\ttype ipv6_addr . inet_proto . inet_service",
          "\t\tip daddr . meta l4proto . th dport @servers4 accept"},
         {"\t\telements = {"}},
        {"addresses come out canonical and one server named twice is one element",
         Block{"tun0", true, "FD00:0:0::53",
               {{"2001:DB8:0:0:0:0:0:1", 443, Protocol::Tcp},
                {"2001:db8::1", 443, Protocol::Tcp},
                {"2001:db8::1", 443, Protocol::Udp},
                {"192.0.2.1", 1, Protocol::Udp},
                {"192.0.2.1", 65535, Protocol::Udp}}},
         {"\t\telements = { 2001:db8::1 . tcp . 443, 2001:db8::1 . udp . 443 }",
          "\t\telements = { 192.0.2.1 . udp . 1, 192.0.2.1 . udp . 65535 }", "\t\tip6 daddr fd00::53 drop"},
         {}},
        {"the longest device name a Linux interface can have",
         Block{"brassvane-tun.0", true, "", {}},
         {"\t\toifname \"brassvane-tun.0\" accept"},
         {}},
    };
    for (const Case &c : cases) {
        const std::string script = applyScript(c.block);
        for (const std::string &line : c.present)
            EXPECT_TRUE(hasLine(script, line)) << c.name << ": missing " << line << "\n" << script;
        for (const std::string &line : c.absent)
            EXPECT_EQ(script.find(line), std::string::npos) << c.name << ": has " << line << "\n" << script;
    }
}

TEST(KillSwitchRules, RefusesWhatCouldInjectIntoTheScript)
{
    struct Case
    {
        const char *name;
        Block block;
        std::string message;
    };
    // Appends to the two servers of sample(), so the faulty one is the third, and the messages
    // count from 1.
    const auto withServer = [](Server server) {
        Block block = sample();
        block.servers.push_back(std::move(server));
        return block;
    };
    const auto named = [](std::string device) {
        Block block = sample();
        block.tunDevice = std::move(device);
        return block;
    };
    Block tooMany = sample();
    // All entries are equal and would merge into one set element, yet the block is refused: the
    // bound applies to the servers listed, not to the elements left.
    tooMany.servers.assign(maxServers + 1, Server{"192.0.2.1", 443, Protocol::Tcp});
    // The quote case would close the quoted name in the oifname rule and turn the rest into rule
    // text. 192.2 is a short form that some address parsers accept, so it must be refused
    // explicitly. Ports 65536 and -1 have to reach the check as they are, so the port field can't
    // be narrowed to 16 bits.
    const std::vector<Case> cases = {
        {"no device", named(""), "TUN 网卡名不是可用的网卡名"},
        {"sixteen bytes", named("brassvane-tun-00"), "TUN 网卡名不是可用的网卡名"},
        {"a quote ends the nft string", named("bv0\" accept"), "TUN 网卡名不是可用的网卡名"},
        {"a slash", named("bv/0"), "TUN 网卡名不是可用的网卡名"},
        {"white space", named("bv 0"), "TUN 网卡名不是可用的网卡名"},
        {"a new line", named("bv0\n}"), "TUN 网卡名不是可用的网卡名"},
        {"a colon", named("bv0:1"), "TUN 网卡名不是可用的网卡名"},
        {"a dot alone", named("."), "TUN 网卡名不是可用的网卡名"},
        {"two dots", named(".."), "TUN 网卡名不是可用的网卡名"},
        {"a name, not an address", withServer({"example.com", 443, Protocol::Tcp}), "第 3 个服务器的地址不是 IP 地址"},
        {"an address range", withServer({"192.0.2.0/24", 443, Protocol::Tcp}), "第 3 个服务器的地址不是 IP 地址"},
        {"a short IPv4 form", withServer({"192.2", 443, Protocol::Tcp}), "第 3 个服务器的地址不是 IP 地址"},
        {"an IPv6 zone", withServer({"fe80::1%eth0", 443, Protocol::Tcp}), "第 3 个服务器的地址不是 IP 地址"},
        {"a rule after the address", withServer({"192.0.2.1 accept", 443, Protocol::Tcp}),
         "第 3 个服务器的地址不是 IP 地址"},
        {"port 0", withServer({"192.0.2.1", 0, Protocol::Tcp}), "第 3 个服务器的端口不在 1 到 65535 之间"},
        {"port 65536", withServer({"192.0.2.1", 65536, Protocol::Udp}), "第 3 个服务器的端口不在 1 到 65535 之间"},
        {"a negative port", withServer({"192.0.2.1", -1, Protocol::Udp}), "第 3 个服务器的端口不在 1 到 65535 之间"},
        {"more servers than the bound", tooMany, "服务器太多：最多 4096 个"},
        {"a DNS address that is not one", Block{"bv0", true, "172.19.0.2; flush ruleset", {}},
         "线路的 DNS 地址不是 IP 地址"},
    };
    for (const Case &c : cases) {
        try {
            applyScript(c.block);
            // Reached only when nothing was thrown. It records the failure without leaving the
            // test, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const Refused &refused) {
            EXPECT_EQ(refused.message(), c.message) << c.name;
        }
    }
    // Exactly maxServers must pass, which together with tooMany pins the bound from both sides.
    Block atTheBound = sample();
    atTheBound.servers.assign(maxServers, Server{"192.0.2.1", 443, Protocol::Tcp});
    EXPECT_NO_THROW(applyScript(atTheBound));
}

TEST(KillSwitchDescription, ReadsBackWhatTheProgramWrites)
{
    const Block block = sample();
    EXPECT_EQ(encode(block),
              "tun bv0\nallow-lan yes\ndns 172.19.0.2\nserver 198.51.100.7 443 tcp\nserver 2001:db8::5 8443 udp\n");
    EXPECT_EQ(decode(encode(block)), block);
    // An empty DNS address and an empty server list must survive the round trip too; only tun and
    // allow-lan are required.
    const Block bare{"tun0", false, "", {}};
    EXPECT_EQ(decode(encode(bare)), bare);

    // Sizes maxEncodedSize. A server line with a 39-character address, a five-digit port and its
    // line break takes 57 bytes, so 4096 of them take 233472. The tun, allow-lan and dns lines add
    // 20, 14 and 44, which makes 233550 bytes. A longer field or a higher server bound needs a
    // larger limit.
    Block longest{"brassvane-tun.0", true, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe", {}};
    longest.servers.assign(maxServers, Server{"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", 65535, Protocol::Udp});
    const std::string text = encode(longest);
    EXPECT_LE(text.size(), maxEncodedSize);
    // The 4096 equal servers come back as 4096: decode keeps duplicates, and merging them is left
    // to applyScript.
    EXPECT_EQ(decode(text), longest);
}

TEST(KillSwitchDescription, RefusesAnythingButTheStrictForm)
{
    struct Case
    {
        const char *name;
        std::string text;
        std::string message;
    };
    // Both required lines are already here, so a line appended to it is the only fault in its
    // case.
    const std::string head = "tun bv0\nallow-lan yes\n";
    std::string tooMany = head;
    // The <= adds one line beyond the bound. At 25 bytes each, the text stays well below
    // maxEncodedSize, so the count is what gets refused and not the length.
    for (std::size_t i = 0; i <= maxServers; ++i)
        tooMany += "server 192.0.2.1 443 tcp\n";
    // The messages also fix which check speaks first: the overlong text has an unknown key as
    // well, but its length is reported. 4294967739 is 2^32 + 443 and would pass as port 443 if it
    // wrapped at 32 bits. The NUL case needs the s suffix, or the string would stop at the NUL and
    // fail for its missing line break. The literal after \xa9 is split so that the 0 is not read
    // as part of the escape.
    const std::vector<Case> cases = {
        {"empty", "", "描述要以换行结束"},
        {"no last new line", "tun bv0\nallow-lan yes", "描述要以换行结束"},
        {"a carriage return", "tun bv0\r\nallow-lan yes\n", "描述里有不允许的字符"},
        {"a semicolon", head + "server 192.0.2.1 443 tcp;\n", "描述里有不允许的字符"},
        {"a dollar", "tun $IF\nallow-lan yes\n", "描述里有不允许的字符"},
        {"a back quote", "tun `id`\nallow-lan yes\n", "描述里有不允许的字符"},
        {"a quote", "tun \"bv0\"\nallow-lan yes\n", "描述里有不允许的字符"},
        {"a brace", head + "server { 192.0.2.1 443 tcp\n", "描述里有不允许的字符"},
        {"a pipe", head + "dns 172.19.0.2|x\n", "描述里有不允许的字符"},
        {"a tab", "tun\tbv0\nallow-lan yes\n", "描述里有不允许的字符"},
        {"a byte beyond ASCII", "tun bv\xc3\xa9" "0\nallow-lan yes\n", "描述里有不允许的字符"},
        {"a NUL", "tun bv0\0\nallow-lan yes\n"s, "描述里有不允许的字符"},
        {"an empty line", "tun bv0\n\nallow-lan yes\n", "描述里有空行或多余的空格"},
        {"two spaces", "tun  bv0\nallow-lan yes\n", "描述里有空行或多余的空格"},
        {"a trailing space", "tun bv0 \nallow-lan yes\n", "描述里有空行或多余的空格"},
        {"an unknown key", head + "flush ruleset\n", "描述里有看不懂的一行：flush"},
        {"tun twice", head + "tun bv1\n", "描述里有看不懂的一行：tun"},
        {"allow-lan twice", head + "allow-lan no\n", "描述里有看不懂的一行：allow-lan"},
        {"allow-lan neither yes nor no", "tun bv0\nallow-lan 1\n", "描述里有看不懂的一行：allow-lan"},
        {"dns twice", head + "dns 172.19.0.2\ndns 172.19.0.3\n", "描述里有看不懂的一行：dns"},
        {"a field too many", head + "server 192.0.2.1 443 tcp x\n", "描述里有看不懂的一行：server"},
        {"an unknown protocol", head + "server 192.0.2.1 443 sctp\n", "描述里有看不懂的一行：server"},
        {"port 0", head + "server 192.0.2.1 0 tcp\n", "第 1 个服务器的端口不在 1 到 65535 之间"},
        {"port 65536", head + "server 192.0.2.1 65536 tcp\n", "第 1 个服务器的端口不在 1 到 65535 之间"},
        {"a leading zero", head + "server 192.0.2.1 0443 tcp\n", "第 1 个服务器的端口不在 1 到 65535 之间"},
        {"a port of many digits", head + "server 192.0.2.1 4294967739 tcp\n", "第 1 个服务器的端口不在 1 到 65535 之间"},
        {"a port with a sign", head + "server 192.0.2.1 -443 tcp\n", "第 1 个服务器的端口不在 1 到 65535 之间"},
        {"an address that is not one", head + "server 192.0.2.256 443 tcp\n", "第 1 个服务器的地址不是 IP 地址"},
        {"a bad device name", "tun bv0-this-is-too-long\nallow-lan yes\n", "TUN 网卡名不是可用的网卡名"},
        {"no tun", "allow-lan yes\n", "描述缺少 tun 或 allow-lan"},
        {"no allow-lan", "tun bv0\n", "描述缺少 tun 或 allow-lan"},
        {"one server more than the bound", tooMany, "服务器太多：最多 4096 个"},
        {"longer than any description", head + std::string(maxEncodedSize, 'a') + "\n", "描述太长"},
    };
    for (const Case &c : cases) {
        try {
            decode(c.text);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const Refused &refused) {
            EXPECT_EQ(refused.message(), c.message) << c.name;
        }
    }
}

}  // namespace

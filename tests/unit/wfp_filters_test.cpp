// The Filtering Platform's filter list of the kill switch, pure code: what a Windows block lets through
// and in which order the filters decide. (Wine cannot apply filters, so the list is what is tested.)
#include "platform/wfp_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace dorvika::platform::killswitch;
using namespace dorvika::platform::killswitch::wfp;

namespace {

using Field = Condition::Field;

const Block block{"Brassvane", true, "172.19.0.2",
                  {{"198.51.100.7", 443, Protocol::Tcp}, {"2001:db8::5", 8443, Protocol::Udp}}};
const std::string core = "C:\\Program Files\\Brassvane\\core\\xray.exe";

std::vector<Filter> named(const std::vector<Filter> &all, const std::string &name)
{
    std::vector<Filter> found;
    std::copy_if(all.begin(), all.end(), std::back_inserter(found), [&](const Filter &f) { return f.name == name; });
    return found;
}

TEST(WfpFilters, EveryLayerBlocksPersistentlyBeneathItsPermits)
{
    const std::vector<Filter> all = filters(block, core);
    const std::vector<Filter> blocks = named(all, "block all");
    ASSERT_EQ(blocks.size(), 4u);
    for (const Filter &f : blocks) {
        EXPECT_EQ(f.action, Action::Block);
        EXPECT_EQ(f.weight, blockAllWeight);
        EXPECT_TRUE(f.conditions.empty());
    }
    // A crash leaves the blocks and only the permits that reach no further than the link: loopback,
    // DHCP and neighbour discovery. The tunnel, the servers and the local network go with the program.
    std::set<std::string> lasting;
    for (const Filter &f : all) {
        if (f.persistent)
            lasting.insert(f.name);
    }
    EXPECT_EQ(lasting, (std::set<std::string>{"block all", "loopback", "DHCP", "DHCPv6", "neighbour discovery"}));
    for (const Filter &f : all) {
        if (f.name != "block all") {
            EXPECT_GT(f.weight, blockAllWeight) << f.name;
        }
    }
    // Loopback and the tunnel outweigh every narrower block; those outweigh the other permits.
    for (const std::string name : {"loopback", "tunnel"}) {
        EXPECT_EQ(named(all, name).size(), 4u) << name;
        for (const Filter &f : named(all, name))
            EXPECT_EQ(f.weight, firstWeight);
    }
    EXPECT_EQ(named(all, "tunnel")[0].conditions, (std::vector<Condition>{{Field::Interface, "Brassvane", 0}}));
    const Filter resolver = named(all, "tunnel resolver beside the tunnel").at(0);
    EXPECT_EQ(resolver.weight, narrowBlockWeight);
    EXPECT_EQ(resolver.conditions, (std::vector<Condition>{{Field::RemoteAddress, "172.19.0.2/32", 0}}));
    EXPECT_GT(narrowBlockWeight, permitWeight);
    EXPECT_GT(firstWeight, narrowBlockWeight);
}

TEST(WfpFilters, OnlyTheCoreReachesItsServers)
{
    const std::vector<Filter> servers = named(filters(block, core), "the core to its server");
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0].layer, Layer::ConnectV4);
    EXPECT_EQ(servers[0].conditions, (std::vector<Condition>{{Field::Application, core, 0},
                                                             {Field::RemoteAddress, "198.51.100.7/32", 0},
                                                             {Field::RemotePort, {}, 443},
                                                             {Field::Protocol, {}, 6}}));
    EXPECT_EQ(servers[1].layer, Layer::ConnectV6);
    EXPECT_EQ(servers[1].conditions, (std::vector<Condition>{{Field::Application, core, 0},
                                                             {Field::RemoteAddress, "2001:db8::5/128", 0},
                                                             {Field::RemotePort, {}, 8443},
                                                             {Field::Protocol, {}, 17}}));
}

TEST(WfpFilters, TheLocalNetworkOnlyWhenAllowedAndNeverItsDns)
{
    const std::vector<Filter> allowed = filters(block, core);
    const std::vector<Filter> lan = named(allowed, "local network");
    EXPECT_EQ(lan.size(), 2u * (6 + 3));  // each range on its family's connect and accept layers
    const std::vector<Filter> dns = named(allowed, "no DNS to the local network");
    EXPECT_EQ(dns.size(), 2u * (6 + 3));  // TCP and UDP to each range, going out
    for (const Filter &f : dns) {
        EXPECT_EQ(f.action, Action::Block);
        EXPECT_GT(f.weight, lan[0].weight);
        EXPECT_EQ(f.conditions.at(1), (Condition{Field::RemotePort, {}, 53}));
    }
    Block closed = block;
    closed.allowLan = false;
    const std::vector<Filter> none = filters(closed, core);
    EXPECT_TRUE(named(none, "local network").empty());
    EXPECT_TRUE(named(none, "no DNS to the local network").empty());
    EXPECT_EQ(named(none, "DHCP").size(), 2u) << "the link's own upkeep stays";
    EXPECT_EQ(named(none, "neighbour discovery").size(), 6u);
}

TEST(WfpFilters, RefusesWhatTheTableWouldRefuse)
{
    Block badPort = block;
    badPort.servers[0].port = 0;
    EXPECT_THROW(filters(badPort, core), Refused);
    Block badDevice = block;
    badDevice.tunDevice = "a\"b";
    EXPECT_THROW(filters(badDevice, core), Refused);
    EXPECT_THROW(filters(block, ""), Refused);
}

}  // namespace

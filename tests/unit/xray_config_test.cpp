/*
 * Builds tunnel plans and compares the text buildTunnelConfig returns with exact JSON, so key
 * order and spacing count as much as values. One test pins a whole configuration; several others
 * cut out one named section with jsonSection and compare only that. Plans are filled by position:
 * main lines, AI lines, then the China-direct, threat-blocking and ad-blocking switches. Resolver
 * addresses and the probe URL are spliced in from settings, so changing those constants needs no
 * edit here.
 */
#include "core/xray_config.h"
#include "json_section.h"

#include <dorvika/settings.h>

#include "qt_printers.h"

#include "test_lines.h"

#include <gtest/gtest.h>

using namespace dorvika;
using namespace dorvika::test;
using namespace Qt::StringLiterals;

namespace {

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Leaves out the square brackets, so that a caller can put another server ahead of the two in the
// same array. The addresses go in unescaped and must hold no quote or backslash; a and b give
// "a","b".
QString pair(const char *const addresses[2])
{
    return u"\""_s + text(addresses[0]) + u"\",\""_s + text(addresses[1]) + u'"';
}

// An object rather than a bare address, because this resolver carries its own conditions: the
// names it is asked for, the address ranges its answers must fall in, and skipFallback, which
// keeps it from being tried for other names.
const QString kDomesticServer = uR"({"address":")"_s + text(settings::dnsDomestic)
                                + uR"(","domains":["geosite:cn"],"expectIPs":["geoip:cn"],"skipFallback":true})"_s;

} // namespace

TEST(TunnelConfig, SmallestPlanWholeText)
{
    // One main line, no AI lines and every switch off, so the optional parts must be absent: no
    // domestic resolver, no "ai" balancer and no rules for Chinese sites.
    const TunnelPlan plan{{lineWithLink(u"vless://u@h:1#Tokyo"_s)}, {}, false, false, false};
    // Selectors match outbound tags by prefix: "p" takes in p0 and any later main line, but not
    // direct, block or dns-out. A new fixed outbound whose tag began with p would join the
    // balancer and be probed.
    const QString expected =
        uR"({"log":{"loglevel":"warning","access":"none","dnsLog":false},)"
        uR"("dns":{"tag":"dns-query","queryStrategy":"UseIPv4","servers":[)"_s
        + pair(settings::dnsPlain)
        + uR"(]},)"
          uR"("inbounds":[{"tag":"tun-in","protocol":"tun","settings":{"name":"dorvika0","MTU":1500},)"
          uR"("sniffing":{"enabled":true,"destOverride":["http","tls","quic"],"routeOnly":true}}],)"
          uR"("outbounds":[{"tag":"p0","__link":"vless://u@h:1#Tokyo"},{"tag":"direct","protocol":"freedom"},)"
          uR"({"tag":"block","protocol":"blackhole"},{"tag":"dns-out","protocol":"dns"}],)"
          uR"("observatory":{"subjectSelector":["p"],"probeUrl":")"_s
        + text(settings::probeUrl)
        + uR"(","probeInterval":"30s","enableConcurrency":true},)"
          uR"("routing":{"domainStrategy":"AsIs",)"
          uR"("balancers":[{"tag":"main","selector":["p"],"strategy":{"type":"leastPing"},"fallbackTag":"p0"}],)"
          uR"("rules":[{"inboundTag":["tun-in"],"port":"53","outboundTag":"dns-out"},)"
          uR"({"ip":["172.19.0.2"],"outboundTag":"block"},)"
          uR"({"ip":["geoip:private"],"outboundTag":"direct"},)"
          uR"({"protocol":["bittorrent"],"outboundTag":"block"},)"
          uR"({"network":"tcp,udp","balancerTag":"main"}]}})"_s;
    EXPECT_EQ(buildTunnelConfig(plan), expected);
}

// Ad blocking outranks threat blocking: with both on, only the ad-blocking pair is expected. The
// China-direct switch is independent of them and puts the domestic resolver ahead of whichever
// pair was chosen.
TEST(TunnelConfig, ResolversFollowTheSwitches)
{
    const struct
    {
        bool chinaDirect, threatBlock, adBlock;
        QString servers;
    } cases[] = {
        {false, false, false, u'[' + pair(settings::dnsPlain) + u']'},
        {false, true, false, u'[' + pair(settings::dnsThreatBlock) + u']'},
        {false, false, true, u'[' + pair(settings::dnsAdBlock) + u']'},
        {false, true, true, u'[' + pair(settings::dnsAdBlock) + u']'},
        {true, false, false, u'[' + kDomesticServer + u',' + pair(settings::dnsPlain) + u']'},
        {true, true, false, u'[' + kDomesticServer + u',' + pair(settings::dnsThreatBlock) + u']'},
        {true, true, true, u'[' + kDomesticServer + u',' + pair(settings::dnsAdBlock) + u']'},
    };
    for (const auto &c : cases) {
        const TunnelPlan plan{{lineWithLink(u"vless://u@h:1"_s)}, {}, c.chinaDirect, c.threatBlock, c.adBlock};
        // The switches are printed run together to identify the row, so a failure in the sixth one
        // reads truetruefalse.
        EXPECT_EQ(jsonSection(buildTunnelConfig(plan), u"servers"_s), c.servers)
            << c.chinaDirect << c.threatBlock << c.adBlock;
    }
}

// Xray takes the first rule that matches, so the order of each expected list matters as much as
// its contents.
TEST(TunnelConfig, RulesApplyOnlyWhereTheyShould)
{
    // Comes first so that DNS queries arriving from the tunnel reach the built-in resolver before
    // any address rule can claim them.
    const QString dns = uR"({"inboundTag":["tun-in"],"port":"53","outboundTag":"dns-out"})"_s;
    const QString tunDns = uR"({"ip":["172.19.0.2"],"outboundTag":"block"})"_s;
    const QString domestic = uR"({"ip":[")"_s + text(settings::dnsDomestic) + uR"("],"outboundTag":"direct"})"_s;
    const QString priv = uR"({"ip":["geoip:private"],"outboundTag":"direct"})"_s;
    const QString bt = uR"({"protocol":["bittorrent"],"outboundTag":"block"})"_s;
    const QString ai = uR"({"domain":["geosite:category-ai-!cn"],"balancerTag":"ai"})"_s;
    const QString cnSites = uR"({"domain":["geosite:cn"],"outboundTag":"direct"})"_s;
    const QString cnIps = uR"({"ip":["geoip:cn"],"outboundTag":"direct"})"_s;
    // Matches all TCP and UDP traffic, so any rule placed after it would never be reached.
    const QString rest = uR"({"network":"tcp,udp","balancerTag":"main"})"_s;
    const struct
    {
        bool chinaDirect;
        int aiLines;
        QStringList rules;
    } cases[] = {
        {false, 0, {dns, tunDns, priv, bt, rest}},
        {true, 0, {dns, tunDns, domestic, priv, bt, cnSites, cnIps, rest}},
        {false, 1, {dns, tunDns, priv, bt, ai, rest}},
        {true, 2, {dns, tunDns, domestic, priv, bt, ai, cnSites, cnIps, rest}},
    };
    for (const auto &c : cases) {
        QList<Line> aiLines;
        for (int i = 0; i < c.aiLines; ++i)
            aiLines.append(lineWithLink(u"vless://ai@h:"_s + QString::number(i + 10)));
        // Both blocking switches are on in every row, yet no expected rule mentions them: they
        // change the resolvers, not the routing.
        const TunnelPlan plan{{lineWithLink(u"vless://u@h:1"_s)}, aiLines, c.chinaDirect, true, true};
        EXPECT_EQ(jsonSection(buildTunnelConfig(plan), u"rules"_s), u'[' + c.rules.join(u',') + u']')
            << c.chinaDirect << c.aiLines;
    }
}

TEST(TunnelConfig, AiLinesOutboundsBalancersAndObservatory)
{
    const QString mainBalancer =
        uR"({"tag":"main","selector":["p"],"strategy":{"type":"leastPing"},"fallbackTag":"p0"})"_s;
    const QString tail =
        uR"({"tag":"direct","protocol":"freedom"},{"tag":"block","protocol":"blackhole"},{"tag":"dns-out","protocol":"dns"})"_s;
    const struct
    {
        int aiLines;
        // Carries its own trailing comma when it is not empty, so it fits between p0 and the fixed
        // outbounds in either case.
        QString aiOutbounds;
        // The AI balancer selects a0 alone and falls back to the last AI line used: a0 itself when
        // there is one, a1 when there are two.
        QString balancers;
        QString selector;
    } cases[] = {
        {0, u""_s, u'[' + mainBalancer + u']', uR"(["p"])"_s},
        {1, uR"({"tag":"a0","__link":"vless://ai@h:10"},)"_s,
         u'[' + mainBalancer + uR"(,{"tag":"ai","selector":["a0"],"strategy":{"type":"leastPing"},"fallbackTag":"a0"}])"_s,
         uR"(["p","a"])"_s},
        {2, uR"({"tag":"a0","__link":"vless://ai@h:10"},{"tag":"a1","__link":"vless://ai@h:11"},)"_s,
         u'[' + mainBalancer + uR"(,{"tag":"ai","selector":["a0"],"strategy":{"type":"leastPing"},"fallbackTag":"a1"}])"_s,
         uR"(["p","a"])"_s},
        // Only the first two AI lines are used.
        {3, uR"({"tag":"a0","__link":"vless://ai@h:10"},{"tag":"a1","__link":"vless://ai@h:11"},)"_s,
         u'[' + mainBalancer + uR"(,{"tag":"ai","selector":["a0"],"strategy":{"type":"leastPing"},"fallbackTag":"a1"}])"_s,
         uR"(["p","a"])"_s},
    };
    for (const auto &c : cases) {
        QList<Line> aiLines;
        for (int i = 0; i < c.aiLines; ++i)
            aiLines.append(lineWithLink(u"vless://ai@h:"_s + QString::number(i + 10)));
        const TunnelPlan plan{{lineWithLink(u"vless://u@h:1"_s)}, aiLines, false, false, false};
        const QString config = buildTunnelConfig(plan);
        EXPECT_EQ(jsonSection(config, u"outbounds"_s),
                  uR"([{"tag":"p0","__link":"vless://u@h:1"},)"_s + c.aiOutbounds + tail + u']')
            << c.aiLines;
        EXPECT_EQ(jsonSection(config, u"balancers"_s), c.balancers) << c.aiLines;
        EXPECT_EQ(jsonSection(config, u"subjectSelector"_s), c.selector) << c.aiLines;
    }
}

TEST(TunnelConfig, MainLinesKeepPlanOrderAndTheTestLineGoesDirect)
{
    // The quotes in the last link check escaping: x="y" has to appear in the JSON as x=\"y\".
    const TunnelPlan plan{{lineWithLink(u"vless://b@h:2"_s), lineWithLink(u"direct://test"_s), lineWithLink(u"vless://a@h:1?x=\"y\""_s)},
                          {lineWithLink(u"direct://test"_s)},
                          false,
                          false,
                          false};
    EXPECT_EQ(jsonSection(buildTunnelConfig(plan), u"outbounds"_s),
              uR"([{"tag":"p0","__link":"vless://b@h:2"},{"tag":"p1","protocol":"freedom"},)"
              uR"({"tag":"p2","__link":"vless://a@h:1?x=\"y\""},{"tag":"a0","protocol":"freedom"},)"
              uR"({"tag":"direct","protocol":"freedom"},{"tag":"block","protocol":"blackhole"},)"
              uR"({"tag":"dns-out","protocol":"dns"}])"_s);
}

TEST(TunnelConfig, EqualPlansGiveTheSameBytes)
{
    // Builds a new plan for each call, so that equal output cannot come from both calls sharing
    // one plan object.
    const auto make = [] {
        return TunnelPlan{{lineWithLink(u"vless://u@h:1#东京"_s), lineWithLink(u"vless://v@h:2"_s)},
                          {lineWithLink(u"vless://w@h:3"_s)},
                          true,
                          true,
                          false};
    };
    const QString first = buildTunnelConfig(make());
    EXPECT_EQ(buildTunnelConfig(make()), first);
    // Neither check can be tripped by the links in this plan, which hold no line break and no
    // colon followed by a space.
    EXPECT_FALSE(first.contains(u'\n'));
    EXPECT_FALSE(first.contains(u": "_s));
    EXPECT_TRUE(first.contains(u"vless://u@h:1#东京"_s)); // written as itself, not escaped
}

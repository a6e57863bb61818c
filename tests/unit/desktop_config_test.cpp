/*
 * Checks how desktopConfig turns a configuration text and a port into the text used on the
 * desktop. It fills in the settings of a tun inbound, replaces outbounds that carry a text __link
 * with what outboundFromLink gives, and sets stats, policy and metrics, the port ending up in the
 * metrics address. Results are mostly compared as exact text, so key order and spacing count. A
 * link that cannot be used surfaces as UnsupportedLink with a message for the user, while input of
 * the wrong shape ends in a JSON exception.
 */
#include "core/desktop_config.h"
#include "core/share_link.h"
#include "core/xray_config.h"
#include "json_section.h"

#include <nlohmann/json.hpp>

#include "qt_printers.h"

#include "test_lines.h"

#include <gtest/gtest.h>

using namespace dorvika;
using namespace dorvika::test;
using namespace Qt::StringLiterals;

namespace {

// Follows the MTU value in an expected tun entry. Its last brace closes the settings object but
// not the entry, so callers add either a sniffing key or the entry's own closing brace.
const QString kTunTail = uR"("gateway":["172.19.0.1/30","fdfe:dcba:9876::1/126"],"dns":["172.19.0.2"],)"
                         uR"("autoSystemRoutingTable":["0.0.0.0/0","::/0"],"autoOutboundsInterface":"auto",)"
                         uR"("autoSystemWfpBlockLeak":["dns","misconfigtun"]})"_s;

// Stops in the middle of the listen string: a test appends the port and then "}}, which closes the
// string, the metrics object and the document.
const QString kAdded = uR"("stats":{},"policy":{"system":{"statsInboundUplink":true,"statsInboundDownlink":true}},)"
                       uR"("metrics":{"tag":"metrics","listen":"127.0.0.1:)"_s;

// Gives the message of a refused link, or nullopt when the rewrite went through. Other exceptions
// are not caught, so a JSON error fails the test instead of passing for a refusal.
std::optional<QString> refusal(const QString &config)
{
    try {
        desktopConfig(config, 1080);
    } catch (const UnsupportedLink &refused) {
        return refused.message();
    }
    return std::nullopt;
}

} // namespace

TEST(DesktopConfig, RewritesAPlanConfiguration)
{
    const QString vless = u"vless://u@h:443?type=ws&security=tls"_s;
    // Two main lines and one AI line become p0, p1 and a0 in the expected outbounds below. The
    // same vless link serves as main and AI line, so p0 and a0 differ in their tag alone.
    const QString config = buildTunnelConfig(
        TunnelPlan{{lineWithLink(vless), lineWithLink(u"direct://test"_s)}, {lineWithLink(vless)}, true, true, false});
    const QString rewritten = desktopConfig(config, 43123);

    // Top-level keys keep their order; the new ones come last.
    const auto document = nlohmann::ordered_json::parse(rewritten.toStdString());
    // An ordered_json keeps keys in the order of the text, where a plain json would sort them and
    // hide a moved key.
    std::vector<std::string> keys;
    for (const auto &[key, value] : document.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"log", "dns", "inbounds", "outbounds", "observatory", "routing", "stats",
                                              "policy", "metrics"}));
    EXPECT_TRUE(rewritten.endsWith(kAdded + u"43123\"}}"_s));

    EXPECT_EQ(jsonSection(rewritten, u"inbounds"_s),
              uR"([{"tag":"tun-in","protocol":"tun","settings":{"name":"Brassvane","MTU":1500,)"_s + kTunTail
                  + uR"(,"sniffing":{"enabled":true,"destOverride":["http","tls","quic"],"routeOnly":true}}])"_s);

    // The expected outbounds come from outboundFromLink itself, so this test covers where a link's
    // outbound goes and which tag it gets, not how a link is translated.
    const QString p0 = QString::fromStdString(outboundFromLink(vless, u"p0"_s).dump());
    const QString a0 = QString::fromStdString(outboundFromLink(vless, u"a0"_s).dump());
    EXPECT_EQ(jsonSection(rewritten, u"outbounds"_s),
              u'[' + p0 + uR"(,{"tag":"p1","protocol":"freedom"},)"_s + a0
                  + uR"(,{"tag":"direct","protocol":"freedom"},{"tag":"block","protocol":"blackhole"},)"
                    uR"({"tag":"dns-out","protocol":"dns"}])"_s);

    // Everything else is as built.
    for (const QString &key : {u"log"_s, u"dns"_s, u"observatory"_s, u"routing"_s})
        EXPECT_EQ(jsonSection(rewritten, key), jsonSection(config, key)) << key.toStdString();
}

TEST(DesktopConfig, TunSettingsAndOtherInbounds)
{
    // What the rows pin down: name is overwritten ("x" becomes Brassvane), a given MTU of 9000 is
    // kept, a missing one becomes 1500, and an unknown key such as extra is dropped. Settings that
    // are an array count as missing. The protocol must be exactly tun, so TUN and socks entries
    // pass through unchanged.
    const struct
    {
        QString inbounds;
        QString expected;
    } cases[] = {
        {uR"([{"tag":"tun-in","protocol":"tun","settings":{"name":"x"},"sniffing":{"enabled":true}}])"_s,
         uR"([{"tag":"tun-in","protocol":"tun","settings":{"name":"Brassvane","MTU":1500,)"_s + kTunTail
             + uR"(,"sniffing":{"enabled":true}}])"_s},
        {uR"([{"tag":"tun-in","protocol":"tun","settings":{"MTU":9000,"extra":1}}])"_s,
         uR"([{"tag":"tun-in","protocol":"tun","settings":{"name":"Brassvane","MTU":9000,)"_s + kTunTail + u"}]"_s},
        {uR"([{"protocol":"tun","settings":[1500]}])"_s,
         uR"([{"protocol":"tun","settings":{"name":"Brassvane","MTU":1500,)"_s + kTunTail + u"}]"_s},
        // Settings that were missing are appended after the entry's own keys.
        {uR"([{"protocol":"tun","tag":"t"}])"_s,
         uR"([{"protocol":"tun","tag":"t","settings":{"name":"Brassvane","MTU":1500,)"_s + kTunTail + u"}]"_s},
        {uR"([{"tag":"socks","protocol":"socks","settings":{"MTU":1}},{"protocol":"TUN"}])"_s,
         uR"([{"tag":"socks","protocol":"socks","settings":{"MTU":1}},{"protocol":"TUN"}])"_s},
        {uR"([])"_s, uR"([])"_s},
    };
    for (const auto &c : cases) {
        const QString rewritten = desktopConfig(uR"({"inbounds":)"_s + c.inbounds + u'}', 1080);
        EXPECT_EQ(rewritten, uR"({"inbounds":)"_s + c.expected + u',' + kAdded + u"1080\"}}"_s)
            << c.inbounds.toStdString();
    }
}

TEST(DesktopConfig, OnlyTextLinksAreExpandedAndExistingKeysKeepTheirPlace)
{
    // stats and metrics exist and are replaced where they stand, losing their old values, while
    // the missing policy goes to the end, after z. A __link holding a number or null is no text
    // link, so its outbound stays as it is, even without a tag.
    const QString config =
        uR"({"stats":{"old":1},"outbounds":[{"tag":"x","__link":5},{"__link":null},{"tag":"d","protocol":"freedom"}],"metrics":7,"z":[]})"_s;
    EXPECT_EQ(desktopConfig(config, 9),
              uR"({"stats":{},"outbounds":[{"tag":"x","__link":5},{"__link":null},{"tag":"d","protocol":"freedom"}],)"
              uR"("metrics":{"tag":"metrics","listen":"127.0.0.1:9"},"z":[],)"
              uR"("policy":{"system":{"statsInboundUplink":true,"statsInboundDownlink":true}}})"_s);
}

TEST(DesktopConfig, FirstRefusedLinkEndsTheRewrite)
{
    // In the second row both links are unusable and the message is about h2, the earlier one,
    // which shows that outbounds are taken in order and the first refusal ends the work.
    const struct
    {
        QStringList links;
        QString message;
    } cases[] = {
        {{u"vless://u@h:443"_s, u"tuic://pw@h:443"_s}, u"电脑版还不支持 tuic 线路"_s},
        {{u"vless://u@h:443?type=h2"_s, u"tuic://pw@h:443"_s}, u"电脑版不支持这种传输方式（h2）"_s},
        {{u"direct://test"_s, u"vless://u@h"_s}, u"线路链接不完整"_s},
    };
    for (const auto &c : cases) {
        QList<Line> lines;
        for (const QString &link : c.links)
            lines.append(lineWithLink(link));
        // buildTunnelConfig runs as an argument, outside the try block in refusal, so an exception
        // from building would fail the test rather than be read as a refusal.
        EXPECT_EQ(refusal(buildTunnelConfig(TunnelPlan{lines, {}, false, false, false})), c.message)
            << c.links.join(u' ').toStdString();
    }
    // An AI line is expanded like a main line.
    EXPECT_EQ(refusal(buildTunnelConfig(
                  TunnelPlan{{lineWithLink(u"vless://u@h:443"_s)}, {lineWithLink(u"ss://x@h:1"_s)}, false, false, false})),
              u"线路链接格式不对"_s);
}

TEST(DesktopConfig, TextThatIsNotAConfigurationIsATypeError)
{
    // Mixes text that does not parse, a root that is no object, lists and entries of the wrong
    // type, and a usable link whose tag is missing or not a string.
    const QString cases[] = {
        u"not json"_s,
        u"[]"_s,
        u"\"text\""_s,
        uR"({"inbounds":{"tag":"tun-in"}})"_s,
        uR"({"inbounds":[1]})"_s,
        uR"({"outbounds":"p0"})"_s,
        uR"({"outbounds":[null]})"_s,
        uR"({"outbounds":[{"__link":"vless://u@h:1"}]})"_s,
        uR"({"outbounds":[{"tag":0,"__link":"vless://u@h:1"}]})"_s,
    };
    // nlohmann::json::exception is the base of both parse and type errors, so one check serves the
    // whole table.
    for (const QString &config : cases)
        EXPECT_THROW(desktopConfig(config, 1080), nlohmann::json::exception) << config.toStdString();
}

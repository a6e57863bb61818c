/*
 * Writes a plan out as the core's JSON configuration. buildTunnelConfig tags the outbounds by
 * position, "p0", "p1" and on for main lines and "a0", "a1" for AI lines; the balancers, the
 * observatory and the rules then refer to them by tag or prefix, so these names must change
 * together. The helpers build single sections and share no state. ordered_json keeps insertion
 * order, so the order of the statements decides the order of the keys.
 */
#include "core/xray_config.h"

#include <dorvika/settings.h>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace dorvika {
namespace {

constexpr qsizetype kMaxAiLines = 2;

// Members of an initializer list are const, so every value is copied here, even one that was moved
// into the list.
Json object(std::initializer_list<std::pair<const char *, Json>> members)
{
    Json result = Json::object();
    for (const auto &[key, value] : members)
        result[key] = value;
    return result;
}

Json proxyOutbound(const Line &line, const std::string &tag)
{
    // The test line keeps its tag, so the balancers can pick it like any other line.
    if (line.link == QStringView(kTestLineLink))
        return object({{"tag", tag}, {"protocol", "freedom"}});
    return object({{"tag", tag}, {"__link", line.link.toStdString()}});
}

Json dnsSection(const TunnelPlan &plan)
{
    Json servers = Json::array();
    // Domestic DNS serves the geosite:cn names: expectIPs rejects answers outside geoip:cn, and
    // skipFallback keeps other names from being tried there.
    if (plan.chinaDirect) {
        servers.push_back(object({{"address", settings::dnsDomestic},
                                  {"domains", Json::array({"geosite:cn"})},
                                  {"expectIPs", Json::array({"geoip:cn"})},
                                  {"skipFallback", true}}));
    }
    // Ad blocking wins when both switches are on, so threatBlock matters only while adBlock is
    // off.
    const char *const *pair = plan.adBlock ? settings::dnsAdBlock
                              : plan.threatBlock ? settings::dnsThreatBlock
                                                 : settings::dnsPlain;
    servers.push_back(pair[0]);
    servers.push_back(pair[1]);
    return object({{"tag", "dns-query"}, {"queryStrategy", "UseIPv4"}, {"servers", std::move(servers)}});
}

// The core matches a selector as a tag prefix: "p" takes p0, p1 and p10. leastPing picks by the
// observatory's measurements, and the fallback tag serves when it finds no usable outbound.
Json balancer(const char *tag, const char *selector, const std::string &fallback)
{
    return object({{"tag", tag},
                   {"selector", Json::array({selector})},
                   {"strategy", object({{"type", "leastPing"}})},
                   {"fallbackTag", fallback}});
}

Json rule(const char *key, Json value, const char *targetKey, const char *target)
{
    return object({{key, std::move(value)}, {targetKey, target}});
}

// The core takes the first rule that matches, so the order here is part of the meaning.
Json rules(const TunnelPlan &plan, bool ai)
{
    const auto list = [](const char *text) { return Json::array({text}); };
    Json rules = Json::array();
    rules.push_back(object({{"inboundTag", list("tun-in")}, {"port", "53"}, {"outboundTag", "dns-out"}}));
    rules.push_back(rule("ip", list("172.19.0.2"), "outboundTag", "block"));
    if (plan.chinaDirect)
        rules.push_back(rule("ip", list(settings::dnsDomestic), "outboundTag", "direct"));
    rules.push_back(rule("ip", list("geoip:private"), "outboundTag", "direct"));
    // The protocol is known only through sniffing, which the inbound switches on.
    rules.push_back(rule("protocol", list("bittorrent"), "outboundTag", "block"));
    // Before the Chinese rules, so AI sites on a Chinese list still leave through the AI exit.
    if (ai)
        rules.push_back(rule("domain", list("geosite:category-ai-!cn"), "balancerTag", "ai"));
    if (plan.chinaDirect) {
        rules.push_back(rule("domain", list("geosite:cn"), "outboundTag", "direct"));
        rules.push_back(rule("ip", list("geoip:cn"), "outboundTag", "direct"));
    }
    // Catches what is left. Without it, unmatched traffic would go to the first outbound, p0,
    // bypassing the balancer.
    rules.push_back(rule("network", "tcp,udp", "balancerTag", "main"));
    return rules;
}

} // namespace

QString buildTunnelConfig(const TunnelPlan &plan)
{
    const QList<Line> aiLines = plan.aiLines.mid(0, kMaxAiLines);
    const bool ai = !aiLines.isEmpty();

    // With routeOnly the sniffed name serves the domain rules, while the connection keeps its
    // original destination address.
    Json inbound = object({
        {"tag", "tun-in"},
        {"protocol", "tun"},
        {"settings", object({{"name", "dorvika0"}, {"MTU", 1500}})},
        {"sniffing",
         object({{"enabled", true}, {"destOverride", Json::array({"http", "tls", "quic"})}, {"routeOnly", true}})},
    });

    Json outbounds = Json::array();
    for (qsizetype i = 0; i < plan.lines.size(); ++i)
        outbounds.push_back(proxyOutbound(plan.lines[i], "p" + std::to_string(i)));
    for (qsizetype i = 0; i < aiLines.size(); ++i)
        outbounds.push_back(proxyOutbound(aiLines[i], "a" + std::to_string(i)));
    // None of the three fixed tags starts with "p" or "a", so the prefix selectors cannot pick
    // them. They follow the proxies because the core treats the first outbound as its default.
    outbounds.push_back(object({{"tag", "direct"}, {"protocol", "freedom"}}));
    outbounds.push_back(object({{"tag", "block"}, {"protocol", "blackhole"}}));
    outbounds.push_back(object({{"tag", "dns-out"}, {"protocol", "dns"}}));

    Json balancers = Json::array({balancer("main", "p", "p0")});
    // With two AI lines the fallback is "a1"; with one it is "a0" itself, so the tag always names
    // an existing outbound.
    if (ai) {
        // The first AI line while it is alive, the second only as the fallback.
        balancers.push_back(balancer("ai", "a0", "a" + std::to_string(aiLines.size() - 1)));
    }

    // Built member by member so the large lists are moved, not copied.
    Json config = Json::object();
    config["log"] = object({{"loglevel", "warning"}, {"access", "none"}, {"dnsLog", false}});
    config["dns"] = dnsSection(plan);
    config["inbounds"] = Json::array({std::move(inbound)});
    config["outbounds"] = std::move(outbounds);
    // Probes every proxy outbound; both balancers depend on these results.
    config["observatory"] = object({{"subjectSelector", ai ? Json::array({"p", "a"}) : Json::array({"p"})},
                                    {"probeUrl", settings::probeUrl},
                                    {"probeInterval", "30s"},
                                    {"enableConcurrency", true}});
    Json routing = Json::object();
    // AsIs resolves no names for routing, so the IP rules look at the connection's own destination
    // address.
    routing["domainStrategy"] = "AsIs";
    routing["balancers"] = std::move(balancers);
    routing["rules"] = rules(plan, ai);
    config["routing"] = std::move(routing);
    return QString::fromStdString(config.dump());
}

} // namespace dorvika

/*
 * Turns the text of a tunnel configuration into the text the desktop core reads from its standard
 * input. The JSON is parsed once and edited in place: TUN inbounds first, then link placeholders,
 * then the statistics keys. Nothing is kept between calls, and an exception at any step leaves the
 * caller without a result.
 */
#include "core/desktop_config.h"

#include "core/share_link.h"

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace dorvika {
namespace {

Json tunSettings(const Json &old)
{
    Json settings = Json::object();
    settings["name"] = "Brassvane";
    // Only the MTU survives from the old settings, unchecked; null settings, or settings without
    // it, give 1500.
    settings["MTU"] = old.is_object() && old.contains("MTU") ? old["MTU"] : Json(1500);
    settings["gateway"] = Json::array({"172.19.0.1/30", "fdfe:dcba:9876::1/126"});
    settings["dns"] = Json::array({"172.19.0.2"}); // the address the routing's DNS rules expect
    settings["autoSystemRoutingTable"] = Json::array({"0.0.0.0/0", "::/0"});
    settings["autoOutboundsInterface"] = "auto";
    settings["autoSystemWfpBlockLeak"] = Json::array({"dns", "misconfigtun"});
    return settings;
}

// The entries of a list of objects; a type error for anything else.
Json::array_t &objects(Json &list)
{
    auto &entries = list.get_ref<Json::array_t &>();
    // Checked before the caller edits any entry: find on a number or string just returns end, so a
    // stray one would slip through.
    for (Json &entry : entries)
        entry.get_ref<Json::object_t &>();
    return entries;
}

} // namespace

QString desktopConfig(const QString &config, int port)
{
    Json root = Json::parse(config.toStdString());
    // Without this the text "null" would pass, since root["stats"] below turns null into an
    // object.
    root.get_ref<Json::object_t &>();

    if (root.contains("inbounds")) {
        for (Json &inbound : objects(root["inbounds"])) {
            const auto protocol = inbound.find("protocol");
            if (protocol != inbound.end() && *protocol == "tun") {
                const auto old = inbound.find("settings");
                inbound["settings"] = tunSettings(old != inbound.end() ? *old : Json());
            }
        }
    }

    if (root.contains("outbounds")) {
        for (Json &outbound : objects(root["outbounds"])) {
            const auto link = outbound.find("__link");
            if (link == outbound.end() || !link->is_string())
                continue;
            // Copied out first, because the assignment below replaces the whole object that holds
            // it.
            const QString tag = QString::fromStdString(outbound.at("tag").get_ref<const std::string &>());
            outbound = outboundFromLink(QString::fromStdString(link->get_ref<const std::string &>()), tag);
        }
    }

    root["stats"] = Json::object();
    Json system = Json::object();
    system["statsInboundUplink"] = true;
    system["statsInboundDownlink"] = true;
    Json policy = Json::object();
    policy["system"] = std::move(system);
    // Replaces any policy already there as a whole, not merged.
    root["policy"] = std::move(policy);
    Json metrics = Json::object();
    metrics["tag"] = "metrics";
    metrics["listen"] = "127.0.0.1:" + std::to_string(port);
    root["metrics"] = std::move(metrics);
    return QString::fromStdString(root.dump());
}

} // namespace dorvika

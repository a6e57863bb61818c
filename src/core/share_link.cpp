/*
 * Turns a share link into the JSON of one outbound for the core, or throws UnsupportedLink with
 * words for the user. outboundFromLink picks a builder by the link's scheme, has LinkParts split
 * the text and checks host, port and user, so the builders use them unchecked. The builders take
 * their options from Query; VLESS, VMess and Trojan share streamSettings for security and
 * transport. summarizeLink runs the same conversion and reads the finished JSON back, so it
 * describes only links that convert. The JSON type is ordered: keys stay in the order they are
 * added.
 */
#include "core/share_link.h"

#include "model/link_parts.h"
#include "model/uri.h"

#include <QHash>
#include <QStringList>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace dorvika {
namespace {

// The parameters of a link; one that is present but empty counts as absent: links in the wild
// write "sni=" for "no sni".
class Query
{
public:
    explicit Query(const QHash<QString, QString> &values)
        : _values(values)
    {
    }

    std::optional<QString> operator()(const QString &key) const
    {
        // A missing key gives a null string, which is empty too, so one test covers both cases.
        const QString value = _values.value(key);
        return value.isEmpty() ? std::nullopt : std::optional(value);
    }

    QString value(const QString &key, const QString &fallback) const { return (*this)(key).value_or(fallback); }

private:
    // A reference, not a copy: the map must outlive this object.
    const QHash<QString, QString> &_values;
};

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// Only "pbk" is required. A missing "sni" leaves serverName empty, where tlsSettings would fall
// back to the host, and a missing "fp" becomes "chrome".
Json realitySettings(const Query &query)
{
    const auto publicKey = query(u"pbk"_s);
    if (!publicKey)
        throw UnsupportedLink(u"线路链接缺少 REALITY 公钥"_s);
    Json reality = Json::object();
    reality["serverName"] = utf8(query.value(u"sni"_s, {}));
    reality["fingerprint"] = utf8(query.value(u"fp"_s, u"chrome"_s));
    reality["publicKey"] = utf8(*publicKey);
    reality["shortId"] = utf8(query.value(u"sid"_s, {}));
    if (const auto spiderX = query(u"spx"_s))
        reality["spiderX"] = utf8(*spiderX);
    return reality;
}

Json tlsSettings(const Query &query, const QString &host)
{
    Json tls = Json::object();
    tls["serverName"] = utf8(query.value(u"sni"_s, host));
    if (const auto fingerprint = query(u"fp"_s))
        tls["fingerprint"] = utf8(*fingerprint);
    // One text in the link, an array in the JSON: "h2,http/1.1" becomes ["h2", "http/1.1"].
    // Without the parameter no list is written.
    if (const auto alpn = query(u"alpn"_s)) {
        Json list = Json::array();
        for (const QString &protocol : alpn->split(u','))
            list.push_back(utf8(protocol));
        tls["alpn"] = std::move(list);
    }
    return tls;
}

// Path, then the optional host (and mode for XHTTP).
Json httpSettings(const Query &query, bool withMode)
{
    Json settings = Json::object();
    settings["path"] = utf8(query.value(u"path"_s, u"/"_s));
    if (const auto host = query(u"host"_s))
        settings["host"] = utf8(*host);
    // For WebSocket a "mode" in the link is ignored.
    if (withMode) {
        if (const auto mode = query(u"mode"_s))
            settings["mode"] = utf8(*mode);
    }
    return settings;
}

// Transport security and transport, read from the same query keys for every protocol that runs over
// them. Security is decided first: a link wrong in both ways is refused for its security.
Json streamSettings(const Query &query, const QString &host, const QString &defaultSecurity)
{
    // The default security depends on the protocol: the callers pass "none" for VLESS and VMess
    // and "tls" for Trojan. A Trojan link with no parameters thus becomes TCP with TLS, its
    // serverName being the link's host.
    const QString transport = query.value(u"type"_s, u"tcp"_s);
    const QString security = query.value(u"security"_s, defaultSecurity);

    Json stream = Json::object();
    stream["network"] = utf8(transport);
    stream["security"] = utf8(security);

    // "none" is accepted but adds no settings object; any other unknown value is refused.
    if (security == u"reality"_s)
        stream["realitySettings"] = realitySettings(query);
    else if (security == u"tls"_s)
        stream["tlsSettings"] = tlsSettings(query, host);
    else if (security != u"none"_s)
        throw UnsupportedLink(u"电脑版不支持这种加密方式（"_s + security + u"）"_s);

    // "tcp" and "raw" add no settings object either; "network" keeps whichever of the two names
    // the link used.
    if (transport == u"ws"_s) {
        stream["wsSettings"] = httpSettings(query, false);
    } else if (transport == u"grpc"_s) {
        Json grpc = Json::object();
        grpc["serviceName"] = utf8(query.value(u"serviceName"_s, {}));
        stream["grpcSettings"] = std::move(grpc);
    } else if (transport == u"xhttp"_s) {
        stream["xhttpSettings"] = httpSettings(query, true);
    } else if (transport != u"tcp"_s && transport != u"raw"_s) {
        throw UnsupportedLink(u"电脑版不支持这种传输方式（"_s + transport + u"）"_s);
    }
    return stream;
}

Json outbound(const QString &tag, const char *protocol, Json settings)
{
    Json outbound = Json::object();
    outbound["tag"] = utf8(tag);
    outbound["protocol"] = protocol;
    outbound["settings"] = std::move(settings);
    return outbound;
}

// A server with its users, under "vnext" as VLESS and VMess have it.
Json vnext(const LinkParts &parts, Json user)
{
    Json server = Json::object();
    server["address"] = utf8(parts.host);
    // The port is an optional, dereferenced without a check: outboundFromLink has already refused
    // links that lack one.
    server["port"] = *parts.port;
    server["users"] = Json::array({std::move(user)});
    Json settings = Json::object();
    settings["vnext"] = Json::array({std::move(server)});
    return settings;
}

Json vless(const LinkParts &parts, const Query &query, const QString &tag)
{
    Json stream = streamSettings(query, parts.host, u"none"_s);
    Json user = Json::object();
    user["id"] = utf8(parts.user);
    // "encryption" and "flow" are written even when the link lacks them, as "none" and an empty
    // text.
    user["encryption"] = utf8(query.value(u"encryption"_s, u"none"_s));
    user["flow"] = utf8(query.value(u"flow"_s, {}));
    Json result = outbound(tag, "vless", vnext(parts, std::move(user)));
    result["streamSettings"] = std::move(stream);
    return result;
}

Json vmess(const LinkParts &parts, const Query &query, const QString &tag)
{
    // For VMess the link's "encryption" names the cipher, which goes into the user's "security".
    // The link's own "security" is the transport's and is read by streamSettings. The cipher is
    // checked first, so a link wrong in both is refused for its cipher.
    const QString cipher = query.value(u"encryption"_s, u"auto"_s);
    static const QStringList ciphers{u"auto"_s, u"aes-128-gcm"_s, u"chacha20-poly1305"_s, u"none"_s, u"zero"_s};
    if (!ciphers.contains(cipher))
        throw UnsupportedLink(u"电脑版不支持这种加密算法（"_s + cipher + u"）"_s);
    Json stream = streamSettings(query, parts.host, u"none"_s);
    // The core speaks only the AEAD form of VMess, for which "aid" means nothing.
    Json user = Json::object();
    user["id"] = utf8(parts.user);
    user["security"] = utf8(cipher);
    Json result = outbound(tag, "vmess", vnext(parts, std::move(user)));
    result["streamSettings"] = std::move(stream);
    return result;
}

// One server under "servers", as Trojan and Shadowsocks have it.
Json servers(Json server)
{
    Json settings = Json::object();
    settings["servers"] = Json::array({std::move(server)});
    return settings;
}

Json trojan(const LinkParts &parts, const Query &query, const QString &tag)
{
    // The default is "tls" here, so a Trojan link runs without TLS only when it says
    // "security=none" itself.
    Json stream = streamSettings(query, parts.host, u"tls"_s);
    Json server = Json::object();
    server["address"] = utf8(parts.host);
    server["port"] = *parts.port;
    server["password"] = utf8(parts.user);
    Json result = outbound(tag, "trojan", servers(std::move(server)));
    result["streamSettings"] = std::move(stream);
    return result;
}

// "method:password", written plain (percent-encoded in the link) or as base64.
Json shadowsocks(const LinkParts &parts, const Query &query, const QString &tag)
{
    // Base64 has no colon in its alphabet, so a colon in the user part marks the plain form.
    const auto user = parts.user.contains(u':') ? std::optional(parts.user) : decodeBase64Text(parts.user);
    // -1 covers both text that does not decode and decoded text without a colon; both are refused
    // as malformed.
    const qsizetype colon = user ? user->indexOf(u':') : -1;
    if (colon < 0)
        throw UnsupportedLink(u"线路链接格式不对"_s);
    // Only the first colon separates: "AES-256-GCM:a:b" gives the method "aes-256-gcm" and the
    // password "a:b". The method is lowered to match the list below; the password stays as
    // written.
    const QString method = user->first(colon).toLower();
    const QString password = user->sliced(colon + 1);
    // Only these two methods may come with an empty password.
    const bool plain = method == u"none"_s || method == u"plain"_s;
    if (method.isEmpty() || (password.isEmpty() && !plain))
        throw UnsupportedLink(u"线路链接不完整"_s);

    // Plugins (SIP003) are programs of their own, which the core cannot run.
    if (const auto plugin = query(u"plugin"_s))
        throw UnsupportedLink(u"电脑版不支持 Shadowsocks 插件（"_s + plugin->section(u';', 0, 0) + u"）"_s);
    static const QStringList ciphers{
        u"aes-128-gcm"_s,
        u"aes-256-gcm"_s,
        u"chacha20-poly1305"_s,
        u"chacha20-ietf-poly1305"_s,
        u"xchacha20-poly1305"_s,
        u"xchacha20-ietf-poly1305"_s,
        u"2022-blake3-aes-128-gcm"_s,
        u"2022-blake3-aes-256-gcm"_s,
        u"2022-blake3-chacha20-poly1305"_s,
        u"none"_s,
        u"plain"_s,
    };
    // The message shows the method as the link spells it, not the lowered form.
    if (!ciphers.contains(method))
        throw UnsupportedLink(u"电脑版不支持这种加密算法（"_s + user->first(colon) + u"）"_s);

    Json server = Json::object();
    server["address"] = utf8(parts.host);
    server["port"] = *parts.port;
    server["method"] = utf8(method);
    server["password"] = utf8(password);
    // No streamSettings are added: "type" and "security" in a Shadowsocks link are not read.
    // summarizeLink copes with their absence.
    return outbound(tag, "shadowsocks", servers(std::move(server)));
}

// The core's "hysteria" protocol in version 2 over its QUIC transport; always TLS, HTTP/3. "insecure" is
// not honoured: the core no longer skips certificate checks, and a pinned certificate replaces it.
Json hysteria2(const LinkParts &parts, const Query &query, const QString &tag)
{
    // Built here and not by tlsSettings because the ALPN is fixed: "alpn", "fp", "type" and
    // "security" in the link have no effect.
    Json tls = Json::object();
    tls["serverName"] = utf8(query.value(u"sni"_s, parts.host));
    tls["alpn"] = Json::array({"h3"});
    if (const auto pin = query(u"pinSHA256"_s))
        tls["pinnedPeerCertSha256"] = utf8(*pin);

    Json hysteria = Json::object();
    hysteria["version"] = 2;
    // The whole user part is the credential. It goes into the transport's settings, while address
    // and port go into the outbound's.
    hysteria["auth"] = utf8(parts.user);

    Json stream = Json::object();
    stream["network"] = "hysteria";
    stream["security"] = "tls";
    stream["tlsSettings"] = std::move(tls);
    stream["hysteriaSettings"] = std::move(hysteria);
    // Without "obfs" no "finalmask" is written. With it the result is {"udp": [{"type":
    // "salamander", "settings": {"password": ...}}]}.
    if (const auto obfs = query(u"obfs"_s)) {
        if (*obfs != u"salamander"_s)
            throw UnsupportedLink(u"电脑版不支持这种混淆方式（"_s + *obfs + u"）"_s);
        const auto password = query(u"obfs-password"_s);
        if (!password)
            throw UnsupportedLink(u"线路链接缺少混淆密码"_s);
        Json salamander = Json::object();
        salamander["type"] = "salamander";
        salamander["settings"] = Json::object({{"password", utf8(*password)}});
        stream["finalmask"] = Json::object({{"udp", Json::array({std::move(salamander)})}});
    }

    Json settings = Json::object();
    settings["version"] = 2;
    settings["address"] = utf8(parts.host);
    settings["port"] = *parts.port;
    Json result = outbound(tag, "hysteria", std::move(settings));
    result["streamSettings"] = std::move(stream);
    return result;
}

} // namespace

UnsupportedLink::UnsupportedLink(const QString &message)
    : _message(message)
    , _utf8(message.toUtf8())
{
}

Json outboundFromLink(const QString &link, const QString &tag)
{
    const QString text = asSentToCore(trimLinkSpace(link));
    const auto scheme = uriScheme(text);
    if (!scheme)
        throw UnsupportedLink(u"这不是线路链接"_s);
    const QString protocol = scheme->toLower();
    using Builder = Json (*)(const LinkParts &, const Query &, const QString &);
    static const QHash<QString, Builder> builders{
        {u"vless"_s, vless},       {u"vmess"_s, vmess},         {u"trojan"_s, trojan},
        {u"ss"_s, shadowsocks},    {u"hysteria2"_s, hysteria2}, {u"hy2"_s, hysteria2},
    };
    // value() gives a null pointer for an unknown scheme. This is tested before the rest is
    // parsed, so the user hears that the protocol is unsupported, not that the link is malformed.
    const Builder build = builders.value(protocol);
    if (!build)
        throw UnsupportedLink(u"电脑版还不支持 "_s + protocol + u" 线路"_s);

    const auto read = LinkParts::read(text);
    if (const auto *fault = std::get_if<LinkParts::Fault>(&read))
        throw UnsupportedLink(*fault == LinkParts::Fault::badPort ? u"线路链接的端口不对"_s : u"线路链接格式不对"_s);
    const LinkParts &parts = std::get<LinkParts>(read);
    // The builders rely on these checks: they dereference the port and write host and user without
    // looking again. A new builder may do the same.
    if (parts.host.isEmpty() || !parts.port || parts.user.isEmpty())
        throw UnsupportedLink(u"线路链接不完整"_s);
    // The temporary Query refers to parts.params, and both live until the builder returns.
    return build(parts, Query(parts.params), tag);
}

std::optional<LinkSummary> summarizeLink(const QString &link)
{
    Json outbound;
    try {
        // The tag is a mere placeholder, since the summary does not read it. Only UnsupportedLink
        // is caught; any other exception reaches the caller.
        outbound = outboundFromLink(link, u"p0"_s);
    } catch (const UnsupportedLink &) {
        return std::nullopt;
    }
    // The text must be prepared exactly as outboundFromLink does it. Otherwise this read could end
    // in a fault, and std::get would throw.
    const auto read = LinkParts::read(asSentToCore(trimLinkSpace(link)));
    const LinkParts &parts = std::get<LinkParts>(read); // outboundFromLink has read it
    // Null and other values that are not strings become an empty text, so optional members need no
    // checks of their own.
    const auto text = [](const Json &value) {
        return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
    };
    static const QHash<QString, QString> names{
        {u"vless"_s, u"VLESS"_s},         {u"vmess"_s, u"VMess"_s},        {u"trojan"_s, u"Trojan"_s},
        {u"shadowsocks"_s, u"Shadowsocks"_s}, {u"hysteria"_s, u"Hysteria2"_s}, {u"tcp"_s, u"TCP"_s},
        {u"raw"_s, u"TCP"_s},             {u"ws"_s, u"WebSocket"_s},       {u"grpc"_s, u"gRPC"_s},
        {u"xhttp"_s, u"XHTTP"_s},         {u"tls"_s, u"TLS"_s},            {u"reality"_s, u"REALITY"_s},
        {u"none"_s, u"无"_s},
    };
    // A name missing from the table is shown as it is.
    const auto named = [](const QString &value) { return names.value(value, value); };
    LinkSummary summary;
    summary.protocol = named(text(outbound["protocol"]));
    // A Shadowsocks outbound has no streamSettings. The empty object lets the defaults below
    // apply: the empty network is taken as "tcp" and shown as "TCP".
    const Json stream = outbound.value("streamSettings", Json::object());
    const QString network = text(stream.value("network", Json()));
    // "hysteria" is the name of both a protocol and a network in the JSON, and the table
    // translates it as the protocol. The transport must therefore be caught before the lookup, or
    // it would read "Hysteria2".
    summary.transport = network == u"hysteria"_s ? u"QUIC"_s : named(network.isEmpty() ? u"tcp"_s : network);
    summary.security = named(text(stream.value("security", Json("none"))));
    // Shadowsocks encrypts by its own method, so that is shown in place of the default "none", for
    // example "aes-256-gcm".
    if (text(outbound["protocol"]) == u"shadowsocks"_s)
        summary.security = text(outbound["settings"]["servers"][0]["method"]);
    summary.host = parts.host;
    summary.port = parts.port.value_or(0);
    return summary;
}

} // namespace dorvika

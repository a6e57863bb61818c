#include "core/share_link.h"

#include "model/uri.h"

#include <QHash>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace dorvika {
namespace {

// A malformed escape is kept as written: the server may well expect exactly that text.
QString decoded(QStringView text, bool plusAsSpace)
{
    return percentDecode(text, plusAsSpace).value_or(text.toString());
}

// The query parameters, form-decoded; the last of repeated keys counts.
class Query
{
public:
    explicit Query(const std::optional<QString> &query)
    {
        if (!query)
            return;
        for (QStringView piece : QStringView(*query).split(u'&')) {
            const qsizetype equals = piece.indexOf(u'=');
            if (equals == 0)
                continue;
            if (equals < 0)
                _values.insert(decoded(piece, true), QString());
            else
                _values.insert(decoded(piece.first(equals), true), decoded(piece.sliced(equals + 1), true));
        }
    }

    // None when the parameter is absent or empty: links in the wild write "sni=" for "no sni".
    std::optional<QString> operator()(const QString &key) const
    {
        const QString value = _values.value(key);
        return value.isEmpty() ? std::nullopt : std::optional(value);
    }

    QString value(const QString &key, const QString &fallback) const { return (*this)(key).value_or(fallback); }

private:
    QHash<QString, QString> _values;
};

std::string utf8(const QString &text)
{
    return text.toStdString();
}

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
    if (withMode) {
        if (const auto mode = query(u"mode"_s))
            settings["mode"] = utf8(*mode);
    }
    return settings;
}

// The link with its authority's port text removed: whether the port alone kept it from parsing.
QString withoutPort(const QString &link)
{
    const qsizetype start = link.indexOf(u"//"_s) + 2;
    qsizetype end = start;
    while (end < link.size() && link[end] != u'/' && link[end] != u'?' && link[end] != u'#')
        ++end;
    const qsizetype at = link.lastIndexOf(u'@', end - 1);
    const qsizetype host = at >= start ? at + 1 : start;
    const qsizetype colon = link.lastIndexOf(u':', end - 1);
    if (colon < host || link.lastIndexOf(u']', end - 1) > colon)
        return link;
    return link.first(colon) + link.sliced(end);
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
    const auto uri = Uri::parse(text);
    if (!uri && text.startsWith(u"vless://"_s, Qt::CaseInsensitive) && Uri::parse(withoutPort(text)))
        throw UnsupportedLink(u"线路链接的端口不对"_s);
    if (!uri || uri->scheme.toLower() != u"vless"_s)
        throw UnsupportedLink(u"电脑版现在只支持 VLESS 线路"_s);
    if (uri->host.isEmpty() || !uri->port || uri->userInfo.isEmpty())
        throw UnsupportedLink(u"线路链接不完整"_s);

    const Query query(uri->query);
    const QString transport = query.value(u"type"_s, u"tcp"_s);
    const QString security = query.value(u"security"_s, u"none"_s);

    Json stream = Json::object();
    stream["network"] = utf8(transport);
    stream["security"] = utf8(security);

    // Security first: a link wrong in both ways is refused for its security.
    if (security == u"reality"_s)
        stream["realitySettings"] = realitySettings(query);
    else if (security == u"tls"_s)
        stream["tlsSettings"] = tlsSettings(query, uri->host);
    else if (security != u"none"_s)
        throw UnsupportedLink(u"电脑版不支持这种加密方式（"_s + security + u"）"_s);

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

    Json user = Json::object();
    user["id"] = utf8(decoded(uri->userInfo, false)); // "+" is a literal in a user id
    user["encryption"] = utf8(query.value(u"encryption"_s, u"none"_s));
    user["flow"] = utf8(query.value(u"flow"_s, {}));

    Json server = Json::object();
    server["address"] = utf8(uri->host);
    server["port"] = *uri->port;
    server["users"] = Json::array({std::move(user)});

    Json settings = Json::object();
    settings["vnext"] = Json::array({std::move(server)});

    Json outbound = Json::object();
    outbound["tag"] = utf8(tag);
    outbound["protocol"] = "vless";
    outbound["settings"] = std::move(settings);
    outbound["streamSettings"] = std::move(stream);
    return outbound;
}

} // namespace dorvika

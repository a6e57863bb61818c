/*
 * Reads a share link into its scheme, server, name, user and parameters, or into a Fault that says
 * why it could not. LinkParts::read chooses the reader: vmess and ss links with no "@" before the
 * fragment go to the base64 readers, and the rest are parsed as URIs. The readers hand results and
 * faults back in the same variant, so a Fault from an inner step is returned unchanged. The
 * Shadowsocks reader goes back through the URI parser for its "host:port" part, and the VMess
 * reader renames its JSON fields to the URI form's parameter names.
 */
#include "model/link_parts.h"

#include "model/uri.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <cmath>

using namespace Qt::StringLiterals;

namespace dorvika {
namespace {

using Fault = LinkParts::Fault;

// A malformed escape is kept as written: the server may well expect exactly that text.
QString decoded(QStringView text, bool plusAsSpace)
{
    return percentDecode(text, plusAsSpace).value_or(text.toString());
}

// Splitting comes before decoding, so an escaped "&" or "=" stays inside its own key or value. A
// piece without "=" gets an empty value and one that starts with "=" is dropped: "a=1&b&=2&a=3"
// gives a as "3" and b as empty.
QHash<QString, QString> queryParams(const std::optional<QString> &query)
{
    QHash<QString, QString> params;
    if (!query)
        return params;
    for (QStringView piece : QStringView(*query).split(u'&')) {
        const qsizetype equals = piece.indexOf(u'=');
        if (equals == 0)
            continue;
        if (equals < 0)
            params.insert(decoded(piece, true), QString());
        else
            params.insert(decoded(piece.first(equals), true), decoded(piece.sliced(equals + 1), true));
    }
    return params;
}

// The link with its authority's port text removed: whether the port alone kept it from parsing.
QString withoutPort(QStringView link)
{
    // The text must contain "//", which parseUri checks first; without it the start would be
    // computed from -1.
    const qsizetype start = link.indexOf(u"//") + 2;
    qsizetype end = start;
    while (end < link.size() && link[end] != u'/' && link[end] != u'?' && link[end] != u'#')
        ++end;
    // Both searches start at the end of the authority, so an "@" or ":" in the path, query or
    // fragment is not taken for part of the server.
    const qsizetype at = link.lastIndexOf(u'@', end - 1);
    const qsizetype host = at >= start ? at + 1 : start;
    const qsizetype colon = link.lastIndexOf(u':', end - 1);
    if (colon < host || link.lastIndexOf(u']', end - 1) > colon)
        return link.toString();
    return link.first(colon).toString() + link.sliced(end).toString();
}

std::variant<Uri, Fault> parseUri(QStringView text)
{
    if (auto uri = Uri::parse(text))
        return *uri;
    // The second parse only tells the two faults apart: if the link reads once its port text is
    // gone, the port was the one obstacle.
    if (text.contains(u"//") && Uri::parse(withoutPort(text)))
        return Fault::badPort;
    return Fault::malformed;
}

std::variant<LinkParts, Fault> fromUri(QStringView text, LinkParts::Reading reading)
{
    auto parsed = parseUri(text);
    if (const Fault *fault = std::get_if<Fault>(&parsed))
        return *fault;
    const Uri &uri = std::get<Uri>(parsed);
    LinkParts parts;
    parts.scheme = uri.scheme.toLower();
    parts.host = uri.host;
    parts.port = uri.port;
    parts.name = decoded(uri.fragment, false);
    if (reading == LinkParts::Reading::everything) {
        parts.user = decoded(uri.userInfo, false); // "+" is a literal in a user id or password
        parts.params = queryParams(uri.query);
    }
    return parts;
}

// "host:port" as the authority of a URI would read it.
std::variant<Uri, Fault> hostAndPort(QStringView text)
{
    // The scheme is a filler that turns the text into an authority; the caller sets the real one
    // itself.
    return parseUri(QString(u"x://"_s + text.toString()));
}

// ss://base64(method:password@host:port)#name
std::variant<LinkParts, Fault> fromLegacyShadowsocks(QStringView body, QStringView fragment, LinkParts::Reading reading)
{
    // The query is not part of the base64 text and must be cut off before decoding. "+" stays
    // literal here because it is a base64 digit; turned into a space, it would be silently
    // skipped.
    const qsizetype question = body.indexOf(u'?');
    const auto plain = decodeBase64Text(decoded(question >= 0 ? body.first(question) : body, false));
    if (!plain)
        return Fault::malformed;
    const qsizetype at = plain->lastIndexOf(u'@');
    if (at < 0)
        return Fault::malformed;
    auto server = hostAndPort(QStringView(*plain).sliced(at + 1));
    if (const Fault *fault = std::get_if<Fault>(&server))
        return *fault;
    const Uri &uri = std::get<Uri>(server);
    if (!uri.path.isEmpty() && uri.path != u"/"_s)
        return Fault::malformed;
    LinkParts parts;
    parts.scheme = u"ss"_s;
    parts.host = uri.host;
    parts.port = uri.port;
    if (reading == LinkParts::Reading::everything) {
        parts.user = plain->first(at);
        if (question >= 0)
            parts.params = queryParams(body.sliced(question + 1).toString());
    }
    parts.name = decoded(fragment, false);
    return parts;
}

// A JSON text or number as text; an empty text for anything else.
QString jsonText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Whole numbers are written digit by digit, because QString::number on a double keeps six
        // significant digits and would turn 1234567 into "1.23457e+06". The size test runs before
        // the cast, which keeps the value within qint64.
        if (number == std::floor(number) && std::fabs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number);
    }
    return {};
}

// vmess://base64({"v":"2","ps":…,"add":…,"port":…,"id":…,"aid":…,"scy":…,"net":…,"type":…,"host":…,
// "path":…,"tls":…,"sni":…,"alpn":…,"fp":…})
std::variant<LinkParts, Fault> fromVmessJson(QStringView body, QStringView fragment, LinkParts::Reading reading)
{
    const auto plain = decodeBase64Text(decoded(body, false)); // some write the padding as %3D
    if (!plain)
        return Fault::malformed;
    const QJsonDocument document = QJsonDocument::fromJson(plain->toUtf8());
    if (!document.isObject())
        return Fault::malformed;
    const QJsonObject object = document.object();
    const auto field = [&object](const char *key) { return jsonText(object.value(QLatin1StringView(key))); };

    LinkParts parts;
    parts.scheme = u"vmess"_s;
    parts.host = field("add");
    if (parts.host.startsWith(u'[') && parts.host.endsWith(u']'))
        parts.host = parts.host.sliced(1, parts.host.size() - 2);
    // The port may be a JSON text or number, so "443" and 443 read alike. Absent or empty, it
    // leaves the port unset; "-1" or "8443.5" is a bad port. At most 15 digits are accepted, so
    // toLongLong cannot overflow, while 70000 is still kept as written.
    if (const QString port = field("port"); !port.isEmpty()) {
        bool ok = port.size() <= 15;
        for (QChar c : port)
            ok = ok && c >= u'0' && c <= u'9';
        if (!ok)
            return Fault::badPort;
        parts.port = port.toLongLong();
    }

    parts.name = field("ps");
    if (parts.name.isEmpty())
        parts.name = decoded(fragment, false);
    if (reading == LinkParts::Reading::serverAndName)
        return parts;

    parts.user = field("id");
    // The fields under the names of the URI form, so that one reading serves both.
    const QString network = field("net");
    // Empty fields are left out, so a field that is blank in the JSON looks the same as one that
    // is absent.
    const auto param = [&parts](const QString &key, const QString &value) {
        if (!value.isEmpty())
            parts.params.insert(key, value);
    };
    // "net" takes the name "type", so the JSON's own "type" must not be copied under that key; it
    // is used only for xhttp, as "mode". For grpc the path is stored twice: net "grpc" with path
    // "svc" gives type=grpc, path=svc and serviceName=svc.
    param(u"type"_s, network);
    param(u"security"_s, field("tls"));
    param(u"encryption"_s, field("scy"));
    for (const char *key : {"sni", "alpn", "fp", "host", "path"})
        param(QString::fromLatin1(key), field(key));
    if (network == u"grpc"_s)
        param(u"serviceName"_s, field("path"));
    else if (network == u"xhttp"_s)
        param(u"mode"_s, field("type"));
    return parts;
}

} // namespace

std::optional<QString> decodeBase64Text(QStringView text)
{
    // Three spare bytes are enough for the padding, which adds at most two. The buffer starts
    // uninitialized, so it must be truncated to the bytes written before it is decoded.
    QByteArray bytes(text.size() + 3, Qt::Uninitialized);
    char *out = bytes.data();
    qsizetype size = 0;
    for (QChar c : text) {
        if (c.isSpace())
            continue;
        if (c == u'-')
            c = u'+';
        else if (c == u'_')
            c = u'/';
        if (c == u'=')
            continue; // padding is restored below
        const bool alphabet = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
                              || c == u'+' || c == u'/';
        if (!alphabet)
            return std::nullopt;
        out[size++] = char(c.unicode());
    }
    // A single digit left over after the groups of four holds 6 bits, less than one byte, so no
    // padding can complete it. Three left over are fine: "YWI" becomes "YWI=" and decodes to "ab".
    if (size == 0 || size % 4 == 1)
        return std::nullopt;
    while (size % 4 != 0)
        out[size++] = '=';
    bytes.truncate(size);
    const auto result = QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    // Stateless makes a sequence cut short at the end count as an error instead of being held for
    // a next call. hasError is meaningful only after decode has run.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString plain = decoder.decode(*result);
    if (decoder.hasError())
        return std::nullopt;
    return plain;
}

std::variant<LinkParts, Fault> LinkParts::read(QStringView text, Reading reading)
{
    const auto scheme = uriScheme(text);
    if (!scheme)
        return Fault::notALink;
    const QString lower = scheme->toLower();
    QStringView rest = text.sliced(scheme->size() + 1);
    if ((lower == u"vmess"_s || lower == u"ss"_s) && rest.startsWith(u"//")) {
        rest = rest.sliced(2);
        QStringView fragment;
        // The fragment is cut off before the search for "@", so a name such as "me@home" does not
        // make a base64 link look like a URI.
        if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) {
            fragment = rest.sliced(hash + 1);
            rest = rest.first(hash);
        }
        // The base64 forms have no "@": it is not in either alphabet.
        if (!rest.contains(u'@'))
            return lower == u"vmess"_s ? fromVmessJson(rest, fragment, reading)
                                       : fromLegacyShadowsocks(rest, fragment, reading);
    }
    // The URI reader gets the whole text again, with scheme and fragment, not the shortened rest.
    return fromUri(text, reading);
}

} // namespace dorvika

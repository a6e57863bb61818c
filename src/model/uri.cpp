/*
 * Splits links into their parts by cutting delimiters off in a fixed order, and decodes percent
 * escapes as a separate step. Parsing leaves the parts undecoded, so an escaped delimiter cannot
 * shift a boundary; callers decode a part after the split. The scheme test, the white-space test
 * and the hex digits are small helpers shared by these functions.
 */
#include "model/uri.h"

#include <QStringDecoder>

#include <algorithm>

namespace dorvika {
namespace {

bool isSchemeStart(QChar c)
{
    // Plain ASCII ranges, because QChar::isLetter would also accept letters of other scripts.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isSchemeChar(QChar c)
{
    return isSchemeStart(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

} // namespace

QString asSentToCore(QStringView text)
{
    // Only a surrogate can be unpaired; text without one reads back as it is.
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); }))
        return text.toString();
    return QString::fromUtf8(text.toUtf8());
}

QString trimLinkSpace(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isLinkSpace(text[begin]))
        ++begin;
    while (end > begin && isLinkSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

std::optional<QString> uriScheme(QStringView text)
{
    const qsizetype colon = text.indexOf(u':');
    // Covers both no colon (-1) and a leading one (0); past it the text has at least one
    // character, so text[0] exists.
    if (colon <= 0 || !isSchemeStart(text[0]))
        return std::nullopt;
    for (qsizetype i = 1; i < colon; ++i) {
        if (!isSchemeChar(text[i]))
            return std::nullopt;
    }
    return text.first(colon).toString();
}

std::optional<Uri> Uri::parse(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || isLinkSpace(c))
            return std::nullopt;
    }

    Uri uri;
    const auto scheme = uriScheme(text);
    if (!scheme)
        return std::nullopt;
    uri.scheme = *scheme;
    QStringView rest = text.sliced(scheme->size() + 1);

    // The fragment goes first, since it may itself hold a "?"; with the query gone too, a "/" or
    // "@" in either cannot be taken for part of the authority.
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) {
        uri.fragment = rest.sliced(hash + 1).toString();
        rest = rest.first(hash);
    }
    if (const qsizetype question = rest.indexOf(u'?'); question >= 0) {
        uri.query = rest.sliced(question + 1).toString();
        rest = rest.first(question);
    }
    // Without "//" there is no authority: whatever is left is the path, and host and port stay
    // unset.
    if (!rest.startsWith(u"//")) {
        uri.path = rest.toString();
        return uri;
    }
    rest = rest.sliced(2);
    const qsizetype slash = rest.indexOf(u'/');
    QStringView authority = slash >= 0 ? rest.first(slash) : rest;
    uri.path = slash >= 0 ? rest.sliced(slash).toString() : QString();

    // Splitting at the last "@" keeps an earlier one in the user info: "a@b@host" gives "a@b" and
    // "host".
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) {
        uri.userInfo = authority.first(at).toString();
        authority = authority.sliced(at + 1);
    }

    QStringView portText;
    bool hasPort = false;
    // A bracketed literal holds colons of its own, so the port is looked for only after the
    // closing bracket.
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        uri.host = authority.sliced(1, close - 1).toString();
        const QStringView after = authority.sliced(close + 1);
        if (!after.isEmpty()) {
            if (after[0] != u':')
                return std::nullopt;
            hasPort = true;
            portText = after.sliced(1);
        }
    } else {
        const qsizetype lastColon = authority.lastIndexOf(u':');
        if (lastColon >= 0) {
            uri.host = authority.first(lastColon).toString();
            hasPort = true;
            portText = authority.sliced(lastColon + 1);
        } else {
            uri.host = authority.toString();
        }
        if (uri.host.contains(u'[') || uri.host.contains(u']'))
            return std::nullopt;
    }

    // "host:" states no port, as RFC 3986 allows.
    if (hasPort && !portText.isEmpty()) {
        // Fifteen digits at most keep the sum below 10^15, so the qint64 cannot overflow; leading
        // zeros count towards the limit.
        if (portText.size() > 15)
            return std::nullopt;
        qint64 port = 0;
        for (QChar c : portText) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            port = port * 10 + (c.unicode() - u'0');
        }
        uri.port = port;
    }
    return uri;
}

std::optional<QString> percentDecode(QStringView text, bool plusAsSpace)
{
    if (!text.contains(u'%') && !(plusAsSpace && text.contains(u'+')))
        return text.toString();
    // '%' and '+' are ASCII, so the escapes can be resolved on the UTF-8 bytes.
    const QByteArray source = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(source.size());
    for (qsizetype i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '%') {
            // Two more bytes must follow the "%": "%41" passes, "%4" at the end does not.
            if (i + 2 >= source.size())
                return std::nullopt;
            const int high = hexValue(QChar::fromLatin1(source[i + 1]));
            const int low = hexValue(QChar::fromLatin1(source[i + 2]));
            if (high < 0 || low < 0)
                return std::nullopt;
            // One escape is one byte, not one character: "%E4%B8%AD" becomes three bytes that
            // together spell "中", so UTF-8 is decoded only once all bytes are gathered.
            bytes.append(char(high * 16 + low));
            i += 2;
        } else {
            bytes.append(plusAsSpace && c == '+' ? ' ' : c);
        }
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The assignment to a QString is what runs the decoder, so hasError has an answer only after
    // it. Being stateless, it does not hold a cut-off sequence back for a later call.
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

} // namespace dorvika

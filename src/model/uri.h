#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace dorvika {

// A URI split into its RFC 3986 parts. Lenient where share links need it: the port is kept as written
// even above 65535 (QUrl refuses those), and the parts stay as written (not decoded).
struct Uri
{
    QString scheme;               // as written
    QString userInfo;             // as written, percent escapes kept
    QString host;                 // without the brackets of an IP literal
    std::optional<qint64> port;   // none when the authority states no port
    QString path;
    std::optional<QString> query; // text after "?", none when there is no "?"
    QString fragment;             // text after "#", empty when none

    // None when the text is not a URI: no scheme, a bad port, an unclosed IP literal,
    // or white space or control characters anywhere.
    static std::optional<Uri> parse(QStringView text);
};

// The scheme the text starts with (letters, digits, "+", "-", "." up to the first ":"), as written;
// none when it starts with none.
std::optional<QString> uriScheme(QStringView text);

// The text as the proxy core receives it: encoded as UTF-8 and read back (an unpaired surrogate
// becomes "?"). A link is parsed in this form wherever it names a server, so that the probe and the
// core's configuration always name the same host and port.
QString asSentToCore(QStringView text);

// Percent-decodes text as UTF-8. None for a malformed escape or bytes that are not valid UTF-8.
// With plusAsSpace a "+" becomes a space (form encoding); otherwise it stays a "+".
std::optional<QString> percentDecode(QStringView text, bool plusAsSpace = false);

// True for the characters that separate pasted share links and are trimmed from them:
// every Unicode white-space character, and U+FEFF. Inline: pasted text is read a character at a time.
inline bool isLinkSpace(QChar c)
{
    return c.isSpace() || c == QChar(0xFEFF);
}

// The text without link white space at either end.
QString trimLinkSpace(QStringView text);

} // namespace dorvika

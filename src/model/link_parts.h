#pragma once

#include <QHash>
#include <QString>
#include <QStringView>
#include <optional>
#include <variant>

namespace dorvika {

// A share link read into what every protocol's link carries, whichever form it is written in: the
// URI form, the base64 JSON form of VMess, or the all-base64 form of Shadowsocks.
struct LinkParts
{
    enum class Fault {
        notALink, // no scheme
        malformed, // not a URI, or base64 or JSON that does not decode
        badPort,   // a port that is not a number
    };

    QString scheme;                 // in lower case
    QString user;                   // the user part percent-decoded (as written when it does not decode); for
                                    // the base64 forms the decoded id or "method:password"
    QString host;                   // without the brackets of an IP literal
    std::optional<qint64> port;     // as written, even above 65535; none when not stated
    QHash<QString, QString> params; // the query, form-decoded, the last repeat counting; for VMess JSON
                                    // its fields under the names the URI form uses
    QString name;                   // the fragment percent-decoded (as written when it does not decode), or
                                    // VMess "ps"; empty when there is none

    // What a reading fills in. The query and the user part never make a link fail to read, so a
    // reading of the server and the name alone accepts and refuses exactly the same links.
    enum class Reading {
        everything,
        serverAndName, // scheme, host, port and name; user and params left empty
    };

    // `text` is the link as the core receives it (asSentToCore), trimmed.
    static std::variant<LinkParts, Fault> read(QStringView text, Reading reading = Reading::everything);
};

// Base64 in the standard or URL-safe alphabet, padded or not, white space ignored, decoded as strict
// UTF-8. None for anything else.
std::optional<QString> decodeBase64Text(QStringView text);

} // namespace dorvika

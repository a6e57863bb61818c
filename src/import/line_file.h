#pragma once

#include <QImage>
#include <QString>
#include <variant>

namespace dorvika {

// The share links a file or a picture brings, one a line, ready for importing; or why there are none.
struct LinksFound
{
    QString links;
};
struct NoLinks
{
    QString message;
};
using LinksOrWhy = std::variant<LinksFound, NoLinks>;

// A text file of links or a subscription body (base64 or Shadowsocks' JSON), or a picture with a
// QR code of a link. A file larger than any of these could be is refused unread.
LinksOrWhy linksInFile(const QString &path);
// A picture, e.g. pasted from the clipboard.
LinksOrWhy linksInPicture(const QImage &picture);

} // namespace dorvika

/*
 * Turns a text file or a picture into share links, or into a message saying why there are none.
 * linksInFile checks that the file opens and is not too large, then lets the content choose the
 * way: a readable picture goes through linksInPicture and the QR decoder, the rest is taken as
 * UTF-8 text. Both ways end in linksInText, so a QR code may hold whatever a text file may.
 */
#include "import/line_file.h"

#include "core/http_exchange.h"
#include "core/subscriptions.h"
#include "import/qr_code.h"
#include "platform/file_error.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace dorvika {

namespace {

constexpr qint64 kLargestFile = 32 * 1024 * 1024;

LinksOrWhy linksInText(const QString &text)
{
    QStringList links;
    for (const Line &line : decodeSubscription(text))
        links.append(line.link);
    if (links.isEmpty())
        return NoLinks{u"文件里没有线路链接"_s};
    return LinksFound{links.join(u'\n')};
}

} // namespace

LinksOrWhy linksInPicture(const QImage &picture)
{
    const auto text = qr::decode(picture);
    if (!text)
        return NoLinks{u"图片里没有找到二维码"_s};
    LinksOrWhy found = linksInText(*text);
    // The message from linksInText speaks of a file, so it is replaced by one about the picture.
    if (std::holds_alternative<NoLinks>(found))
        return NoLinks{u"图片里的二维码不是线路链接"_s};
    return found;
}

LinksOrWhy linksInFile(const QString &path)
{
    QFile file(path);
    const auto cannotOpen = [](int code, const QString &systemText) {
        return NoLinks{u"打不开这个文件："_s
                       + platform::fileErrorReason(code, code != 0 ? platform::systemWords(code) : systemText,
                                                   u"读不出来"_s)};
    };
    if (QFileInfo(path).isDir())
        return cannotOpen(EISDIR, {});
    // Cleared so that an older error is not blamed; if it is still 0 after a failed open,
    // cannotOpen uses Qt's own text.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        return cannotOpen(errno, file.errorString());
    if (file.size() > kLargestFile)
        return NoLinks{u"文件太大（超过 %1 MB），不像线路文件"_s.arg(kLargestFile / (1024 * 1024))};
    const QByteArray bytes = file.read(kLargestFile + 1);

    // A picture is known by its content, whatever the file is called.
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    if (reader.canRead())
        return linksInPicture(reader.read());
    const auto text = decodeUtf8(bytes);
    if (!text)
        return NoLinks{u"文件里没有线路链接"_s};
    return linksInText(*text);
}

} // namespace dorvika

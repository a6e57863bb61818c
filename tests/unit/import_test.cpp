// Lines from files and pictures. QR codes drawn by the program read back to the same text; codes
// drawn by another encoder (the qrencode tool) are read as a user's screenshot would bring them.
#include "import/line_file.h"
#include "import/qr_code.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTransform>

#include <gtest/gtest.h>

using namespace dorvika;
using namespace Qt::StringLiterals;

namespace {

// Draws, photographs and reads back QR codes through qr::encode and qr::decode, then hands whole
// files to linksInFile and compares the links or the refusal message. kLink is the common thread:
// both encoders draw it, and the file cases expect it back character for character. inAScreenshot
// turns a clean code into a harder picture. The qrencode tool has to be on the PATH, because two
// of the three tests draw with it and fail without it.
const QString kLink = u"vless://0b8e6f5c-7d1e-4c36-9a5a-7c2f1e3d4b00@node1.example.com:443?type=ws&security=tls"
                      u"&path=%2Fray#%E4%B8%9C%E4%BA%AC%2001"_s;

// The picture qrencode draws for text.
QImage drawnByQrencode(const QString &text, const QTemporaryDir &dir)
{
    const QString file = dir.filePath(u"code.png"_s);
    QProcess tool;
    // The arguments go over as a list with no shell between, so the & and # in a link need no
    // quoting.
    tool.start(u"qrencode"_s, {u"-s"_s, u"5"_s, u"-o"_s, file, text});
    // waitForFinished also returns false when the tool never started, so a missing qrencode ends
    // in the same null image as a failed run. Callers check isNull() before they use the picture.
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
        return {};
    return QImage(file);
}

// The code placed small and turned a little inside a larger busy picture, as a screenshot of a chat.
QImage inAScreenshot(const QImage &code)
{
    QImage screen(900, 700, QImage::Format_RGB32);
    screen.fill(QColor(0x2b, 0x2f, 0x3a));
    QPainter painter(&screen);
    painter.setPen(Qt::white);
    for (int y = 20; y < 700; y += 40)
        painter.drawText(20, y, u"一段聊天文字 some chat text 1234567890"_s);
    // Moving the origin first makes the turn pivot on the code's top left corner at (480, 200).
    // Turned by 7 degrees, the 300 pixel square spans about x 443 to 778 and y 200 to 534, so no
    // corner leaves the 900 by 700 screen. Drawn after the chat text, it covers what lies beneath
    // it.
    painter.translate(480, 200);
    painter.rotate(7);
    painter.drawImage(QRect(0, 0, 300, 300), code);
    return screen;
}

} // namespace

TEST(QrCode, WhatTheProgramDrawsReadsBackToTheSameText)
{
    for (const QString &text : {kLink, u"ss://YWVzLTI1Ni1nY206cHc@[2001:db8::1]:8388#大阪 节点"_s, u"x"_s}) {
        SCOPED_TRACE(text.toStdString());
        const QImage code = qr::encode(text);
        ASSERT_FALSE(code.isNull());
        EXPECT_EQ(code.width(), code.height());
        EXPECT_EQ(qr::decode(code), text);
        EXPECT_EQ(qr::decode(inAScreenshot(code)), text);
    }
    // Even the largest QR code holds at most 7089 characters, and those only as digits, so 8000
    // letters must give a null image.
    EXPECT_TRUE(qr::encode(QString(8000, u'a')).isNull()) << "longer than a code holds";
}

TEST(QrCode, ReadsCodesOfAnotherEncoderAndSaysWhenThereIsNone)
{
    if (QStandardPaths::findExecutable(u"qrencode"_s).isEmpty())
        GTEST_FAIL() << "qrencode is missing: scripts/setup installs it";
    QTemporaryDir dir;
    const QImage code = drawnByQrencode(kLink, dir);
    ASSERT_FALSE(code.isNull());
    EXPECT_EQ(qr::decode(code), kLink);
    EXPECT_EQ(qr::decode(inAScreenshot(code)), kLink);

    QImage blank(400, 300, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(qr::decode(blank), std::nullopt);
    // The chat text and a tilted white square are still there, so this shows that a busy picture
    // alone yields no false find.
    EXPECT_EQ(qr::decode(inAScreenshot(blank)), std::nullopt);
    EXPECT_EQ(qr::decode(QImage()), std::nullopt);
}

TEST(LinesInFile, TextSubscriptionBodiesAndPicturesOfCodes)
{
    QTemporaryDir dir;
    // Returns the full path. The QFile closes as the lambda ends, so the bytes are on disk before
    // linksInFile opens the path. EXPECT is used because ASSERT cannot stand in a function that
    // returns a value.
    const auto write = [&dir](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QByteArray two = "我的线路：\n" + kLink.toUtf8() + "\ntrojan://pw@b.example:443#B\n";
    // The heading, the blank line and the last line break of the file are gone: links come back
    // joined by a single line break.
    const QString twoLinks = kLink + u"\ntrojan://pw@b.example:443#B"_s;
    QImage code = drawnByQrencode(kLink, dir);
    ASSERT_FALSE(code.isNull()) << "qrencode is missing: scripts/setup installs it";
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        inAScreenshot(code).save(&buffer, "JPG", 90);
    }
    QImage noCode(300, 300, QImage::Format_RGB32);
    noCode.fill(Qt::white);
    QByteArray blankPng;
    {
        QBuffer buffer(&blankPng);
        buffer.open(QIODevice::WriteOnly);
        noCode.save(&buffer, "PNG");
    }
    QByteArray notALinkPng;
    {
        QBuffer buffer(&notALinkPng);
        buffer.open(QIODevice::WriteOnly);
        qr::encode(u"https://example.com/hello"_s).save(&buffer, "PNG");
    }
    // One megabyte over the 32 MB limit that the expected message names.
    QFile large(dir.filePath(u"large.txt"_s));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly) && large.resize(33 * 1024 * 1024)); // sparse: no disk used
    large.close();

    struct Case
    {
        const char *what;
        QString path;
        LinksOrWhy expected;
    };
    // The write calls run while this list is built, so the files exist before the loop starts. The
    // JPEG named shot.txt must be recognised by its content. The junk bytes need their explicit
    // length of 12, since they begin with a NUL that would otherwise end the array at once.
    const std::vector<Case> cases{
        {"links among prose", write(u"links.txt"_s, two), LinksFound{twoLinks}},
        {"a base64 subscription body", write(u"sub"_s, two.toBase64()), LinksFound{twoLinks}},
        {"a Shadowsocks server list",
         write(u"servers.json"_s, R"({"servers":[{"server":"c.example","server_port":8388,"method":"aes-256-gcm","password":"pw"}]})"),
         LinksFound{u"ss://YWVzLTI1Ni1nY206cHc@c.example:8388"_s}},
        {"a screenshot of a code, named as text", write(u"shot.txt"_s, jpeg), LinksFound{kLink}},
        {"a picture without a code", write(u"blank.png"_s, blankPng), NoLinks{u"图片里没有找到二维码"_s}},
        {"a code of something else", write(u"other.png"_s, notALinkPng), NoLinks{u"图片里的二维码不是线路链接"_s}},
        {"an empty file", write(u"empty.txt"_s, {}), NoLinks{u"文件里没有线路链接"_s}},
        {"bytes that are no text", write(u"junk.bin"_s, QByteArray("\x00\xff\xfe\x01vless://", 12)),
         NoLinks{u"文件里没有线路链接"_s}},
        {"a folder", dir.path(), NoLinks{u"打不开这个文件：那里是一个文件夹（Is a directory）"_s}},
        {"a file that is not there", dir.filePath(u"gone.txt"_s),
         NoLinks{u"打不开这个文件：找不到这个文件（No such file or directory）"_s}},
        {"a file too large to be lines", large.fileName(), NoLinks{u"文件太大（超过 32 MB），不像线路文件"_s}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        const LinksOrWhy found = linksInFile(each.path);
        if (const auto *expected = std::get_if<LinksFound>(&each.expected)) {
            // The message after << is evaluated only when the check fails. That is when found
            // holds the other alternative, so std::get does not throw.
            ASSERT_TRUE(std::holds_alternative<LinksFound>(found)) << std::get<NoLinks>(found).message.toStdString();
            EXPECT_EQ(std::get<LinksFound>(found).links, expected->links);
        } else {
            ASSERT_TRUE(std::holds_alternative<NoLinks>(found)) << std::get<LinksFound>(found).links.toStdString();
            EXPECT_EQ(std::get<NoLinks>(found).message, std::get<NoLinks>(each.expected).message);
        }
    }
}

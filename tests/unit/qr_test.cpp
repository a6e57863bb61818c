// QR codes drawn by the program read back to the same text; codes drawn by another encoder (the
// qrencode tool) are read as a user's screenshot or photo would bring them.
#include "qr/qr_code.h"

#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTransform>

#include <gtest/gtest.h>

using namespace dorvika;
using namespace Qt::StringLiterals;

namespace {

const QString kLink = u"vless://0b8e6f5c-7d1e-4c36-9a5a-7c2f1e3d4b00@node1.example.com:443?type=ws&security=tls"
                      u"&path=%2Fray#%E4%B8%9C%E4%BA%AC%2001"_s;

// The picture qrencode draws for text.
QImage drawnByQrencode(const QString &text, const QTemporaryDir &dir)
{
    const QString file = dir.filePath(u"code.png"_s);
    QProcess tool;
    tool.start(u"qrencode"_s, {u"-s"_s, u"5"_s, u"-o"_s, file, text});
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
    EXPECT_EQ(qr::decode(inAScreenshot(blank)), std::nullopt);
    EXPECT_EQ(qr::decode(QImage()), std::nullopt);
}

// The one checked, atomic write every file of the program goes through, on a small disk of its own.
#include "platform/saved_file.h"
#include "small_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>

using namespace dorvika::platform;
using namespace Qt::StringLiterals;

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

TEST(SavedFile, WritesTheBytesWithThePermissionsAsked)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"settings.json"_s);
    ASSERT_FALSE(writeFileAtomically(path, "first"));
    ASSERT_FALSE(writeFileAtomically(path, "second", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    EXPECT_EQ(contents(path), "second");
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup),
              QFile::ReadGroup);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"settings.json"_s});
}

TEST(SavedFile, OnAFullDiskTheOldFileStaysByteForByteAndTheReasonIsSaid)
{
    SmallDisk disk;
    if (!disk.available())
        GTEST_SKIP() << "a small disk needs root";
    const QString path = disk.filePath(u"settings.json"_s);
    ASSERT_FALSE(writeFileAtomically(path, "{\"kept\": true}\n"));
    disk.fill();

    const auto failure = writeFileAtomically(path, QByteArray(64 * 1024, 'n'));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, ENOSPC);
    EXPECT_EQ(failure->file, path);
    EXPECT_EQ(failure->notSavedMessage(), u"没有保存：磁盘满了（No space left on device）"_s);
    EXPECT_EQ(contents(path), "{\"kept\": true}\n");
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{u".filler"_s, u"settings.json"_s}));

    disk.release();
    EXPECT_FALSE(writeFileAtomically(path, "after"));
    EXPECT_EQ(contents(path), "after");
}

TEST(SavedFile, AFolderInThePlaceOfTheFileIsAFailureThatSaysSo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"core.pid"_s);
    ASSERT_TRUE(QDir().mkdir(path));
    const auto failure = writeFileAtomically(path, "1");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, EISDIR);
    EXPECT_TRUE(failure->reason().startsWith(u"那里是一个文件夹"_s)) << failure->reason().toStdString();
    EXPECT_TRUE(QFileInfo(path).isDir());
}

} // namespace

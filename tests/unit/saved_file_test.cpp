// The one checked, atomic write every file of the program goes through, on a small disk of its own.
#include "platform/file_error.h"
#include "platform/saved_file.h"
#include "small_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace dorvika::platform;
using namespace Qt::StringLiterals;

namespace {

// Gives a marker instead of an empty array when the file cannot be opened, so a missing file is
// not mistaken for an empty one.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

TEST(SavedFile, WritesTheBytesWithThePermissionsAsked)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"settings.json"_s);
    // The result is an optional failure: empty, and so false, means the write succeeded.
    ASSERT_FALSE(writeFileAtomically(path, "first"));
    ASSERT_FALSE(writeFileAtomically(path, "second", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    EXPECT_EQ(contents(path), "second");
    // The mask leaves out the owner's bits. Of the three bits kept only group read may remain, so
    // a stray world read or group write fails here.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup),
              QFile::ReadGroup);
    // Hidden files are listed too, so a temporary file left behind by either write would show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"settings.json"_s});
}

TEST(SavedFile, OnAFullDiskTheOldFileStaysByteForByteAndTheReasonIsSaid)
{
    SmallDisk disk;
    if (!disk.available())
        GTEST_SKIP() << "a small disk needs root";
    const QString path = disk.filePath(u"settings.json"_s);
    // The old content must be in place before the disk is filled, since the failing write below
    // has to leave exactly these bytes.
    ASSERT_FALSE(writeFileAtomically(path, "{\"kept\": true}\n"));
    disk.fill();

    const auto failure = writeFileAtomically(path, QByteArray(64 * 1024, 'n'));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, ENOSPC);
    EXPECT_EQ(failure->file, path);
    EXPECT_EQ(failure->notSavedMessage(), u"没有保存：磁盘满了（No space left on device）"_s);
    EXPECT_EQ(contents(path), "{\"kept\": true}\n");
    // Only the filler and the old file remain: the failed write must clear away whatever it had
    // begun.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{u".filler"_s, u"settings.json"_s}));

    // With space free again the same path takes a new write, so the earlier failure leaves nothing
    // that blocks it.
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
    // The folder must survive the attempt rather than be replaced by the file.
    EXPECT_TRUE(QFileInfo(path).isDir());
}

// Every message that carries a system error says the common causes in Chinese first.
TEST(FileErrorReason, SaysTheCommonCausesInChineseAndTheSystemsWordsAfter)
{
    struct Case
    {
        int code;
        const char16_t *reason;
    };
    // EMFILE stands for codes without a wording of their own: the caller's sentence is used
    // instead, with the system's words still in brackets.
    const Case cases[] = {
        {EACCES, u"没有权限（Permission denied）"},
        {EPERM, u"没有权限（Operation not permitted）"},
        {ENOSPC, u"磁盘满了（No space left on device）"},
        {EROFS, u"磁盘是只读的（Read-only file system）"},
        {EISDIR, u"那里是一个文件夹（Is a directory）"},
        {ENOENT, u"找不到这个文件（No such file or directory）"},
        {EMFILE, u"读不出 lines.json（Too many open files）"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(fileErrorReason(c.code, systemWords(c.code), u"读不出 lines.json"_s), QString::fromUtf16(c.reason));
    }
    // Without an error number (as on Windows) or the system's words.
    EXPECT_EQ(fileErrorReason(0, u"Access is denied."_s, u"写不进 a"_s), u"写不进 a（Access is denied.）"_s);
    // Without the system's words the brackets are left out altogether, rather than shown empty.
    EXPECT_EQ(fileErrorReason(ENOSPC, {}, u"写不进 a"_s), u"磁盘满了"_s);
}

// ---- reading a small file safely ----

// Runs `read` on a thread of its own and waits for it at most five seconds; a read that would
// have hung on a FIFO is let go by opening the FIFO's other end, so that the test fails instead.
template<typename Read>
auto boundedRead(const QString &fifo, Read read)
{
    // A separate thread is needed because opening a FIFO for reading can block until a writer
    // appears, which would hang the whole test run.
    auto result = std::async(std::launch::async, read);
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the read did not end within five seconds";
        // O_NONBLOCK keeps this open from blocking in its turn: with no reader waiting it fails at
        // once. When it succeeds, the reader's open returns, and the close below then gives it end
        // of file.
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    // get() waits for the thread to end, so the FIFO has to be released before this point.
    return result.get();
}

TEST(SmallFile, OnlyARegularFileOfAtMostTheLimitIsRead)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(u"fifo"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString big = dir.filePath(u"big"_s);
    QFile bigFile(big);
    ASSERT_TRUE(bigFile.open(QIODevice::WriteOnly));
    // Resizing sets the length to 2 MiB, twice the limit used in the table, without writing the
    // content by hand.
    ASSERT_TRUE(bigFile.resize(2 * 1024 * 1024));
    bigFile.close();
    const QString small = dir.filePath(u"small"_s);
    ASSERT_FALSE(writeFileAtomically(small, "{}"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"folder"_s));
    ASSERT_TRUE(QFile::link(fifo, dir.filePath(u"link to fifo"_s)));

    using Kind = SmallFile::Kind;
    // A regular file over the limit keeps its kind but has no bytes, so kind alone does not say
    // that the content was read. The link to the FIFO is judged by what it points to.
    const struct
    {
        QString name;
        Kind kind;
        std::optional<QByteArray> bytes;
    } table[] = {
        {u"fifo"_s, Kind::other, std::nullopt},
        {u"link to fifo"_s, Kind::other, std::nullopt},
        {u"big"_s, Kind::regular, std::nullopt},
        {u"folder"_s, Kind::folder, std::nullopt},
        {u"small"_s, Kind::regular, QByteArray("{}")},
        {u"missing"_s, Kind::missing, std::nullopt},
    };
    for (const auto &row : table) {
        const SmallFile found = boundedRead(fifo, [&] { return readSmallFile(dir.filePath(row.name), 1024 * 1024); });
        EXPECT_EQ(found.kind, row.kind) << row.name.toStdString();
        EXPECT_EQ(found.bytes, row.bytes) << row.name.toStdString();
    }
    EXPECT_EQ(readSmallFile(big, 1024 * 1024).problem, u"larger than 1048576 bytes"_s);
    // The limit is inclusive: a file of exactly 2 MiB is read when 2 MiB are allowed.
    EXPECT_TRUE(readSmallFile(big, 2 * 1024 * 1024).bytes);
}

// ---- copying an unusable file aside ----

TEST(CopyAside, TheCopyHoldsTheOriginalBytesAndIsMadeOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"settings.json"_s);
    QByteArray original(2 * 1024 * 1024 + 7, '\0');
    // The pattern repeats every 251 bytes, which does not divide a power-of-two block size, so a
    // lost or swapped block changes the content. The odd 7 bytes at the end check the last partial
    // block.
    for (qsizetype i = 0; i < original.size(); ++i)
        original[i] = char(i * 7 % 251);
    ASSERT_FALSE(writeFileAtomically(path, original));

    WriteFailure failure;
    const std::optional<QString> copy = copyAside(path, &failure);
    ASSERT_TRUE(copy) << failure.reason().toStdString();
    EXPECT_TRUE(QFileInfo(*copy).fileName().startsWith(u"settings.json.unreadable-"_s)) << copy->toStdString();
    EXPECT_EQ(contents(*copy), original);
    EXPECT_EQ(contents(path), original);
    // The original was written without asking for permissions; the copy must give group and others
    // no read access.
    EXPECT_EQ(QFileInfo(*copy).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    EXPECT_EQ(copyAside(path), copy) << "the same content is kept once";

    ASSERT_FALSE(writeFileAtomically(path, "other"));
    const std::optional<QString> second = copyAside(path);
    ASSERT_TRUE(second);
    // Changed content gets a name of its own, so the first copy is not overwritten.
    EXPECT_NE(*second, *copy);
    EXPECT_EQ(contents(*second), "other");
    EXPECT_EQ(contents(*copy), original);
}

TEST(CopyAside, OnAFullDiskNoCopyIsLeftAndTheReasonIsSaid)
{
    SmallDisk disk;
    if (!disk.available())
        GTEST_SKIP() << "a small disk needs root";
    const QString path = disk.filePath(u"settings.json"_s);
    // The original goes in before the disk is filled, so it is the copy, not this write, that runs
    // out of space.
    ASSERT_FALSE(writeFileAtomically(path, QByteArray(64 * 1024, 'x')));
    disk.fill();
    WriteFailure failure;
    EXPECT_FALSE(copyAside(path, &failure));
    EXPECT_EQ(failure.code, ENOSPC);
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{u".filler"_s, u"settings.json"_s}));
    EXPECT_EQ(contents(path), QByteArray(64 * 1024, 'x'));
}

TEST(CopyAside, WhatIsNoFileIsNotCopied)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"settings.json"_s));
    // The failure argument may be left out, as here, when only the result matters.
    EXPECT_FALSE(copyAside(dir.filePath(u"settings.json"_s)));
    EXPECT_FALSE(copyAside(dir.filePath(u"missing"_s)));
}

} // namespace

// lines.json on disk: the token protected at rest, and a file that exists but cannot be read.
#include "core/lines_file.h"
#include "platform/token_protection.h"
#include "small_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace dorvika;
using namespace Qt::StringLiterals;

namespace {

// Missing members give an empty string here, not an error, so a text without an account compares
// unequal to any real token.
QString storedToken(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8())["account"]["auth"].toString();
}

TEST(StoredBook, TokenIsProtectedAtRestAndReadBack)
{
    const LineBook book = LineBook::empty()._member(Account{u"me@example.com"_s, u"secret-token"_s});
    const QString text = encodeStoredBook(book);
    EXPECT_FALSE(text.contains(u"secret-token"_s));
    EXPECT_EQ(platform::unprotectToken(storedToken(text)), u"secret-token"_s);
    // Protection exists only in the stored text: the decoded book holds the plain token again and
    // equals the one encoded.
    EXPECT_EQ(decodeStoredBook(text), book);
}

// Decoding takes an unprotected token as it is, and encoding protects whatever token the book
// holds. A file with a clear token therefore becomes a protected one at its next save.
TEST(StoredBook, TokenInTheClearIsReadAndWrittenBackProtected)
{
    const QString clear =
        uR"({"account":{"email":"me@example.com","auth":"plain-token"},"lines":[{"link":"vless://u@h:1"}]})"_s;
    const LineBook book = decodeStoredBook(clear);
    ASSERT_TRUE(book.account);
    EXPECT_EQ(book.account->auth, u"plain-token"_s);
    const QString saved = encodeStoredBook(book);
    EXPECT_FALSE(saved.contains(u"plain-token"_s));
    EXPECT_EQ(decodeStoredBook(saved).account->auth, u"plain-token"_s);
}

TEST(LinesFile, NoFileIsTheEmptyBookAndAWrittenFileReadsBack)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"data"_s);
    // The folder data does not exist yet, so a missing folder counts as no book and not as an
    // error. The write below has to create it.
    EXPECT_EQ(LineBook::decode(readLinesFile(folder)), LineBook::empty());
    ASSERT_TRUE(writeLinesFile(folder, u"{\"onboarded\":true}"_s));
    EXPECT_EQ(readLinesFile(folder), u"{\"onboarded\":true}"_s);
}

TEST(LinesFile, AFileThatCannotBeReadIsAnErrorNamingFileAndReason)
{
    struct Case
    {
        const char *name;
        void (*make)(const QString &path);
        // The expected reason is an explanation in Chinese followed by the system's own message in
        // brackets.
        const char16_t *reason;
    };
    // In both cases the path is taken by something that cannot be read as a file. The dangling
    // link matters most: opening it reports "No such file", yet it must not pass for an absent
    // file, which reads as the empty book.
    const Case cases[] = {
        {"folder in its place", [](const QString &path) { QDir().mkpath(path); }, u"那里是一个文件夹（Is a directory）"},
        {"link to nowhere", [](const QString &path) { QFile::link(path + u".gone"_s, path); },
         u"找不到这个文件（No such file or directory）"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = linesFilePath(dir.path());
        c.make(path);
        try {
            readLinesFile(dir.path());
            ADD_FAILURE() << "read without an error";
        } catch (const UnreadableBook &error) {
            EXPECT_EQ(error.file(), path);
            EXPECT_EQ(error.reason(), QString::fromUtf16(c.reason));
        }
    }
}

} // namespace

namespace {

// On Unix, QFile::permissions also reports what the current user may do, in separate ReadUser,
// WriteUser and ExeUser bits. They are masked out so that results compare equal to plain owner,
// group and other bits.
QFile::Permissions permissionsOf(const QString &path)
{
    return QFile::permissions(path) & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                       | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                                       | QFile::ExeOther);
}

// A file that cannot be opened looks the same as an empty one, so compare against non-empty
// content where the difference matters.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT leaves only this function, not the calling test. The file is closed when put
// returns, so the content is complete for whoever reads next.
void put(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

} // namespace

TEST(LinesFile, TheFileAndAFolderItMakesAreTheOwnersAlone)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"data"_s);
    ASSERT_TRUE(writeLinesFile(folder, u"{}"_s));
    // A folder needs the execute bit before its owner can enter it, hence 0700 here and 0600 for
    // the file.
    EXPECT_EQ(permissionsOf(folder), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(permissionsOf(linesFilePath(folder)), QFile::ReadOwner | QFile::WriteOwner);

    // A file an earlier version left readable by all is rewritten for its owner alone; a folder the
    // user chose keeps its permissions.
    put(linesFilePath(dir.path()), "{}");
    ASSERT_TRUE(QFile::setPermissions(linesFilePath(dir.path()), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    const QFile::Permissions chosen = permissionsOf(dir.path());
    ASSERT_TRUE(writeLinesFile(dir.path(), u"{\"onboarded\":true}"_s));
    EXPECT_EQ(permissionsOf(linesFilePath(dir.path())), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(permissionsOf(dir.path()), chosen);
}

TEST(LinesFile, TextThatIsNoBookIsCopiedAsideBeforeTheFirstWriteOverIt)
{
    // Each text is spoiled in its own way. The NUL goes in at index 10, right after the ten
    // characters {"lines":[, and the 2000 brackets are properly matched, so only their depth is at
    // fault.
    const struct
    {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"a stray NUL", QByteArray(R"({"lines":[{"link":"vless://a@h:1"}]})").insert(10, '\0')},
        {"trailing bytes", R"({"lines":[{"link":"vless://a@h:1"}]}})"},
        {"a top-level array", R"([{"link":"vless://a@h:1"}])"},
        {"nesting past the parser's limit", QByteArray(2000, '[') + QByteArray(2000, ']')},
        {"half a file", R"({"lines":[{"link":"vless://a@h:1"},{"li)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = linesFilePath(dir.path());
        put(path, c.content);
        // Reading treats such a text as the empty book and leaves the file alone. The danger is
        // the next write, which would replace the user's lines with that empty book, so the copy
        // is made then.
        EXPECT_EQ(decodeStoredBook(readLinesFile(dir.path())), LineBook::empty());

        ASSERT_TRUE(writeLinesFile(dir.path(), u"{\"onboarded\":true}"_s));
        const QStringList copies = QDir(dir.path()).entryList({u"lines.json.unreadable-*"_s}, QDir::Files);
        // The copy lies beside the original, holds the same bytes and is readable by the owner
        // alone, since a damaged book can still contain a token.
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(contentOf(dir.filePath(copies[0])), c.content);
        EXPECT_EQ(permissionsOf(dir.filePath(copies[0])), QFile::ReadOwner | QFile::WriteOwner);
        EXPECT_EQ(contentOf(path), "{\"onboarded\":true}");

        // Later writes over a book copy nothing more.
        ASSERT_TRUE(writeLinesFile(dir.path(), u"{}"_s));
        EXPECT_EQ(QDir(dir.path()).entryList({u"lines.json.unreadable-*"_s}, QDir::Files), copies);
    }
}

TEST(LinesFile, EveryUnreadableTextIsKeptOnceAndNoCopyIsOverwritten)
{
    QTemporaryDir dir;
    const QString path = linesFilePath(dir.path());
    put(path, "first junk");
    const auto first = setAsideUnreadableBook(dir.path());
    ASSERT_TRUE(first);
    EXPECT_EQ(setAsideUnreadableBook(dir.path()), first); // the same text again: the same copy

    put(path, "second junk"); // within the same second, so the copy's name is taken
    const auto second = setAsideUnreadableBook(dir.path());
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(contentOf(*first), "first junk");
    EXPECT_EQ(contentOf(*second), "second junk");

    // A text that reads as a book needs no copy, whitespace around it included, and an empty file
    // holds nothing worth keeping.
    for (const QByteArray &book : {QByteArray("{}"), QByteArray(" {\"lines\":[]} \n"), QByteArray()}) {
        put(path, book);
        EXPECT_FALSE(setAsideUnreadableBook(dir.path())) << book.toStdString();
    }
}

TEST(LinesFile, AFailedWriteSaysWhy)
{
    QTemporaryDir dir;
    // With a plain file in the middle of the path the folder cannot be created, not even by root,
    // whom a permission check would let through.
    put(dir.filePath(u"file"_s), "x");
    dorvika::platform::WriteFailure failure;
    EXPECT_FALSE(writeLinesFile(dir.filePath(u"file/data"_s), u"{}"_s, &failure));
    // The failure names the file that was to be written, although it was the folder above it that
    // could not be made.
    EXPECT_EQ(failure.file, dir.filePath(u"file/data/lines.json"_s));
}

// The key that protects the sign-in token lives in the configuration folder.
class TokenKey : public ::testing::Test
{
protected:
    // Members are initialised in the order of declaration, so config has to stay above keyFile,
    // which asks it for a path.
    QTemporaryDir config;
    QString keyFile = config.filePath(u"Dorvika/token.key"_s);
    const LineBook signedIn = LineBook::empty()._member(Account{u"me@example.com"_s, u"secret-token"_s});

    // The key is looked up below XDG_CONFIG_HOME. GoogleTest builds a new fixture for each test,
    // so each gets an empty folder and the user's own key is left alone.
    void SetUp() override { qputenv("XDG_CONFIG_HOME", config.path().toUtf8()); }
    void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }
};

TEST_F(TokenKey, AnUnusableKeyFileIsReplacedAndTheNextRunReadsTheToken)
{
    const struct
    {
        const char *name;
        void (*spoil)(const QString &keyFile);
    } cases[] = {
        {"too short", [](const QString &keyFile) { put(keyFile, "short"); }},
        {"too long", [](const QString &keyFile) { put(keyFile, QByteArray(33, 'k')); }},
        {"empty", [](const QString &keyFile) { put(keyFile, {}); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the good key that the case before left behind, so the spoiled file is all that
        // the encoding finds.
        QDir(config.filePath(u"Dorvika"_s)).removeRecursively();
        QDir().mkpath(config.filePath(u"Dorvika"_s));
        c.spoil(keyFile);
        // Encoding needs a key to protect the token, so this call is what replaces the spoiled
        // file with a new key of 32 bytes.
        const QString text = encodeStoredBook(signedIn);
        EXPECT_FALSE(text.contains(u"secret-token"_s));
        EXPECT_EQ(QFileInfo(keyFile).size(), 32);
        EXPECT_EQ(permissionsOf(keyFile), QFile::ReadOwner | QFile::WriteOwner);
        // What the next run does: read the key from the file and open the token.
        bool lost = false;
        EXPECT_EQ(decodeStoredBook(text, &lost), signedIn);
        EXPECT_FALSE(lost);
    }
}

TEST_F(TokenKey, ATokenThatCannotBeOpenedCountsAsNoSignIn)
{
    const QString text = encodeStoredBook(signedIn);
    // The length is right, so this key is accepted and kept; it is the token that does not open
    // with it.
    put(keyFile, QByteArray(32, 'n')); // another key now
    bool lost = false;
    const LineBook book = decodeStoredBook(text, &lost);
    EXPECT_FALSE(book.account);
    // The flag tells a sign-in that could not be opened from a book that never had one.
    EXPECT_TRUE(lost);

    // A token stored in the clear is still read as it is.
    lost = false;
    const QString clear = uR"({"account":{"email":"me@example.com","auth":"plain-token"}})"_s;
    EXPECT_EQ(decodeStoredBook(clear, &lost).account->auth, u"plain-token"_s);
    EXPECT_FALSE(lost);
}

TEST(TokenKeyOnAFullDisk, TheUnusableKeyStaysByteForByteAndNoTokenIsProtected)
{
    SmallDisk disk;
    if (!disk.available())
        GTEST_SKIP() << "a small disk needs root";
    // The configuration folder has to be on the small disk here, so the test does without the
    // fixture and sets and restores the variable itself.
    const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", disk.path().toUtf8());
    const QString folder = disk.filePath(u"Dorvika"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString keyFile = disk.filePath(u"Dorvika/token.key"_s);
    put(keyFile, "short");
    // The folder and the short key are in place before the disk is full, so the only step left to
    // fail is writing the new key.
    disk.fill();

    EXPECT_FALSE(platform::protectToken(u"secret-token"_s)); // the failure: no protected form
    const QString text = encodeStoredBook(LineBook::empty()._member(Account{u"me@example.com"_s, u"secret-token"_s}));
    EXPECT_FALSE(text.contains(u"secret-token"_s));
    // The whole account is left out. A token protected with a key that was never stored could not
    // be opened by the next run, and in the clear it must not be written.
    EXPECT_FALSE(text.contains(u"account"_s));
    EXPECT_EQ(contentOf(keyFile), "short");
    // Hidden entries are listed as well, so a half-written temporary file would be noticed.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{u"token.key"_s});

    disk.release();
    // The failure is not remembered: once there is room, the same call stores a new key and
    // succeeds.
    EXPECT_TRUE(platform::protectToken(u"secret-token"_s));
    EXPECT_EQ(QFileInfo(keyFile).size(), 32);
    qputenv("XDG_CONFIG_HOME", configBefore);
}

TEST_F(TokenKey, WithoutAStoredKeyTheTokenIsNeverWritten)
{
    put(config.filePath(u"Dorvika"_s), "a file where the folder should be");
    const QString text = encodeStoredBook(signedIn);
    EXPECT_FALSE(text.contains(u"secret-token"_s));
    EXPECT_FALSE(text.contains(u"account"_s));
    // The account was all this book held, so the text without it is still a valid book and decodes
    // to the empty one.
    EXPECT_EQ(LineBook::decode(text), LineBook::empty());
}

// lines.json on disk: the token protected at rest, and a file that exists but cannot be read.
#include "core/lines_file.h"
#include "platform/token_protection.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace dorvika;
using namespace Qt::StringLiterals;

namespace {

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
    EXPECT_EQ(decodeStoredBook(text), book);
}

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
    };
    const Case cases[] = {
        {"folder in its place", [](const QString &path) { QDir().mkpath(path); }},
        {"link to nowhere", [](const QString &path) { QFile::link(path + u".gone"_s, path); }},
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
            EXPECT_FALSE(error.reason().isEmpty());
        }
    }
}

} // namespace

// dorvika-cli run as a real child process against a data folder of its own.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct CliResult
{
    int code;
    QString out;
    QString err;
};

class Cli : public testing::Test
{
protected:
    QTemporaryDir data;

    CliResult run(const QStringList &args, const QByteArray &input = {})
    {
        QProcess process;
        process.start(QString::fromUtf8(DORVIKA_CLI), QStringList{u"--data-dir"_s, data.path()} + args);
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(20000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
};

} // namespace

TEST_F(Cli, PlaceNamesOneLineEach)
{
    const CliResult r = run({u"place"_s, u"Tokyo-01"_s, u"香港中转"_s, u"Atlanta"_s});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, u"jp-tokyo\nhk-hong-kong\n-\n"_s);
}

TEST_F(Cli, ImportAddsNumbersAndSavesThenListsLines)
{
    CliResult r = run({u"import"_s}, "junk vless://a@h1:1 vless://b@h2:2#Tokyo%2001\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, u"2\n"_s);
    r = run({u"import"_s}, "vless://a@h1:1 ss://c@h3:3");
    EXPECT_EQ(r.out, u"1\n"_s);
    r = run({u"lines"_s});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
              uR"({"name":"线路 1","link":"vless://a@h1:1","city":null,"placedByHand":false,"feed":false}
{"name":"Tokyo 01","link":"vless://b@h2:2#Tokyo%2001","city":"jp-tokyo","placedByHand":false,"feed":false}
{"name":"线路 4","link":"ss://c@h3:3","city":null,"placedByHand":false,"feed":false}
)"_s);
}

TEST_F(Cli, ImportOfNothingLeavesNoFile)
{
    const CliResult r = run({u"import"_s}, "nothing here");
    EXPECT_EQ(r.out, u"0\n"_s);
    EXPECT_FALSE(QFile::exists(QDir(data.path()).filePath(u"lines.json"_s)));
}

TEST_F(Cli, BookNormalisesText)
{
    const CliResult r = run({u"book"_s}, R"({"adBlock":true,"lines":[{"link":"x","feed":false}]})");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
              uR"({"choice":"auto","recent":[],"chinaDirect":true,"threatBlock":true,"adBlock":true,"onboarded":false,"lines":[{"name":"线路","link":"x"}]})"
              "\n"_s);
}

TEST_F(Cli, UnknownCommandOrOptionIsAUsageError)
{
    for (const QStringList &args : {QStringList{u"frobnicate"_s}, QStringList{u"--nope"_s, u"x"_s, u"lines"_s},
                                    QStringList{}, QStringList{u"lines"_s, u"extra"_s}}) {
        const CliResult r = run(args);
        EXPECT_EQ(r.code, 64);
        EXPECT_TRUE(r.err.contains(u"usage:"_s));
    }
}

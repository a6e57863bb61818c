// dorvika-cli run as a real child process against a data folder of its own.
#include "core/lines_file.h"
#include "json_section.h"
#include "model/lines.h"
#include "platform/token_protection.h"
#include "qt_printers.h"
#include "small_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/syscall.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace dorvika;
using namespace Qt::StringLiterals;

namespace {

// Both streams are decoded from UTF-8, so the Chinese messages can be compared with u"" literals
// directly. Keeping them apart lets a test show that a failure leaves standard output empty.
struct CliResult
{
    int code;
    QString out;
    QString err;
};

// GoogleTest builds a new fixture for each test, so each one starts with an empty data folder that
// is deleted with the fixture. Several run() calls inside one test share that folder, which is how
// a later command sees what an earlier one saved.
class Cli : public testing::Test
{
protected:
    QTemporaryDir data;

    // Runs the command to its end and collects what it left. --data-dir goes in front of args
    // because the tool's own option is refused after the command. When the 20 s run out the test
    // is marked failed, but a result is still returned, so the caller's checks go on.
    CliResult run(const QStringList &args, const QByteArray &input = {})
    {
        QProcess process;
        process.start(QString::fromUtf8(DORVIKA_CLI), QStringList{u"--data-dir"_s, data.path()} + args);
        process.write(input);
        // Closes the pipe once the buffered input is written. Without the end of input, a command
        // that reads standard input to its end would wait until the time limit.
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(20000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Writes a file into the data folder and returns its path.
    QString write(const QString &name, const QByteArray &content)
    {
        // Opening with WriteOnly truncates, so a second call with the same name replaces the
        // content, as the latency loops rely on. The QFile is flushed and closed when it goes out
        // of scope, before a command started by the caller can look for the data.
        const QString path = QDir(data.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
};

// Whether the process is blocked reading its standard input: the system call it waits in, as Linux
// shows it. True when that cannot be seen here.
bool readingStandardInput(qint64 pid)
{
    // Linux puts the system call number first and its arguments after it in hexadecimal, separated
    // by spaces. For a process blocked in read on descriptor 0 the line begins with the number of
    // read and "0x0".
    QFile file(u"/proc/%1/syscall"_s.arg(pid));
    // Answering true here keeps the waiting test from running into its time limit where the file
    // can't be opened; the processes are then simply not known to be waiting.
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QList<QByteArray> fields = file.readAll().split(' ');
    bool number = false;
    // toLong() gives 0 for text that is no number, and 0 is the number of read on x86-64, so
    // `number` has to confirm that the parse succeeded. The size is tested first because a running
    // process shows a single word and has no fields[1].
    return fields.size() > 1 && fields[0].toLong(&number) == SYS_read && number && fields[1] == "0x0";
}

} // namespace

TEST_F(Cli, PlaceNamesOneLineEach)
{
    // The answers come in argument order. A name without a known place gives "-" and the exit code
    // stays 0, so the output keeps one line per argument.
    const CliResult r = run({u"place"_s, u"Tokyo-01"_s, u"香港中转"_s, u"Atlanta"_s});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, u"jp-tokyo\nhk-hong-kong\n-\n"_s);
}

TEST_F(Cli, ImportAddsNumbersAndSavesThenListsLines)
{
    // Links are picked out of surrounding text: "junk" is passed over and the two links give the
    // count 2. The fragment is percent-decoded into the name, so Tokyo%2001 becomes "Tokyo 01".
    CliResult r = run({u"import"_s}, "junk vless://a@h1:1 vless://b@h2:2#Tokyo%2001\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, u"2\n"_s);
    // The first link is already in the book from the run before, so only the ss link counts as
    // added and the output is 1, not 2.
    r = run({u"import"_s}, "vless://a@h1:1 ss://c@h3:3");
    EXPECT_EQ(r.out, u"1\n"_s);
    r = run({u"lines"_s});
    EXPECT_EQ(r.code, 0);
    // One JSON object per line, in the order of import. Links without a fragment get a numbered
    // name, and the third line is 线路 4, so that number is not simply the line's place in the book.
    // The stored link keeps its fragment undecoded.
    EXPECT_EQ(r.out,
              uR"({"name":"线路 1","link":"vless://a@h1:1","city":null,"placedByHand":false,"feed":false}
{"name":"Tokyo 01","link":"vless://b@h2:2#Tokyo%2001","city":"jp-tokyo","placedByHand":false,"feed":false}
{"name":"线路 4","link":"ss://c@h3:3","city":null,"placedByHand":false,"feed":false}
)"_s);
}

TEST_F(Cli, ImportOfNothingLeavesNoFile)
{
    // Text without a link is no error message but a count of 0, and the book is not created just
    // because the command ran.
    const CliResult r = run({u"import"_s}, "nothing here");
    EXPECT_EQ(r.out, u"0\n"_s);
    EXPECT_FALSE(QFile::exists(QDir(data.path()).filePath(u"lines.json"_s)));
}

TEST_F(Cli, AnUnreadableBookIsAnErrorAndNothingIsWritten)
{
    const QString path = QDir(data.path()).filePath(u"lines.json"_s);
    // A folder can't be read as a file by any user, so this works for root too, where taking away
    // permissions would not.
    ASSERT_TRUE(QDir().mkpath(path)); // a folder where the file should be
    // Each of these commands has to read the book first. They all get the same input, which
    // matters only to import, and all must stop with the same message naming the path.
    for (const QStringList &args : {QStringList{u"import"_s}, QStringList{u"lines"_s}, QStringList{u"config"_s},
                                    QStringList{u"logout"_s}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const CliResult r = run(args, "vless://a@h1:1\n");
        EXPECT_NE(r.code, 0);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.contains(u"读不出已保存的线路"_s)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(path)) << r.err.toStdString();
        // The folder must still be there: a command may neither replace it nor move it aside when
        // reading fails.
        EXPECT_TRUE(QFileInfo(path).isDir());
    }
}

TEST_F(Cli, ConcurrentImportsKeepEveryBatch)
{
    // Six processes with 25 links each must end as 6 * 25 = 150 saved lines.
    constexpr int batches = 6, perBatch = 25;
    std::vector<std::unique_ptr<QProcess>> imports;
    for (int b = 0; b < batches; ++b) {
        // A QProcess can be neither copied nor moved, so the vector holds pointers to them.
        imports.push_back(std::make_unique<QProcess>());
        imports.back()->start(QString::fromUtf8(DORVIKA_CLI), {u"--data-dir"_s, data.path(), u"import"_s});
    }
    // All are running and wait for their input: given it at once, they read and write the book together.
    for (auto &process : imports)
        ASSERT_TRUE(process->waitForStarted(5000));
    // Started is not enough, since a process may still be loading. Waiting until each one is
    // blocked on its input takes the differences in start-up time out of the test.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(imports.begin(), imports.end(), [](auto &p) { return readingStandardInput(p->processId()); });
    }, 20000));
    // Host names carry both numbers, from h0-0 to h5-24, so no link repeats another and none is
    // dropped as a duplicate. write() only buffers here; the event loop sends the data later.
    for (int b = 0; b < batches; ++b) {
        QByteArray input;
        for (int i = 0; i < perBatch; ++i)
            input += "vless://u@h" + QByteArray::number(b) + "-" + QByteArray::number(i) + ":443\n";
        imports[size_t(b)]->write(input);
    }
    for (auto &process : imports)
        process->closeWriteChannel();
    // The event loop hands all inputs over together (waiting on one process would serve it alone).
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(imports.begin(), imports.end(), [](auto &p) { return p->state() == QProcess::NotRunning; });
    }, 20000));
    // Each process must count its own 25 links, whatever the others have saved in the meantime.
    for (auto &process : imports) {
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
        EXPECT_EQ(process->readAllStandardOutput(), QByteArray::number(perBatch) + "\n");
    }
    // The lines command prints one line per saved link, so the newlines count the book. Had one
    // process written over the batch of another, 125 or fewer would be left instead of 150.
    EXPECT_EQ(run({u"lines"_s}).out.count(u'\n'), batches * perBatch);
}

TEST_F(Cli, AnImportOverABookItCannotReadLeavesItByteForByte)
{
    // A well-formed book of 50 lines with ports 1 to 50, so that the missing permission is the
    // only reason for the command to fail. The comma goes before every entry but the first.
    QByteArray book = R"({"choice":"auto","lines":[)";
    for (int i = 0; i < 50; ++i)
        book += (i ? "," : "") + QByteArray(R"({"name":"L)") + QByteArray::number(i) + R"(","link":"vless://u@h:)"
            + QByteArray::number(i + 1) + "\"}";
    book += "]}";
    const QString path = write(u"lines.json"_s, book);
    // An empty set of permissions takes reading away from the owner as well, which is enough when
    // the test is not run by root.
    ASSERT_TRUE(QFile::setPermissions(path, {}));
    // Root reads any file: run as nobody, who may use the folder (and a copy of the program) but not
    // read the book.
    const bool asRoot = ::geteuid() == 0;
    QTemporaryDir bin;
    QString program = QString::fromUtf8(DORVIKA_CLI);
    if (asRoot) {
        // Qt keeps owner, user, group and others in one hexadecimal digit each, so 0x7777 gives
        // read, write and execute to all of them. A QTemporaryDir is open to its owner alone,
        // hence the change on both folders. With the data folder writable, the command could
        // replace the book and has to refrain from it.
        const QFile::Permissions everyone(0x7777);
        ASSERT_TRUE(QFile::setPermissions(data.path(), everyone));
        ASSERT_TRUE(QFile::setPermissions(bin.path(), everyone));
        ASSERT_TRUE(QFile::copy(program, bin.filePath(u"dorvika-cli"_s)));
        program = bin.filePath(u"dorvika-cli"_s);
        ASSERT_TRUE(QFile::setPermissions(program, everyone));
    }
    QProcess process;
    const QStringList cli{program, u"--data-dir"_s, data.path(), u"import"_s};
    if (asRoot)
        process.start(u"setpriv"_s, QStringList{u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s} + cli);
    else
        process.start(cli[0], cli.mid(1));
    process.write("vless://new@h:1\n");
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(20000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(err.contains(u"读不出已保存的线路"_s) && err.contains(path)) << err.toStdString();

    // Reading is given back to the owner so that the test itself can compare the content when it
    // is not root.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), book);
}

TEST_F(Cli, ABookThatHoldsNoBookIsCopiedAsideAndTheUserTold)
{
    // This is valid JSON, but an array where the book is an object, so it can be read and still
    // holds no book. That is handled unlike a failed read: the command goes on.
    const QByteArray junk = "[{\"link\":\"vless://a@h:1\"}]";
    write(u"lines.json"_s, junk);
    const CliResult r = run({u"import"_s}, "vless://b@h:2\n");
    // The import succeeds and starts a new book with the one link. The notice goes to standard
    // error, so standard output is still only the count.
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, u"1\n"_s);
    // The end of the copy's name varies, so a wildcard finds it. Exactly one copy may appear for
    // one run.
    const QStringList copies = QDir(data.path()).entryList({u"lines.json.unreadable-*"_s}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    const QString copy = QDir(data.path()).filePath(copies[0]);
    EXPECT_TRUE(r.err.contains(copy)) << r.err.toStdString();
    QFile kept(copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), junk);
    EXPECT_TRUE(run({u"lines"_s}).out.contains(u"vless://b@h:2"_s));
}

TEST_F(Cli, AFullDiskSaysWhy)
{
    // A data folder on a file system of 16 KiB, in a mount namespace of the command's own.
    if (::geteuid() != 0 || QProcess::execute(u"unshare"_s, {u"-m"_s, u"true"_s}) != 0)
        GTEST_SKIP() << "needs a mount namespace";
    // Each link takes 64 to 66 bytes with its newline, together 26290 bytes. The links alone
    // exceed the 16384 bytes of the file system, so the book can't fit.
    QByteArray input;
    for (int i = 0; i < 400; ++i)
        input += "vless://0b8e6f5c-7d1e-4c36-9a5a-7c2f1e3d4b00@host-" + QByteArray::number(i) + ".example:443\n";
    const QString folder = QDir(data.path()).filePath(u"small"_s);
    QDir().mkpath(folder);
    QProcess process;
    // After the script, "sh" becomes $0, the folder $1 and the program $2; quoted, they survive
    // spaces in a path. exec puts the command in the shell's place, so QProcess gets the command's
    // own exit code. The mount disappears with the namespace, leaving an ordinary folder to
    // delete.
    process.start(u"unshare"_s, {u"-m"_s, u"sh"_s, u"-c"_s,
                                  u"mount -t tmpfs -o size=16k none \"$1\" && exec \"$2\" --data-dir \"$1\" import"_s,
                                  u"sh"_s, folder, QString::fromUtf8(DORVIKA_CLI)});
    process.write(input);
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(20000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 1);
    // The system's reason and the file it concerns must both reach the user, not just the fact of
    // a failure.
    EXPECT_TRUE(err.contains(u"No space left on device"_s)) << err.toStdString();
    EXPECT_TRUE(err.contains(u"lines.json"_s)) << err.toStdString();
}

TEST_F(Cli, ALockFileThatCannotBeUsedSaysWhichAndWhyAtOnce)
{
    struct Case
    {
        const char *name;
        QString lock;
    };
    // Only one lock is blocked in each round, so the path in the message shows that the command
    // names the lock at fault rather than a fixed one.
    for (const Case &c : {Case{"the book's lock", u"lines.lock"_s}, Case{"the app's lock", u"app.lock"_s}}) {
        SCOPED_TRACE(c.name);
        const QString path = QDir(data.path()).filePath(c.lock);
        ASSERT_TRUE(QDir().mkpath(path)); // a folder where the lock belongs; no command, no app holds it
        const CliResult r = run({u"import"_s}, "vless://a@h1:1\n"); // bounded well below the 30 s wait
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.out.isEmpty());
        // The whole message is compared after trimming the newline, so nothing else may be printed
        // to standard error.
        EXPECT_EQ(r.err.trimmed(), u"用不了锁文件 %1：那里是一个文件夹（Is a directory）"_s.arg(path));
        EXPECT_FALSE(QFile::exists(QDir(data.path()).filePath(u"lines.json"_s)));
        // A folder left at lines.lock would still block the second round, which is about app.lock.
        ASSERT_TRUE(QDir(path).removeRecursively());
    }

    SmallDisk disk;
    // The skip comes after the loop, so the folder cases have run even where no small disk can be
    // had.
    if (!disk.available())
        GTEST_SKIP() << "needs a small disk of its own";
    disk.fill();
    // run() has already put its own --data-dir in front. The second one takes effect, as the path
    // in the expected message shows.
    const CliResult r = run({u"--data-dir"_s, disk.path(), u"import"_s}, "vless://a@h1:1\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.trimmed(),
              u"用不了锁文件 %1：磁盘满了（No space left on device）"_s.arg(disk.filePath(u"lines.lock"_s)));
    // A lock file that could not be used must not stay behind on the full disk.
    EXPECT_FALSE(QFile::exists(disk.filePath(u"lines.lock"_s)));
}

TEST_F(Cli, BookNormalisesText)
{
    // Fields absent from the input come out with their defaults, such as chinaDirect true, while
    // adBlock keeps the given value. The nameless line is called 线路, and "feed":false is left out
    // of the output.
    const CliResult r = run({u"book"_s}, R"({"adBlock":true,"lines":[{"link":"x","feed":false}]})");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
              uR"({"choice":"auto","recent":[],"chinaDirect":true,"threatBlock":true,"adBlock":true,"onboarded":false,"lines":[{"name":"线路","link":"x"}]})"
              "\n"_s);
}

TEST_F(Cli, BookPrintsTheTokenAsStoredNeverInTheClear)
{
    // The command's key file, in a configuration folder of this test's own.
    const QByteArray config = QFile::encodeName(QDir(data.path()).filePath(u"config"_s));
    // A variable that is not set gives a null array, which the restoring line tells apart from a
    // value.
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    // The child inherits this environment, and decodeStoredBook() below runs in the test process.
    // Both must see the same folder to find the same key, so the variable stays set until the book
    // is opened.
    qputenv("XDG_CONFIG_HOME", config);
    const CliResult r = run({u"book"_s}, R"({"account":{"email":"a@example.com","auth":"clear-token-4711"}})");
    // decode() leaves the token as the command printed it, which lets the test look at the
    // protected form. decodeStoredBook() also opens the token.
    const LineBook stored = LineBook::decode(r.out);
    const LineBook opened = decodeStoredBook(r.out); // with the same key
    // Put back before the first ASSERT, since that returns from the test on failure and would
    // leave the changed variable to later tests.
    before.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", before);

    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(u"clear-token-4711"_s)) << r.out.toStdString();
    ASSERT_TRUE(stored.account);
    EXPECT_TRUE(platform::looksProtected(stored.account->auth));
    ASSERT_TRUE(opened.account);
    EXPECT_EQ(opened.account->email, u"a@example.com"_s);
    EXPECT_EQ(opened.account->auth, u"clear-token-4711"_s);
}

TEST_F(Cli, UnknownCommandOrOptionIsAUsageError)
{
    // Every list is appended to the valid --data-dir option from run(). The empty one is therefore
    // a call with options but no command.
    const QStringList cases[] = {
        {u"frobnicate"_s},
        {u"--nope"_s, u"x"_s, u"lines"_s},
        {},
        {u"lines"_s, u"extra"_s},
        {u"--data-dir"_s},                             // an option without its value
        {u"lines"_s, u"--data-dir"_s, u"elsewhere"_s}, // the tool's own option after the command
        {u"lines"_s, u"--desktop"_s, u"1080"_s},       // another command's option
        {u"place"_s, u"Tokyo"_s, u"--exact"_s},        // an option is no name
        {u"place"_s},
        {u"login"_s},
        {u"register"_s, u"a@example.com"_s, u"b@example.com"_s},
        {u"up"_s, u"--kill-switch"_s, u"--no-kill-switch"_s}, // one run is either
        {u"guard"_s, u"off"_s},
        {u"guard"_s, u"lift"_s, u"now"_s},
        {u"lines"_s, u"--kill-switch"_s},
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const CliResult r = run(args);
        // Usage errors have the status 64 of their own. Elsewhere in these tests 1 is a file that
        // can't be read, written or locked, 2 a link that is refused and 3 a book without usable
        // lines.
        EXPECT_EQ(r.code, 64);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.startsWith(u"usage: dorvika-cli"_s)) << r.err.toStdString();
    }
}

TEST_F(Cli, HelpPrintsTheUsageAndSucceeds)
{
    // Help that was asked for goes to standard output with status 0, while the same text after a
    // mistake goes to standard error with 64.
    for (const QString &option : {u"--help"_s, u"-h"_s}) {
        const CliResult r = run({option});
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(r.out.startsWith(u"usage: dorvika-cli"_s)) << r.out.toStdString();
        EXPECT_TRUE(r.err.isEmpty());
    }
}

TEST_F(Cli, OutboundPrintsTheCoreOutbound)
{
    // Without a tag argument the outbound is called p0; the second call passes a1 instead. The
    // link's fragment is only a name and doesn't appear in the result. Comparing the whole text
    // also fixes the order of the keys.
    CliResult r = run({u"outbound"_s, u"vless://id@h:443?type=grpc&serviceName=s#Tokyo"_s});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
              uR"({"tag":"p0","protocol":"vless","settings":{"vnext":[{"address":"h","port":443,"users":[{"id":"id","encryption":"none","flow":""}]}]},"streamSettings":{"network":"grpc","security":"none","grpcSettings":{"serviceName":"s"}}})"
              "\n"_s);
    r = run({u"outbound"_s, u"vless://id@h:443"_s, u"a1"_s});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.startsWith(uR"({"tag":"a1","protocol":"vless",)"_s));
}

TEST_F(Cli, OutboundRefusalGoesToStandardError)
{
    // Three reasons for a refusal: an unsupported protocol, a link without its port and an
    // unsupported transport. The last message repeats the type from the link.
    const struct
    {
        QString link;
        QString message;
    } cases[] = {
        {u"tuic://pw@h:443"_s, u"电脑版还不支持 tuic 线路"_s},
        {u"vless://id@h"_s, u"线路链接不完整"_s},
        {u"vless://id@h:443?security=tls&type=h2"_s, u"电脑版不支持这种传输方式（h2）"_s},
    };
    for (const auto &c : cases) {
        const CliResult r = run({u"outbound"_s, c.link});
        EXPECT_EQ(r.code, 2) << c.link.toStdString();
        EXPECT_EQ(r.out, u""_s);
        EXPECT_EQ(r.err, c.message + u'\n');
    }
    // The number of arguments is a matter of usage: no link at all, or one more argument than link
    // and tag, gives 64 rather than 2.
    EXPECT_EQ(run({u"outbound"_s}).code, 64);
    EXPECT_EQ(run({u"outbound"_s, u"vless://id@h:1"_s, u"p0"_s, u"extra"_s}).code, 64);
}

TEST_F(Cli, ConfigWithoutLinesIsNoLine)
{
    // Both forms of the command report the empty book alike, so the desktop form must not print a
    // half-filled configuration.
    for (const QStringList &args : {QStringList{u"config"_s}, QStringList{u"config"_s, u"--desktop"_s, u"1080"_s}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const CliResult r = run(args);
        EXPECT_EQ(r.code, 3);
        EXPECT_EQ(r.out, u""_s);
        EXPECT_EQ(r.err, u"还没有能用的线路：去「我的」登录或续费，新用户送 7 天免费试用\n"_s);
    }
}

TEST_F(Cli, ConfigRanksTheSavedChoiceByTheLatencyFile)
{
    const QByteArray tokyo = "vless://t@h:1#Tokyo", osaka = "vless://o@h:2#Osaka", seoul = "vless://s@h:3#Seoul";
    // The choice is the country JP, and Seoul is in the book only to be left out. chinaDirect is
    // false for the routing check at the end.
    write(u"lines.json"_s, R"({"choice":"country:JP","chinaDirect":false,"lines":[{"name":"Tokyo","link":")" + tokyo
                               + R"("},{"name":"Osaka","link":")" + osaka + R"("},{"name":"Seoul","link":")" + seoul
                               + R"("}]})");
    // Splitting at "},{" and taking parts 0 and 1 keeps the first two outbounds. The separator
    // after the second is cut away with its closing brace, which is why the expected text ends at
    // a quotation mark.
    const auto mainLines = [](const QString &config) { return jsonSection(config, u"outbounds"_s).section(u"},{"_s, 0, 1); };
    // An empty object keeps the order of the book. With Osaka at 40 and Tokyo at 90, Osaka comes
    // first. A null for Osaka doesn't move it ahead of the unmeasured Tokyo, and Seoul's 1 counts
    // for nothing because it lies outside the chosen country.
    const struct
    {
        QByteArray latency;
        QString first, second;
    } cases[] = {
        {"{}", QString::fromUtf8(tokyo), QString::fromUtf8(osaka)},
        {R"({"vless://o@h:2#Osaka":40,"vless://t@h:1#Tokyo":90})", QString::fromUtf8(osaka), QString::fromUtf8(tokyo)},
        {R"({"vless://o@h:2#Osaka":null,"vless://s@h:3#Seoul":1})", QString::fromUtf8(tokyo), QString::fromUtf8(osaka)},
    };
    for (const auto &c : cases) {
        const CliResult r = run({u"config"_s, u"--latency"_s, write(u"latency.json"_s, c.latency)});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.endsWith(u'\n'));
        EXPECT_EQ(mainLines(r.out),
                  uR"([{"tag":"p0","__link":")"_s + c.first + uR"("},{"tag":"p1","__link":")"_s + c.second + u'"')
            << c.latency.toStdString();
    }
    // Without a latency file nothing is measured; the book's switch reaches the routing.
    const CliResult r = run({u"config"_s});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.startsWith(u"{\"log\":"_s));
    EXPECT_FALSE(r.out.contains(u"geoip:cn"_s));
}

TEST_F(Cli, DesktopConfigIsWhatACoreAccepts)
{
    // The links vary security, transport and an IPv6 host in brackets, so that each takes a
    // different way through the translation.
    const QByteArray input = "vless://a@h:443?security=reality&pbk=K&type=grpc#Tokyo vless://b@[::1]:8443?type=ws#Seoul "
                             "vless://c@h:1#Osaka direct://test";
    // direct://test is no share link for import; put it in through the file.
    run({u"import"_s}, input);
    QFile file(QDir(data.path()).filePath(u"lines.json"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray book = file.readAll();
    file.close();
    // Puts the entry at the head of the saved array. The searched text must match the saved form
    // exactly, spaces included; otherwise nothing is replaced and the book stays at three lines.
    book.replace("\"lines\":[", "\"lines\":[{\"name\":\"Test\",\"link\":\"direct://test\"},");
    write(u"lines.json"_s, book);

    const CliResult r = run({u"config"_s, u"--desktop"_s, u"43210"_s});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(u"__link"_s));
    // ordered_json keeps the keys as they were printed. The plain json type sorts them, and the
    // order checked below would be lost.
    const auto config = nlohmann::ordered_json::parse(r.out.toStdString());
    std::vector<std::string> keys;
    for (const auto &[key, value] : config.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"log", "dns", "inbounds", "outbounds", "observatory", "routing", "stats",
                                              "policy", "metrics"}));
    ASSERT_TRUE(config["outbounds"].is_array());
    // Four main lines, two AI lines and three fixed outbounds make 9.
    EXPECT_EQ(config["outbounds"].size(), 4u + 2u + 3u); // main lines, AI lines, direct/block/dns-out
    for (const auto &outbound : config["outbounds"]) {
        EXPECT_TRUE(outbound.contains("tag") && outbound["tag"].is_string()) << outbound.dump();
        EXPECT_TRUE(outbound.contains("protocol") && outbound["protocol"].is_string()) << outbound.dump();
    }
    EXPECT_EQ(config["inbounds"][0]["settings"]["name"], "Brassvane");
    // The number given with --desktop ends up as the port of the metrics listener, bound to the
    // loopback address.
    EXPECT_EQ(config["metrics"]["listen"], "127.0.0.1:43210");
}

TEST_F(Cli, DesktopConfigWithARefusedLine)
{
    write(u"lines.json"_s, R"({"lines":[{"name":"HK","link":"tuic://pw@h:443#HK"}]})");
    CliResult r = run({u"config"_s, u"--desktop"_s, u"1080"_s});
    // The only line can't be translated, so the command ends with the same status and message as
    // `outbound` for such a link, and prints no partial configuration.
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, u""_s);
    EXPECT_EQ(r.err, u"电脑版还不支持 tuic 线路\n"_s);
    // The neutral configuration still carries the link.
    r = run({u"config"_s});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains(uR"({"tag":"p0","__link":"tuic://pw@h:443#HK"})"_s));
}

TEST_F(Cli, ConfigRefusesBadLatencyFilesAndOptions)
{
    write(u"lines.json"_s, R"({"lines":[{"name":"A","link":"vless://a@h:1"}]})");
    // Besides broken JSON and a wrong top-level type, a latency may not be a string, a fraction or
    // negative. 4294967296 is 2^32, one more than 32 unsigned bits hold, and would turn into 0 if
    // it were cut down. A null is accepted, as the ranking test shows.
    const QByteArray badFiles[] = {"", "not json", "[]", "{\"vless://a@h:1\":\"12\"}", "{\"vless://a@h:1\":1.5}",
                                   "{\"vless://a@h:1\":-1}", "{\"vless://a@h:1\":4294967296}"};
    for (const QByteArray &content : badFiles) {
        const CliResult r = run({u"config"_s, u"--latency"_s, write(u"latency.json"_s, content)});
        EXPECT_EQ(r.code, 1) << content.toStdString();
        EXPECT_EQ(r.out, u""_s);
        EXPECT_TRUE(r.err.contains(u"latency.json"_s)) << r.err.toStdString();
    }
    // A file named on the command line but absent is an error, unlike leaving the option out.
    const CliResult missing = run({u"config"_s, u"--latency"_s, QDir(data.path()).filePath(u"none.json"_s)});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.contains(u"none.json"_s));

    // Ports outside 1 to 65535, a word for a port, options without a value and an unknown option
    // are mistakes in the command line, so they give 64, where a bad latency file gives 1.
    const QStringList badOptions[] = {
        {u"--desktop"_s, u"0"_s}, {u"--desktop"_s, u"70000"_s}, {u"--desktop"_s, u"http"_s},
        {u"--desktop"_s},         {u"--latency"_s},            {u"--verbose"_s, u"1"_s},
    };
    for (const QStringList &options : badOptions) {
        const CliResult r = run(QStringList{u"config"_s} + options);
        EXPECT_EQ(r.code, 64) << options.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(u"usage:"_s));
    }
}

// dorvika-cli commands over the application controller, run as real child processes against the
// stand-in core, loopback listeners and a loopback HTTPS panel.
#include "core/data_folder.h"
#include "core/desktop_vpn.h"
#include "core/lines_file.h"
#include "model/lines.h"
#include "platform/folders.h"

#include "black_hole.h"
#include "https_test_server.h"
#include "run_task.h"
#include "stand_in.h"
#include "qt_printers.h"
#include "test_certificates.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

using namespace dorvika;
using namespace dorvika::test;
using namespace Qt::StringLiterals;

namespace {

bool processExists(qint64 pid)
{
    return processRunning(pid);
}

// Text that is not a JSON object gives an empty object, so a later field check fails on an empty
// value instead of crashing.
QJsonObject object(const QString &line)
{
    return QJsonDocument::fromJson(line.toUtf8()).object();
}

// Gives a test its own data folder, core folder and listener. A test seeds the book with saveBook,
// adjusts the environment, then either calls run for a command that ends by itself or start for
// one it has to watch or signal.
class CliOverCore : public testing::Test
{
protected:
    // Declared first because the two paths below are built from it; it is also destroyed last,
    // after the other members.
    QTemporaryDir root;
    QString coreDir = root.filePath(u"core"_s);
    QString dataDir = root.filePath(u"data"_s);
    QTcpServer listener; // accepts: probes to it succeed
    // A copy for the child processes: what a test sets here never reaches this process or the next
    // test.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    void SetUp() override
    {
        ASSERT_TRUE(installStandInCore(coreDir));
        // Port 0 lets the system pick a free port, so tests running side by side do not collide.
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
        // Values inherited from the developer's shell would otherwise change what the commands do.
        for (const char *name : {"STANDIN_MODE", "STANDIN_VERSION", "DORVIKA_PANEL_URL", "DORVIKA_FEED"})
            environment.remove(QString::fromLatin1(name));
    }

    // Writes a whole book rather than adding to one. The assertion, when it fails, ends this
    // helper and not the calling test.
    void saveBook(const QList<Line> &lines, std::optional<Account> account = std::nullopt)
    {
        const LineBook book = LineBook::empty().copyWith({.lines = lines, .onboarded = true})._member(account);
        ASSERT_TRUE(writeLinesFile(dataDir, book.encode()));
    }

    void start(QProcess &process, const QStringList &args)
    {
        // Must come before the start: later changes to the environment do not reach a running
        // child.
        process.setProcessEnvironment(environment);
        process.start(QString::fromUtf8(DORVIKA_CLI),
                      QStringList{u"--data-dir"_s, dataDir, u"--core-dir"_s, coreDir} + args);
        ASSERT_TRUE(process.waitForStarted(5000));
    }

    // `up` over a saved Tokyo line, connected; the core's process id.
    qint64 upConnected(QProcess &process)
    {
        saveBook({Line{u"Tokyo"_s, loopbackLink(listener.serverPort(), u"Tokyo"_s)}});
        start(process, {u"up"_s});
        QStringList lines;
        // The first line reports connecting, the second connected. If the second never came,
        // value(1) is an empty string and the status check fails without reading out of range.
        EXPECT_TRUE(readLines(process, 2, lines));
        EXPECT_EQ(object(lines.value(1))[u"status"_s].toString(), u"connected"_s);
        return corePidIn(dataDir);
    }

    struct Result
    {
        int code;
        QStringList out; // lines
        QString err;
    };

    // Runs a command to its end and collects its output. It suits commands that stop by
    // themselves; an `up` that connects would run into the 20 s limit.
    Result run(const QStringList &args, const QByteArray &input = {})
    {
        QProcess process;
        start(process, args);
        process.write(input);
        // Ends the child's standard input, so a command that reads to the end does not wait for
        // more.
        process.closeWriteChannel();
        // The event loop keeps turning: the loopback panel lives in this process.
        EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000));
        // Empty parts are skipped so that the final newline adds no entry and the list size is the
        // number of printed lines.
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        return {process.exitCode(), out.split(u'\n', Qt::SkipEmptyParts), QString::fromUtf8(process.readAllStandardError())};
    }

    // Reads standard output lines until `count` have arrived.
    static bool readLines(QProcess &process, qsizetype count, QStringList &lines)
    {
        // Appends to the caller's list, taking complete lines only. It also returns true when the
        // process ends early, so a caller that needs the lines has to check how many came.
        return QTest::qWaitFor([&] {
            while (process.canReadLine())
                lines << QString::fromUtf8(process.readLine()).trimmed();
            return lines.size() >= count || process.state() == QProcess::NotRunning;
        }, 10000);
    }
};

} // namespace

TEST_F(CliOverCore, UpPrintsStatesAndATerminationLeavesNoCoreBehind)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) { // SIGHUP: the terminal closed
        SCOPED_TRACE(signal);
        const QString link = loopbackLink(listener.serverPort(), u"Tokyo"_s);
        // Written anew for each signal. saveBook sets no recent places, so the JP found at the end
        // of a round comes from that round's connection.
        saveBook({Line{u"Tokyo"_s, link}});
        QProcess process;
        start(process, {u"up"_s});
        QStringList lines;
        // This passes for a process that ended early too; the size check after it then stops the
        // test and shows the error output.
        EXPECT_TRUE(readLines(process, 2, lines));
        ASSERT_EQ(lines.size(), 2) << process.readAllStandardError().toStdString();
        // Compared as raw text, which pins the order of the fields as well as their values.
        EXPECT_EQ(lines[0], uR"({"status":"connecting","link":"%1"})"_s.arg(link));
        const QJsonObject connected = object(lines[1]);
        EXPECT_EQ(connected[u"status"_s].toString(), u"connected"_s);
        EXPECT_EQ(connected[u"link"_s].toString(), link);
        const QDateTime at = QDateTime::fromString(connected[u"connectedAt"_s].toString(), Qt::ISODate);
        EXPECT_TRUE(at.isValid());
        // The time has whole seconds and the child may be slow, hence a minute of tolerance in
        // either direction.
        EXPECT_LE(std::abs(at.secsTo(QDateTime::currentDateTime())), 60);

        // Read while the tunnel is up, because the stop removes the file that holds the number.
        const qint64 corePid = corePidIn(dataDir);
        ASSERT_TRUE(processExists(corePid));

        ::kill(pid_t(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(10000));
        // A process killed by the signal itself would count as a crash, so this shows that the
        // command caught it and ended by its own path.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty()); // nothing printed for our own stop
        EXPECT_FALSE(processExists(corePid));
        EXPECT_FALSE(QFile::exists(QDir(dataDir).filePath(u"core.pid"_s)));
        EXPECT_EQ(LineBook::decode(readLinesFile(dataDir)).recent, QStringList{u"JP"_s});
    }
}

TEST_F(CliOverCore, AKilledUpLeavesNoCoreBehind)
{
    QProcess process;
    const qint64 core = upConnected(process);
    ASSERT_TRUE(processExists(core));

    ::kill(pid_t(process.processId()), SIGKILL); // nothing of dorvika-cli runs any more
    ASSERT_TRUE(process.waitForFinished(5000));
    // SIGKILL cannot be caught, so the command had no chance to stop its core. The core has to end
    // without its help, which may come a moment after the parent is gone, hence the polling.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !processExists(core); }, 1000));
}

TEST_F(CliOverCore, ASecondUpRefusesAndLeavesTheFirstOnesCore)
{
    QProcess first;
    const qint64 core = upConnected(first);
    ASSERT_TRUE(processExists(core));

    const Result second = run({u"up"_s});
    EXPECT_EQ(second.code, 1);
    // The refusal arrives as the message of the second printed state, and the exit code is 1, not
    // the 3 of an `up` that has no line or no core.
    ASSERT_EQ(second.out.size(), 2);
    EXPECT_EQ(object(second.out[1])[u"message"_s].toString(), coreInUseMessage());
    // The second command must touch neither the running core nor the file with its process id, or
    // the first could no longer stop what it started.
    EXPECT_TRUE(processExists(core));
    EXPECT_EQ(corePidIn(dataDir), core);
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(pid_t(first.processId()), SIGTERM);
    // The first command still owns its core: an ordinary termination ends both.
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(processExists(core));
}

TEST_F(CliOverCore, CommandsThatChangeTheBookRefuseWhileTheAppRunsOnTheFolder)
{
    saveBook({Line{u"Tokyo"_s, loopbackLink(listener.serverPort(), u"Tokyo"_s)}}, Account{u"a@example.com"_s, u"t"_s});
    // The raw bytes, so that even a rewrite with the same meaning would show up in the comparison
    // below.
    const QByteArray before = [&] {
        QFile file(linesFilePath(dataDir));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    {
        // Plays the application inside this process. It lives until the end of the block, and with
        // it the hold on the folder that makes the commands refuse.
        auto app = std::make_unique<DesktopVpn>(coreDir, dataDir); // as the app makes it for this computer
        app->holdDataFolder();
        ASSERT_EQ(runTask(app->loadLines()).toUtf8(), before);
        for (const QStringList &args : {QStringList{u"import"_s}, QStringList{u"logout"_s}, QStringList{u"refresh"_s},
                                        QStringList{u"up"_s}}) {
            SCOPED_TRACE(args.join(u' ').toStdString());
            // Every command gets a link on standard input, which gives `import` something it would
            // have written.
            const Result r = run(args, "vless://new@h:1\n");
            EXPECT_EQ(r.code, 1);
            EXPECT_TRUE(r.out.isEmpty());
            EXPECT_TRUE(r.err.contains(u"Brassvane 正在运行"_s)) << r.err.toStdString();
        }
        EXPECT_EQ(run({u"measure"_s}).code, 0); // reading is no change
        QFile file(linesFilePath(dataDir));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
    }
    // The app has ended.
    const Result r = run({u"import"_s}, "vless://new@h:1\n");
    // The same command and input as before now succeed, so the refusal came from the application's
    // hold and not from the link. It prints 1 for the one link given.
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringList{u"1"_s});
}

TEST_F(CliOverCore, ACommandRefusesToWriteWhenTheAppStartedWhileItWorked)
{
    // A sign-in whose panel answers only when the test says so.
    HttpsTestServer panel{TestCertificates::get().signedByAuthority};
    panel.setReply({200, {{"content-type", "application/json"}}, R"({"data":{"auth_data":"token-b"}})"});
    // The request is taken and recorded, but its answer waits for release(). That keeps the
    // command in the middle of its work for as long as the test needs.
    panel.hold();
    const QString authority = root.filePath(u"authority.pem"_s);
    QFile pem(authority);
    ASSERT_TRUE(pem.open(QIODevice::WriteOnly));
    // The panel's certificate is signed by a test authority, which the child is told to accept
    // through DORVIKA_PANEL_CA.
    pem.write(TestCertificates::get().authority.toPem());
    pem.close();
    QString base = panel.url().toString();
    if (base.endsWith(u'/'))
        base.chop(1);
    environment.insert(u"DORVIKA_PANEL_URL"_s, base);
    environment.insert(u"DORVIKA_PANEL_CA"_s, authority);
    saveBook({Line{u"Tokyo"_s, loopbackLink(listener.serverPort(), u"Tokyo"_s)}});
    const QByteArray before = [&] {
        QFile file(linesFilePath(dataDir));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    QProcess login;
    start(login, {u"login"_s, u"b@example.com"_s});
    login.write("secret\n");
    login.closeWriteChannel();
    // A recorded request proves that the command got past its start while no application was
    // running. The wait also ends if the command dies, so a failure shows at once with its error
    // output.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.requests().isEmpty() || login.state() != QProcess::Running; }, 10000));
    ASSERT_EQ(login.state(), QProcess::Running) << login.readAllStandardError().toStdString();

    // The app starts now, on the same folder: it waits for the command, however long it takes.
    auto app = std::make_unique<DesktopVpn>(coreDir, dataDir);
    // The order matters: had the application taken the folder before the request, the command
    // would have refused at its start and the later check would go untested.
    app->holdDataFolder();
    auto loading = app->loadLines();
    ASSERT_TRUE(QTest::qWaitFor([&] { return appRunsOn(dataDir); }, 5000));
    // The command is still at work, so the application may not have read the book yet.
    EXPECT_FALSE(loading.isReady());

    // The sign-in itself now succeeds with a token. The exit code of 1 therefore comes from the
    // second look at the folder, made before writing.
    panel.release();
    // Polled like this, and not with waitForFinished, so that the panel in this process can go on
    // answering.
    ASSERT_TRUE(QTest::qWaitFor([&] { return login.state() == QProcess::NotRunning; }, 10000));
    const QString err = QString::fromUtf8(login.readAllStandardError());
    EXPECT_EQ(login.exitCode(), 1);
    EXPECT_TRUE(err.contains(appRunsMessage())) << err.toStdString();
    // Nothing written: the app reads the book as it was, and its saves lose nothing.
    EXPECT_EQ(runTask(std::move(loading)).toUtf8(), before);
}

TEST_F(CliOverCore, UpWaitingForAnotherCommandEndsAtOnceWhenTerminated)
{
    saveBook({Line{u"Tokyo"_s, loopbackLink(listener.serverPort(), u"Tokyo"_s)}});
    // Held by this process throughout both rounds, so `up` cannot get past its wait.
    QLockFile command(bookLockFile(dataDir)); // another command in its read-modify-write
    ASSERT_TRUE(command.tryLock(0));
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QProcess process;
        start(process, {u"up"_s});
        // Its termination handler is in place: from here on it waits for the book.
        const QString status = u"/proc/%1/status"_s.arg(process.processId());
        const auto handles = [&] {
            QFile file(status);
            // The file cannot be opened once the process is gone; the wait then runs to its limit
            // and fails.
            if (!file.open(QIODevice::ReadOnly))
                return false;
            for (const QByteArray &line : file.readAll().split('\n')) {
                // The mask is hexadecimal and signal n has bit n - 1. SIGTERM is 15, so its bit is
                // 14, or 0x4000; SIGINT is 2, bit 1, or 0x2. The shift binds tighter than the &,
                // so the wanted bit moves to the end before it is tested.
                if (line.startsWith("SigCgt:"))
                    return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1) & 1) != 0;
            }
            return false;
        };
        // A signal sent before the handler exists would kill the process by default, and the
        // normal exit expected below would fail.
        ASSERT_TRUE(QTest::qWaitFor(handles, 5000));

        ::kill(pid_t(process.processId()), signal);
        // Well before the 30 s it may wait for the book.
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        // It never got as far as connecting, so there is no state to print and no core to clean
        // up.
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
        EXPECT_FALSE(QFile::exists(QDir(dataDir).filePath(u"core.pid"_s)));
        // The terminated command must leave the lock of the one it waited for alone.
        EXPECT_TRUE(command.isLocked());
    }
    command.unlock();
    // With the holder's lock released nothing may remain: neither a lock file nor a sign that an
    // application runs on the folder.
    EXPECT_FALSE(QFile::exists(bookLockFile(dataDir)));
    EXPECT_FALSE(appRunsOn(dataDir));
}

TEST_F(CliOverCore, UpStopsAtOnceWhenTerminatedWhileTheCoreIsStarting)
{
    environment.insert(u"STANDIN_MODE"_s, u"silent"_s); // never reports a start: connecting for 20 s
    saveBook({Line{u"Tokyo"_s, loopbackLink(listener.serverPort(), u"Tokyo"_s)}});
    QProcess process;
    start(process, {u"up"_s});
    QStringList lines;
    ASSERT_TRUE(readLines(process, 1, lines));
    EXPECT_EQ(object(lines[0])[u"status"_s].toString(), u"connecting"_s);
    const QString pidPath = QDir(dataDir).filePath(u"core.pid"_s);
    // Connecting is printed before the core's process id is on disk. Without this wait the signal
    // could come before there is a core, and the test would not show that a starting one is
    // stopped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(pidPath); }, 5000));
    const qint64 corePid = corePidIn(dataDir);

    ::kill(pid_t(process.processId()), SIGTERM);
    // Well before the core's 20 s start time-out: the request did not wait for the start.
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_FALSE(processExists(corePid));
    EXPECT_FALSE(QFile::exists(pidPath));
}

TEST_F(CliOverCore, UpEndsWithOneWhenTheTunnelEndsByItself)
{
    environment.insert(u"STANDIN_MODE"_s, u"exit"_s);
    environment.insert(u"STANDIN_LINES"_s, u"Failed to start: boom"_s);
    saveBook({Line{u"Tokyo"_s, loopbackLink(listener.serverPort(), u"Tokyo"_s)}});
    const Result r = run({u"up"_s});
    EXPECT_EQ(r.code, 1);
    ASSERT_EQ(r.out.size(), 2);
    EXPECT_EQ(object(r.out[0])[u"status"_s].toString(), u"connecting"_s);
    // The core's own last line follows the fixed words, so the user sees why it stopped. Exit code
    // 1 marks a tunnel that was tried and ended.
    EXPECT_EQ(r.out[1], uR"({"status":"disconnected","message":"连接内核停了：Failed to start: boom"})"_s);
    EXPECT_FALSE(QFile::exists(QDir(dataDir).filePath(u"core.pid"_s)));
}

TEST_F(CliOverCore, UpWithoutALineOrACoreSaysWhyAndExitsThree)
{
    // No book has been saved yet, so there is no line to connect.
    Result r = run({u"up"_s});
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.out.isEmpty());
    // Only the last line is compared, as other messages may come before it on standard error.
    EXPECT_EQ(r.err.trimmed().split(u'\n').last(), u"还没有能用的线路：去「我的」登录或续费，新用户送 7 天免费试用"_s);

    saveBook({Line{u"Tokyo"_s, loopbackLink(listener.serverPort(), u"Tokyo"_s)}});
    // The book now has a line, which leaves the absent core as the one reason to refuse.
    QFile::remove(QDir(coreDir).filePath(platform::coreFileName()));
    r = run({u"up"_s});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err.trimmed().split(u'\n').last(), u"没有找到连接内核：请把 xray 放到 %1"_s.arg(coreDir));
}

TEST_F(CliOverCore, MeasurePrintsEveryLineInBookOrder)
{
    // Nothing listens on this port, so the probe fails and is printed as null. The dead line
    // stands first in the book to show that the output follows the book and not the speed.
    const QString dead = loopbackLink(closedPort(), u"Dead"_s);
    const QString alive = loopbackLink(listener.serverPort(), u"Alive"_s);
    saveBook({Line{u"Dead"_s, dead}, Line{u"Alive"_s, alive}});
    const Result r = run({u"measure"_s});
    EXPECT_EQ(r.code, 0);
    ASSERT_EQ(r.out.size(), 2);
    EXPECT_EQ(r.out[0], uR"({"link":"%1","ms":null})"_s.arg(dead));
    const QJsonObject second = object(r.out[1]);
    EXPECT_EQ(second[u"link"_s].toString(), alive);
    // The time differs from run to run, so it only has to be a number.
    EXPECT_TRUE(second[u"ms"_s].isDouble());
    // A parsed object does not keep the order of its keys, so the raw text is checked for the link
    // coming first.
    EXPECT_TRUE(r.out[1].startsWith(uR"({"link":)"_s));
}

TEST_F(CliOverCore, VersionOfTheCoreOrNothing)
{
    environment.insert(u"STANDIN_VERSION"_s, u"25.3.6"_s);
    EXPECT_EQ(run({u"version"_s}).out, QStringList{u"25.3.6"_s});
    QFile::remove(QDir(coreDir).filePath(platform::coreFileName()));
    const Result r = run({u"version"_s});
    // An absent core is an answer here and not an error: empty output and exit code 0, where `up`
    // ends with 3.
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.isEmpty());
}

TEST_F(CliOverCore, AccountCommandsFailWithThePanelsMessageAndExitFour)
{
    // DORVIKA_PANEL_CA stays unset in this test, so the child has no reason to accept this
    // certificate.
    HttpsTestServer panel{TestCertificates::get().signedByAuthority}; // not trusted by the system
    // First a port where nothing listens, so the sign-in fails on the network before any
    // certificate is seen.
    environment.insert(u"DORVIKA_PANEL_URL"_s, u"https://127.0.0.1:%1"_s.arg(closedPort()));
    const Result login = run({u"login"_s, u"a@example.com"_s}, "secret\nmore\n");
    EXPECT_EQ(login.code, 4);
    EXPECT_EQ(login.err.trimmed().split(u'\n').last(), u"连不上服务器，请检查网络后再试"_s);
    // The password came in on standard input and must not be repeated in the error output.
    EXPECT_FALSE(login.err.contains(u"secret"_s));

    QString base = panel.url().toString();
    if (base.endsWith(u'/'))
        base.chop(1);
    environment.insert(u"DORVIKA_PANEL_URL"_s, base);
    const Result registered = run({u"register"_s, u"a@example.com"_s}, "secret\n");
    EXPECT_EQ(registered.code, 4);
    EXPECT_TRUE(panel.requests().isEmpty()); // refused at the certificate check

    // From here the book holds an account while the panel stays out of reach: asking about the
    // account and refreshing both fail with 4.
    saveBook({}, Account{u"a@example.com"_s, u"token-a"_s});
    const Result account = run({u"account"_s});
    EXPECT_EQ(account.code, 4);
    EXPECT_EQ(run({u"refresh"_s}).code, 4);
    // Signing out has to work without the panel, and it removes the account from the saved book.
    EXPECT_EQ(run({u"logout"_s}).code, 0);
    EXPECT_FALSE(LineBook::decode(readLinesFile(dataDir)).account);
    // With no account there is nothing to ask the panel, so the command prints null and succeeds
    // although the panel is still refused.
    const Result signedOut = run({u"account"_s});
    EXPECT_EQ(signedOut.code, 0);
    EXPECT_EQ(signedOut.out, QStringList{u"null"_s});
    const Result refresh = run({u"refresh"_s});
    EXPECT_EQ(refresh.code, 0);
    EXPECT_EQ(refresh.out, QStringList{u"false"_s}); // no feed in this build
}

TEST_F(CliOverCore, SubscribeListAndUpdateSubscriptions)
{
    HttpsTestServer provider{TestCertificates::get().signedByAuthority};
    // The authority a private panel brings is trusted for subscriptions too.
    const QString authority = root.filePath(u"authority.pem"_s);
    QFile pem(authority);
    ASSERT_TRUE(pem.open(QIODevice::WriteOnly));
    pem.write(TestCertificates::get().authority.toPem());
    pem.close();
    environment.insert(u"DORVIKA_PANEL_CA"_s, authority);
    const QString link = loopbackLink(listener.serverPort(), u"Tokyo"_s);
    // The body is two links in base64, which gives the 2 lines expected below. The total is in
    // bytes: 1073741824 is 1024 x 1024 x 1024, shown as 1 GB.
    provider.setReply({200, {{"profile-title", "机场"}, {"subscription-userinfo", "upload=0; download=0; total=1073741824"}},
                       (link + u"\ntrojan://pw@127.0.0.1:1#Osaka\n"_s).toUtf8().toBase64()});
    saveBook({});
    const QString address = provider.url(u"/s?token=secret"_s).toString();

    const Result added = run({u"subscribe"_s, address});
    ASSERT_EQ(added.code, 0) << added.err.toStdString();
    ASSERT_EQ(added.out.size(), 1);
    EXPECT_FALSE(added.out[0].contains(u"secret"_s)) << "the address works as a password";
    const QJsonObject shown = object(added.out[0]);
    EXPECT_EQ(shown[u"name"_s].toString(), u"机场"_s);
    // The host alone is shown, so the user can tell subscriptions apart without the token in the
    // address being printed.
    EXPECT_EQ(shown[u"host"_s].toString(), u"127.0.0.1"_s);
    EXPECT_EQ(shown[u"lines"_s].toInt(), 2);
    EXPECT_EQ(shown[u"usage"_s].toString(), u"已用 0 GB / 1 GB"_s);
    EXPECT_EQ(run({u"lines"_s}).out.size(), 2);
    // Listing prints the very text that adding did, so the entry was saved with its name, usage
    // and line count.
    EXPECT_EQ(run({u"subscriptions"_s}).out, added.out);

    // A failed update says why, keeps the lines and ends with 1.
    provider.setReply({500, {}, {}});
    const Result failed = run({u"update"_s});
    EXPECT_EQ(failed.code, 1);
    ASSERT_EQ(failed.out.size(), 1);
    EXPECT_EQ(object(failed.out[0])[u"error"_s].toString(), u"订阅服务器没有给出线路（HTTP 500）"_s);
    // The two lines from the earlier download are still there: a failed update must not empty the
    // subscription.
    EXPECT_EQ(object(failed.out[0])[u"lines"_s].toInt(), 2);

    // Refused addresses change nothing.
    const Result plain = run({u"subscribe"_s, u"http://127.0.0.1:1/s"_s});
    EXPECT_EQ(plain.code, 1);
    EXPECT_EQ(plain.err.trimmed(), u"订阅地址不是 https 加密地址，已拒绝下载"_s);
    // Still the one subscription from before; the refused address was not stored.
    EXPECT_EQ(run({u"subscriptions"_s}).out.size(), 1);
}

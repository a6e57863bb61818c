/*
 * Times TCP connects through handshakeMs and handshakesMs against loopback sockets: a listening
 * server, a closed port and a BlackHole that leaves a connect unanswered. runTask drives each
 * coroutine to its end on the test's thread, and LoopTicker shows whether the event loop kept
 * turning meanwhile. A result is a number of milliseconds or none, and a QElapsedTimer around the
 * call bounds both that number and the time a failure took. The batch tests pass a list of lines
 * and match the results by position.
 */
#include "core/latency.h"

#include "black_hole.h"
#include "run_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>

using namespace dorvika;
using namespace dorvika::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The query and fragment stay the same, so a test varies only host and port. An IPv6 host has to
// come in brackets, as in [::1]:443, or its colons would run into the port's.
Line lineTo(const QString &authority)
{
    return Line{u"probe"_s, u"vless://id@"_s + authority + u"?security=tls#probe"_s, std::nullopt, false};
}

} // namespace

TEST(HandshakeMs, AListeningPortGivesTheTime)
{
    QTcpServer server;
    // Port 0 lets the system pick a free port, which serverPort() then reports.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QElapsedTimer clock;
    clock.start();
    const auto ms = runTask(handshakeMs(lineTo(u"127.0.0.1:%1"_s.arg(server.serverPort()))));
    ASSERT_TRUE(ms.has_value());
    EXPECT_GE(*ms, 0);
    // The clock started before the probe did, so its reading is an upper bound for the time
    // measured inside.
    EXPECT_LE(*ms, clock.elapsed());
    // Closed at once: the server sees the connection, and nothing is left open on the client side.
    ASSERT_TRUE(spinUntil([&] { return server.hasPendingConnections(); }));
    QTcpSocket *accepted = server.nextPendingConnection();
    EXPECT_TRUE(spinUntil([&] { return accepted->state() == QAbstractSocket::UnconnectedState; }));
    // Not a byte arrived: the probe is a bare TCP connect and sends no TLS hello, although the
    // link says security=tls.
    EXPECT_EQ(accepted->readAll(), "");
}

TEST(HandshakeMs, LocalhostAndIpv6Literals)
{
    QTcpServer v4;
    ASSERT_TRUE(v4.listen(QHostAddress::LocalHost, 0));
    EXPECT_TRUE(runTask(handshakeMs(lineTo(u"localhost:%1"_s.arg(v4.serverPort())))).has_value());

    QTcpServer v6;
    if (!v6.listen(QHostAddress::LocalHostIPv6, 0))
        GTEST_SKIP() << "no IPv6 loopback here";
    EXPECT_TRUE(runTask(handshakeMs(lineTo(u"[::1]:%1"_s.arg(v6.serverPort())))).has_value());
}

TEST(HandshakeMs, LinesThatCannotBeProbedGiveNoneAtOnce)
{
    const std::vector<std::pair<const char *, QString>> links{
        {"no port", u"vless://id@127.0.0.1#x"_s},
        {"empty host", u"vless://id@:443#x"_s},
        {"port above 65535", u"vless://id@127.0.0.1:70000#x"_s},
        {"not a link", u"not a link"_s},
    };
    for (const auto &[what, link] : links) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(runTask(handshakeMs(Line{u"x"_s, link, std::nullopt, false})), std::nullopt) << what;
        // Far below the default time-out, so a link that was tried and left waiting would show up
        // here.
        EXPECT_LT(clock.elapsed(), 500) << what;
    }
}

TEST(HandshakeMs, ARefusedConnectionGivesNoneWellBeforeTheTimeout)
{
    const quint16 port = closedPort();
    ASSERT_NE(port, 0);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(runTask(handshakeMs(lineTo(u"127.0.0.1:%1"_s.arg(port)))), std::nullopt);
    EXPECT_LT(clock.elapsed(), 1000); // the default time-out is 3 s
}

TEST(HandshakeMs, ABlackHoleGivesNoneAfterTheTimeout)
{
    const BlackHole hole;
    LoopTicker ticker;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(runTask(handshakeMs(lineTo(u"127.0.0.1:%1"_s.arg(hole.port())), 400ms)), std::nullopt);
    // The 10 ms below the limit of 400 leave room for a timer that fires slightly early.
    EXPECT_GE(clock.elapsed(), 390);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_GT(ticker.ticks(), 20) << "the event loop stalled while waiting";
}

TEST(HandshakeMs, ANameThatDoesNotResolveGivesNone)
{
    // In a network namespace of its own the look-up cannot leave this machine.
    QProcess namespaceCheck;
    // Making a namespace usually takes privileges, so a trial run with the command true decides
    // between testing and skipping.
    namespaceCheck.start(u"unshare"_s, {u"-n"_s, u"true"_s});
    if (!namespaceCheck.waitForFinished(10000) || namespaceCheck.exitStatus() != QProcess::NormalExit
        || namespaceCheck.exitCode() != 0)
        GTEST_SKIP() << "cannot make a network namespace here: " << namespaceCheck.readAllStandardError().toStdString();

    QProcess probe;
    // The namespace holds for the child process only, so the probe runs as a program of its own.
    // The top-level name .invalid is reserved and does not resolve.
    probe.start(u"unshare"_s, {u"-n"_s, QStringLiteral(DORVIKA_PROBE_ONCE), u"vless://id@line.invalid:443#x"_s, u"3000"_s});
    ASSERT_TRUE(probe.waitForFinished(20000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    EXPECT_EQ(probe.readAllStandardOutput().trimmed(), "none");
}

TEST(HandshakesMs, EachLineOfAMixedBatchGetsItsOwnResultInOrder)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const QString open = u"127.0.0.1:%1"_s.arg(server.serverPort());
    const quint16 refused = closedPort();
    ASSERT_NE(refused, 0);
    const BlackHole hole;
    // The flag says whether the line should give a time. The open address stands both first and
    // last, so results have to be matched by position and not by address.
    const std::vector<std::pair<Line, bool>> cases{
        {lineTo(open), true},
        {lineTo(u"127.0.0.1:%1"_s.arg(refused)), false},
        {lineTo(u"127.0.0.1:%1"_s.arg(hole.port())), false},
        {Line{u"x"_s, u"vless://id@127.0.0.1#x"_s, std::nullopt, false}, false},
        {lineTo(u"localhost:%1"_s.arg(server.serverPort())), true},
        {lineTo(open), true},
    };
    QList<Line> lines;
    for (const auto &[line, opens] : cases)
        lines.append(line);

    LoopTicker ticker;
    QElapsedTimer clock;
    clock.start();
    const QList<std::optional<int>> results = runTask(handshakesMs(lines, 400ms));
    const qint64 elapsed = clock.elapsed();
    ASSERT_EQ(results.size(), lines.size());
    for (qsizetype i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].has_value(), cases[size_t(i)].second) << lines[i].link.toStdString();
        if (results[i]) {
            EXPECT_LE(*results[i], elapsed);
        }
    }
    EXPECT_GE(elapsed, 390) << "the silent line was given up early";
    EXPECT_LT(elapsed, 2000);
    EXPECT_GT(ticker.ticks(), 20) << "the event loop stalled while waiting";
}

TEST(HandshakesMs, ABusyWindowDoesNotCountIntoTheTimes)
{
    // The probes start, then this thread (the window's) is busy for a second: a loopback connect
    // still reads as the moment it took, not as the wait until this thread was free.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // A QCoro task starts running when it is called, so the probe is under way before the sleep
    // and runTask only collects its result.
    QCoro::Task<QList<std::optional<int>>> probing = handshakesMs({lineTo(u"127.0.0.1:%1"_s.arg(server.serverPort()))});
    QThread::msleep(1000);
    const QList<std::optional<int>> results = runTask(std::move(probing));
    ASSERT_TRUE(results.first().has_value());
    EXPECT_LT(*results.first(), 500);
}

TEST(HandshakesMs, MoreLinesThanFreeDescriptorsAllGetTheirTime)
{
    QTcpServer server;
    server.setListenBacklogSize(1024); // every connect completes without being accepted
    // With one pending connection allowed, Qt stops accepting, so the server's side takes up few
    // of this process's descriptors.
    server.setMaxPendingConnections(1);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QList<Line> lines;
    for (int i = 0; i < 300; ++i)
        lines.append(lineTo(u"127.0.0.1:%1#%2"_s.arg(server.serverPort()).arg(i)));

    // Room for a few more descriptors than this process holds now.
    int highest = 0;
    for (const QString &entry : QDir(u"/proc/self/fd"_s).entryList(QDir::NoDotAndDotDot | QDir::AllEntries))
        highest = std::max(highest, entry.toInt());
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit tight = before;
    // The soft limit is one above the highest number a descriptor may have. With highest at 20 it
    // becomes 33, which leaves 21 to 32: twelve new descriptors, and any gaps below, for 300
    // lines.
    tight.rlim_cur = rlim_t(highest + 1 + 12);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const QList<std::optional<int>> results = runTask(handshakesMs(lines, 3000ms));
    // Restored before the assertions, because a failed ASSERT returns and would leave the tight
    // limit to later tests.
    setrlimit(RLIMIT_NOFILE, &before);

    ASSERT_EQ(results.size(), lines.size());
    EXPECT_EQ(std::count(results.cbegin(), results.cend(), std::nullopt), 0);
}

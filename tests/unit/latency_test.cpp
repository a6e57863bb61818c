#include "core/latency.h"

#include "black_hole.h"
#include "run_task.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace dorvika;
using namespace dorvika::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

Line lineTo(const QString &authority)
{
    return Line{u"probe"_s, u"vless://id@"_s + authority + u"?security=tls#probe"_s, std::nullopt, false};
}

} // namespace

TEST(HandshakeMs, AListeningPortGivesTheTime)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QElapsedTimer clock;
    clock.start();
    const auto ms = runTask(handshakeMs(lineTo(u"127.0.0.1:%1"_s.arg(server.serverPort()))));
    ASSERT_TRUE(ms.has_value());
    EXPECT_GE(*ms, 0);
    EXPECT_LE(*ms, clock.elapsed());
    // Closed at once: the server sees the connection, and nothing is left open on the client side.
    ASSERT_TRUE(spinUntil([&] { return server.hasPendingConnections(); }));
    QTcpSocket *accepted = server.nextPendingConnection();
    EXPECT_TRUE(spinUntil([&] { return accepted->state() == QAbstractSocket::UnconnectedState; }));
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
    EXPECT_GE(clock.elapsed(), 390);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_GT(ticker.ticks(), 20) << "the event loop stalled while waiting";
}

TEST(HandshakeMs, ANameThatDoesNotResolveGivesNone)
{
    // In a network namespace of its own the look-up cannot leave this machine.
    QProcess namespaceCheck;
    namespaceCheck.start(u"unshare"_s, {u"-n"_s, u"true"_s});
    if (!namespaceCheck.waitForFinished(10000) || namespaceCheck.exitStatus() != QProcess::NormalExit
        || namespaceCheck.exitCode() != 0)
        GTEST_SKIP() << "cannot make a network namespace here: " << namespaceCheck.readAllStandardError().toStdString();

    QProcess probe;
    probe.start(u"unshare"_s, {u"-n"_s, QStringLiteral(DORVIKA_PROBE_ONCE), u"vless://id@line.invalid:443#x"_s, u"3000"_s});
    ASSERT_TRUE(probe.waitForFinished(20000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    EXPECT_EQ(probe.readAllStandardOutput().trimmed(), "none");
}

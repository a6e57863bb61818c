/*
 * Tests how subscription text becomes a list of lines, and how that text is fetched over HTTPS.
 * The DecodeSubscription tests pass strings straight to decodeSubscription and compare the
 * resulting Line values, with no network involved. The SubscriptionServer tests run
 * fetchSubscription against a local HTTPS server: a canned reply is set first, then the fetch
 * runs, then its result or error message is checked. A reply stays in place until the next
 * setReply, so the order of these steps matters.
 */
#include "core/subscriptions.h"

#include "https_test_server.h"
#include "run_task.h"
#include "test_certificates.h"

#include <dorvika/settings.h>

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace dorvika;
using namespace dorvika::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

TEST(DecodeSubscription, PlainAndBase64FormsGiveTheSameLines)
{
    // The query puts both "+" and "/" into the standard encoding.
    QByteArray plain = "vless://id@a.example:443?sni=x?>?&p=>>>#%E4%B8%9C%E4%BA%AC\n"
                       "trojan://pw@b.example:8443\r\n"
                       "  ss://YWVzOnB3@c.example:8388#%20Osaka%20\n";
    while (plain.size() % 3 == 0)
        plain += '\n'; // so that the standard encoding ends in padding
    const QByteArray standard = plain.toBase64();
    ASSERT_TRUE(standard.contains('+') && standard.contains('/') && standard.endsWith('='));
    const QByteArray urlSafe = plain.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    QByteArray wrapped;
    // Chunks of 20 characters end between whole four-character base64 groups, so this case covers
    // breaks at group boundaries only.
    for (qsizetype i = 0; i < standard.size(); i += 20)
        wrapped += standard.mid(i, 20) + "\r\n";

    // A link without a fragment is named by its position, so the second becomes "线路 2". The third
    // name is percent-decoded and trimmed, "%20Osaka%20" giving "Osaka", while its link keeps the
    // fragment as written. The indent, the "\r" and blank lines leave no trace.
    const QList<Line> expected{
        Line{u"东京"_s, u"vless://id@a.example:443?sni=x?>?&p=>>>#%E4%B8%9C%E4%BA%AC"_s},
        Line{u"线路 2"_s, u"trojan://pw@b.example:8443"_s},
        Line{u"Osaka"_s, u"ss://YWVzOnB3@c.example:8388#%20Osaka%20"_s},
    };
    const std::vector<std::pair<const char *, QByteArray>> bodies{
        {"plain", plain},
        {"standard", standard},
        {"unpadded", plain.toBase64(QByteArray::OmitTrailingEquals)},
        {"line breaks inside", wrapped},
        {"url-safe", urlSafe},
        {"surrounded by white space", "\n  " + standard + " \n"},
    };
    for (const auto &[what, body] : bodies)
        EXPECT_EQ(decodeSubscription(QString::fromLatin1(body)), expected) << what;
}

TEST(DecodeSubscription, NeitherFormGivesNoLines)
{
    // Each body must fail as plain links and as base64. The last has five characters: four make a
    // full group, and the one left over carries six bits, too few for a byte. The byte 0xff never
    // occurs in UTF-8, so that body is rejected although it starts like a link.
    const std::vector<std::pair<const char *, QString>> bodies{
        {"empty", u""_s},
        {"prose", u"欢迎使用"_s},
        {"html", u"<html><body>Not found</body></html>"_s},
        {"base64 of text without links", QString::fromLatin1(QByteArray("hello world").toBase64())},
        {"base64 of bytes that are not UTF-8", QString::fromLatin1(QByteArray("vless://\xff\xfe").toBase64())},
        {"base64 with a stray character", u"dmxl!c3M6"_s},
        {"one character too long for base64", u"dmxlc"_s},
    };
    for (const auto &[what, body] : bodies)
        EXPECT_TRUE(decodeSubscription(body).isEmpty()) << what;
}

TEST(DecodeSubscription, ShadowsocksServerListGivesTheSameLinesAsLinks)
{
    // The first password contains a colon, so method and password can only be told apart at the
    // first one. The last entry has an empty server and must be dropped without losing the others,
    // hence two lines from three entries.
    const QString body = uR"({"version":1,"servers":[
        {"server":"a.example","server_port":8388,"method":"aes-256-gcm","password":"p:w","remarks":"东京 1"},
        {"server":"2001:db8::1","server_port":443,"method":"chacha20-ietf-poly1305","password":"x",
         "plugin":"obfs-local","plugin_opts":"obfs=http;obfs-host=b.example"},
        {"server":"","server_port":1,"method":"aes-128-gcm","password":"no host"}]})"_s;
    const QList<Line> lines = decodeSubscription(body);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], (Line{u"东京 1"_s, u"ss://YWVzLTI1Ni1nY206cDp3@a.example:8388#%E4%B8%9C%E4%BA%AC%201"_s}));
    // The IPv6 host gains brackets in the link, and host() gives it back without them. Plugin name
    // and options are joined with ";" and percent-encoded into one query value. Having no remarks,
    // this entry gets no fragment.
    EXPECT_EQ(lines[1].link, u"ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTp4@[2001:db8::1]:443"
                             u"/?plugin=obfs-local%3Bobfs%3Dhttp%3Bobfs-host%3Db.example"_s);
    EXPECT_EQ(lines[1].host(), u"2001:db8::1"_s);
}

namespace {

// GoogleTest builds a new fixture for each test, so requests and connection counts start afresh
// with each server.
class SubscriptionServer : public testing::Test
{
protected:
    HttpsTestServer server{TestCertificates::get().signedByAuthority};
    // Passed to each fetch as the accepted authorities; the server's certificate is signed by this
    // one, so the handshake can succeed.
    const QList<QSslCertificate> authorities{TestCertificates::get().authority};

    SubscriptionFetch fetch(const QString &address) { return runTask(fetchSubscription(address, authorities, 5s)); }

    // The message of the SubscriptionError the fetch raises; fails the test when it raises none.
    QString refusal(const QString &address)
    {
        // Only SubscriptionError is turned into a message. Another exception type leaves this
        // function and fails the test through GoogleTest.
        try {
            runTask(fetchSubscription(address, authorities, 5s));
        } catch (const SubscriptionError &error) {
            return error.message();
        }
        ADD_FAILURE() << "no SubscriptionError for " << address.toStdString();
        return {};
    }
};

} // namespace

TEST_F(SubscriptionServer, ReadsTheLinesTheTitleTheAllowanceAndTheInterval)
{
    const QByteArray links = "trojan://pw@a.example:443#A\nvless://id@b.example:443\n";
    // The title needs its "base64:" prefix removed and the rest decoded, while the body is base64
    // as a whole.
    server.setReply(CannedReply{200,
                                {{"Content-Type", "text/plain"},
                                 {"profile-title", "base64:" + QByteArray("我的机场").toBase64()},
                                 {"Subscription-Userinfo", "upload=1; download=2; total=3; expire=4"},
                                 {"profile-update-interval", "6"}},
                                links.toBase64()});
    const SubscriptionFetch fetched = fetch(server.url(u"/s/abc?token=1"_s).toString());
    EXPECT_EQ(fetched.lines, (QList<Line>{Line{u"A"_s, u"trojan://pw@a.example:443#A"_s},
                                          Line{u"线路 2"_s, u"vless://id@b.example:443"_s}}));
    EXPECT_EQ(fetched.title, u"我的机场"_s);
    EXPECT_EQ(fetched.usage, (SubscriptionUsage{1, 2, 3, 4}));
    EXPECT_EQ(fetched.updateHours, 6);
    // Stops the test here if the count is wrong, since the checks below index the first request.
    // It also proves that one fetch sends one request.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].target, "/s/abc?token=1");
    EXPECT_EQ(server.requests()[0].header("User-Agent"), "v2rayNG/1.10.0 Brassvane/1.0");

    // Without the provider's headers: the host names it, no allowance, the default interval.
    server.setReply(CannedReply{200, {{"profile-update-interval", "0"}}, links});
    // An interval of "0" counts as none given, so updateHours is empty instead of zero. The body
    // is plain text this time.
    const SubscriptionFetch plain = fetch(server.url(u"/s"_s).toString());
    EXPECT_EQ(plain.title, u"127.0.0.1"_s);
    EXPECT_EQ(plain.usage, std::nullopt);
    EXPECT_EQ(plain.updateHours, std::nullopt);
}

TEST_F(SubscriptionServer, EveryFailureSaysWhy)
{
    const QString address = server.url(u"/s"_s).toString();
    struct Case
    {
        const char *what;
        CannedReply reply;
        QString message;
    };
    // The 404 body holds a usable link, so the status has to decide before the content does. One
    // bad byte in a name rejects the whole body. The oversized reply is one byte past the limit
    // and declares no length, so the excess can only be noticed while reading.
    const std::vector<Case> cases{
        {"not found", CannedReply{404, {}, "trojan://pw@a.example:443"}, u"订阅服务器没有给出线路（HTTP 404）"_s},
        {"a page instead of links", CannedReply{200, {}, "<html>login first</html>"}, u"订阅里没有能用的线路"_s},
        {"not UTF-8", CannedReply{200, {}, "trojan://pw@a.example:443#\xff"}, u"订阅里没有能用的线路"_s},
        {"a body over the limit", CannedReply{.streamed = settings::maxAnswerBytes + 1, .streamWithoutLength = true},
         u"订阅内容太大（超过 %1 MB），已拒收"_s.arg(settings::maxAnswerBytes / (1024 * 1024))},
    };
    for (const Case &each : cases) {
        // Adds the case name to failures raised inside refusal as well.
        SCOPED_TRACE(each.what);
        server.setReply(each.reply);
        EXPECT_EQ(refusal(address), each.message);
    }

    // Addresses refused before anything is sent.
    QTcpServer plain; // would hand the address and the lines over in the clear
    // Port 0 lets the system choose a free port. Because something really listens there, the
    // refusal below cannot be a mere connection failure.
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
    const int before = server.connectionsAccepted();
    EXPECT_EQ(refusal(u"http://127.0.0.1:%1/s"_s.arg(plain.serverPort())), u"订阅地址不是 https 加密地址，已拒绝下载"_s);
    // The last address has the right scheme but no host, so checking the prefix alone would not be
    // enough.
    for (const QString &bad : {u""_s, u"no scheme"_s, u"file:///etc/hosts"_s, u"https:///s"_s})
        EXPECT_EQ(refusal(bad), u"订阅地址不对：要以 https:// 开头"_s) << bad.toStdString();
    EXPECT_EQ(server.connectionsAccepted(), before);
    EXPECT_FALSE(plain.hasPendingConnections());

    // A certificate no trusted authority vouches for.
    HttpsTestServer stranger{TestCertificates::get().otherSelfSigned};
    // Self-signed and absent from authorities, so the fetch must fail on the certificate. Only the
    // start of the message is compared, leaving the rest free to vary.
    EXPECT_TRUE(refusal(stranger.url(u"/s"_s).toString()).startsWith(u"连接不安全，已停止：服务器的证书不可信"_s));
}

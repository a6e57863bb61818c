/*
 * Runs the panel client's sign-in, registration, membership and line downloads against a local TLS
 * server with scripted replies, and checks both what the caller gets and what went over the wire.
 * A test sets the server's reply first, then makes a call through runTask or failure(), and may
 * then read the recorded requests and connection counts. A reply set for one path wins over the
 * general one. Each fixture test gets a new server, so its counts start at zero. Environment
 * variables belong to the whole process, so the tests that set them also unset them.
 */
#include "core/account_api.h"

#include "https_test_server.h"
#include "run_task.h"
#include "test_certificates.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <dorvika/settings.h>

#include <gtest/gtest.h>

using namespace dorvika;
using namespace dorvika::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A panel on 127.0.0.1 with a certificate from the test authority, which only this client trusts.
class PanelTest : public testing::Test
{
protected:
    // Must stay above api: members are initialised in the order of declaration, and panelAt reads
    // this server's address.
    HttpsTestServer server{TestCertificates::get().signedByAuthority};
    PanelApi api = panelAt(server);

    // Takes the server as a parameter so that the certificate test can point the same kind of
    // client at servers of its own. The authorities set here are the whole trust list, so a
    // self-signed server is refused.
    static PanelApi panelAt(const HttpsTestServer &server)
    {
        PanelApi api{server.url().toString()};
        api.authorities = QList<QSslCertificate>{TestCertificates::get().authority};
        return api;
    }

    void answer(int status, const QByteArray &body)
    {
        server.setReply(CannedReply{status, {{"Content-Type", "application/json"}}, body});
    }

    // The message of the AccountError the task raises; fails the test when it raises none.
    template<typename T>
    static AccountError failure(QCoro::Task<T> task)
    {
        // Only an AccountError is caught; any other exception passes on to the test framework.
        // ADD_FAILURE records the failure without leaving the function, so an AccountError still
        // has to be returned for the caller to examine.
        try {
            runTask(std::move(task));
        } catch (const AccountError &error) {
            return error;
        }
        ADD_FAILURE() << "no AccountError";
        return AccountError(u""_s);
    }
};

// One scripted reply and the outcome expected of it. Only MembershipAnswers reads loginExpired;
// SignInAnswers expects false throughout.
struct StatusCase
{
    const char *what;
    int status;
    QByteArray body;
    QString message; // empty: success
    bool loginExpired = false;
};

} // namespace

TEST_F(PanelTest, SignInAnswers)
{
    // The panel's own message reaches the user, if it is a text, for 401, 403, 422 and a 200 whose
    // status is "fail"; other failures get a fixed text. So 503 with 维护中 gives the server-trouble
    // text, and 429 gives the too-frequent text although its body holds a token. A "fail" status
    // also outweighs a token in data. The last body breaks off inside a three-byte character (e9
    // 94) and counts as unreachable, not as server trouble.
    const std::vector<StatusCase> cases{
        {"200 with a token", 200, R"({"status":"success","data":{"auth_data":"Bearer eyJ0.x"}})", {}},
        {"200 with an empty token", 200, R"({"status":"success","data":{"auth_data":""}})",
         AccountError::serverTroubleMessage},
        {"200 without a token", 200, R"({"status":"success","data":{"token":"x"}})", AccountError::serverTroubleMessage},
        {"200 without data", 200, R"({"status":"success"})", AccountError::serverTroubleMessage},
        {"200 but failed, with a message", 200, R"({"status":"fail","message":"注册已关闭"})", u"注册已关闭"_s},
        {"200 but failed, without a message", 200, R"({"status":"fail","data":{"auth_data":"t"}})",
         AccountError::serverTroubleMessage},
        {"422 with a message", 422, R"({"message":"邮箱或密码错误","errors":{}})", u"邮箱或密码错误"_s},
        {"422 without a body", 422, "", AccountError::serverTroubleMessage},
        {"422 with a message that is not a text", 422, R"({"message":["x"]})", AccountError::serverTroubleMessage},
        {"503 with a message", 503, R"({"message":"维护中"})", AccountError::serverTroubleMessage},
        {"401 without a token sent is the panel's refusal", 401, R"({"message":"邮箱或密码错误"})", u"邮箱或密码错误"_s},
        {"403 without a token sent", 403, R"({"message":"账号已封禁"})", u"账号已封禁"_s},
        {"429 whatever the body", 429, R"({"message":"slow down","data":{"auth_data":"t"}})",
         AccountError::tooFrequentMessage},
        {"an HTML page", 200, "<!DOCTYPE html><html><body>panel</body></html>", AccountError::serverTroubleMessage},
        {"a body that is not UTF-8", 200, "{\"message\":\"\xe9\x94\"}", AccountError::unreachableMessage},
    };
    for (const StatusCase &c : cases) {
        answer(c.status, c.body);
        if (c.message.isEmpty()) {
            EXPECT_EQ(runTask(api.signIn(u"a@b.example"_s, u"secret"_s)), u"Bearer eyJ0.x"_s) << c.what;
            continue;
        }
        const AccountError error = failure(api.signIn(u"a@b.example"_s, u"secret"_s));
        EXPECT_EQ(error.message(), c.message) << c.what;
        // A sign-in sends no token, so even 401 and 403 must not be taken for an expired login.
        EXPECT_FALSE(error.loginExpired()) << c.what;
    }
}

TEST_F(PanelTest, SignInAndRegisterSendTheirRequests)
{
    // This reply has no status member: the token alone is enough for success. It serves both calls
    // below.
    answer(200, R"({"data":{"auth_data":"tok"}})");
    EXPECT_EQ(runTask(api.signIn(u"a@b.example"_s, u"p\"w 密码"_s)), u"tok"_s);
    EXPECT_EQ(runTask(api.registerAccount(u"new@b.example"_s, u"pw2"_s)), u"tok"_s);

    // An ASSERT, because the indexing below would run past the list if a request were lacking.
    ASSERT_EQ(server.requests().size(), 2);
    const RecordedRequest &signIn = server.requests()[0];
    EXPECT_EQ(signIn.method, "POST");
    EXPECT_EQ(signIn.target, "/api/v1/passport/auth/login");
    EXPECT_EQ(signIn.header("accept"), "application/json");
    EXPECT_EQ(signIn.header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(signIn.header("authorization"), std::nullopt);
    // Compared as parsed JSON, so the order of members and the style of escaping do not matter,
    // while the quote, the space and the non-ASCII letters of the password must come back
    // unchanged.
    const QJsonObject body = QJsonDocument::fromJson(signIn.body).object();
    EXPECT_EQ(body, (QJsonObject{{u"email"_s, u"a@b.example"_s}, {u"password"_s, u"p\"w 密码"_s}}));

    const RecordedRequest &registration = server.requests()[1];
    EXPECT_EQ(registration.method, "POST");
    EXPECT_EQ(registration.target, "/api/v1/passport/auth/register");
    EXPECT_EQ(QJsonDocument::fromJson(registration.body).object().value(u"email"_s), u"new@b.example"_s);
}

TEST_F(PanelTest, MembershipAnswers)
{
    // The 401 and 403 that mean a refusal at sign-in mean an expired login here, because a token
    // was sent: the panel's 未登录 gives way to the fixed text and loginExpired is set. A 200 without
    // a data object is an error, not an empty membership.
    const std::vector<StatusCase> cases{
        {"401 with the token sent", 401, R"({"message":"未登录"})", AccountError::loginExpiredMessage, true},
        {"403 with the token sent", 403, "", AccountError::loginExpiredMessage, true},
        {"429", 429, R"({"message":"x"})", AccountError::tooFrequentMessage},
        {"data that is not an object", 200, R"({"data":"x"})", AccountError::serverTroubleMessage},
        {"no data", 200, R"({"status":"success"})", AccountError::serverTroubleMessage},
        {"500", 500, R"({"message":"boom"})", AccountError::serverTroubleMessage},
    };
    for (const StatusCase &c : cases) {
        answer(c.status, c.body);
        const AccountError error = failure(api.membership(u"tok"_s));
        EXPECT_EQ(error.message(), c.message) << c.what;
        EXPECT_EQ(error.loginExpired(), c.loginExpired) << c.what;
    }

    // The two traffic figures are cut to whole numbers before they are added: 1.5 becomes 1, and 1
    // + 2 gives the 3 expected below.
    answer(200, R"({"status":"success","data":{"plan":{"name":"月付"},"expired_at":1767225600,"u":1.5,"d":2,)"
                R"("transfer_enable":100,"subscribe_url":"https://127.0.0.1/s"}})");
    const Membership membership = runTask(api.membership(u"Bearer a b"_s));
    EXPECT_EQ(membership.planName, u"月付"_s);
    EXPECT_EQ(membership.expiresAt, QDateTime::fromSecsSinceEpoch(1767225600));
    EXPECT_EQ(membership.usedBytes, 3);
    EXPECT_EQ(membership.totalBytes, 100);

    // The failing calls above are in the record too, so the successful one is the last.
    const RecordedRequest &request = server.requests().last();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/api/v1/user/getSubscribe");
    EXPECT_EQ(request.header("Authorization"), "Bearer a b"); // exactly as issued
    EXPECT_EQ(request.header("accept"), "application/json");
    EXPECT_EQ(request.header("content-type"), std::nullopt);
}

TEST_F(PanelTest, LinesComeFromTheSubscriptionWithoutTheToken)
{
    // Served in base64. The first link takes its name from the part after "#"; the second has none
    // and is named by its place in the list, 线路 2.
    const QByteArray links = "vless://id@a.example:443#A\ntrojan://pw@b.example:8443\n";
    server.setReply(CannedReply{200, {{"Content-Type", "text/plain"}}, links.toBase64()});
    Membership membership;
    membership.subscribeUrl = server.url(u"/s/abc?flag=1"_s).toString();

    const QList<Line> lines = runTask(api.lines(membership));
    EXPECT_EQ(lines, (QList<Line>{Line{u"A"_s, u"vless://id@a.example:443#A"_s, std::nullopt, true},
                                  Line{u"线路 2"_s, u"trojan://pw@b.example:8443"_s, std::nullopt, true}}));
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest &request = server.requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/s/abc?flag=1");
    EXPECT_EQ(request.header("User-Agent"), "v2rayNG/1.10.0 Brassvane/1.0");
    EXPECT_EQ(request.header("accept"), "application/json");
    EXPECT_EQ(request.header("Authorization"), std::nullopt);

    // The body still holds two usable links, so it is the status that makes this call fail.
    server.setReply(CannedReply{404, {}, links});
    EXPECT_EQ(failure(api.lines(membership)).message(), AccountError::serverTroubleMessage);

    server.setReply(CannedReply{200, {}, "<html>nothing here</html>"});
    EXPECT_TRUE(runTask(api.lines(membership)).isEmpty()); // not an error
}

TEST_F(PanelTest, SubscriptionAddressesThatCannotBeFetched)
{
    // Each is turned down before a connection is made and gets the ordinary server-trouble text. A
    // plain http address is left to SecretsTravelOnlyOverTls, since it has a message of its own.
    for (const QString &address : {u""_s, u"no scheme"_s, u"https://exa mple.com/s"_s, u"file:///etc/hosts"_s,
                                   u"ftp://127.0.0.1/s"_s}) {
        Membership membership;
        membership.subscribeUrl = address;
        EXPECT_EQ(failure(api.lines(membership)).message(), AccountError::serverTroubleMessage) << address.toStdString();
    }
    EXPECT_EQ(server.connectionsAccepted(), 0);
}

TEST_F(PanelTest, SecretsTravelOnlyOverTls)
{
    QTcpServer plain; // would take the password in the clear
    // Port 0 lets the system pick a free port. The listener never answers: a waiting connection
    // alone would show that the client had begun to talk to it.
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
    const PanelApi clear{u"http://127.0.0.1:%1"_s.arg(plain.serverPort())};
    const AccountError refused = failure(clear.signIn(u"a@b.example"_s, u"pw"_s));
    EXPECT_EQ(refused.message(), u"账户服务的地址不是 https 加密地址，为保护密码已拒绝连接"_s);
    EXPECT_EQ(failure(clear.membership(u"token"_s)).message(), refused.message());

    Membership membership;
    membership.subscribeUrl = u"http://127.0.0.1:%1/s/abc"_s.arg(plain.serverPort());
    EXPECT_EQ(failure(api.lines(membership)).message(), u"订阅地址不是 https 加密地址，已拒绝下载"_s);
    // Waiting runs the event loop, so a connection that arrives late is noticed as well. The check
    // passes only when the time runs out with none.
    EXPECT_FALSE(spinUntil([&] { return plain.hasPendingConnections(); }, 100ms));
}

TEST_F(PanelTest, AnswersPastTheLimitAreRefusedWithoutReadingThemWhole)
{
    constexpr qint64 hundredMegabytes = 100ll * 1024 * 1024;
    Membership membership;
    // A stated length lets the client refuse early; without one it has to count the bytes as they
    // arrive. Both ways must end in the same "too large" message.
    for (const bool statesItsLength : {true, false}) {
        SCOPED_TRACE(statesItsLength ? "length stated" : "no length stated");
        HttpsTestServer subscription{TestCertificates::get().signedByAuthority};
        subscription.setReply(CannedReply{.status = 200, .streamed = hundredMegabytes, .streamWithoutLength = !statesItsLength});
        membership.subscribeUrl = subscription.url(u"/s/abc"_s).toString();
        EXPECT_TRUE(failure(api.lines(membership)).message().contains(u"太大"_s));
        // The server may have sent some data past the limit before the client breaks off, hence
        // twice the limit. That is still meant to be far from the full hundred megabytes.
        EXPECT_LT(subscription.bytesStreamed(), 2 * settings::maxAnswerBytes);
    }
    // The panel's own answers likewise.
    server.setReply(CannedReply{.status = 200, .streamed = hundredMegabytes, .streamWithoutLength = true});
    EXPECT_TRUE(failure(api.signIn(u"a@b.example"_s, u"pw"_s)).message().contains(u"太大"_s));
    EXPECT_LT(server.bytesStreamed(), 2 * settings::maxAnswerBytes);
}

TEST_F(PanelTest, EachRequestHasItsOwnConnectionClosedWhenItCompletes)
{
    answer(200, R"({"data":{"auth_data":"tok"}})");
    runTask(api.signIn(u"a@b.example"_s, u"pw"_s));
    // The server keeps connections alive; the client has closed its own by the time the call completes.
    EXPECT_EQ(server.openConnections() - server.connectionsClosedByClient(), 0);
    EXPECT_TRUE(spinUntil([&] { return server.openConnections() == 0; }));
    runTask(api.signIn(u"a@b.example"_s, u"pw"_s));
    EXPECT_TRUE(spinUntil([&] { return server.openConnections() == 0; }));
    // Two calls, two connections: a client that reused the first one would leave the count at 1.
    EXPECT_EQ(server.connectionsAccepted(), 2);
}

TEST_F(PanelTest, RequestsThatDoNotCompleteAreUnreachable)
{
    // Shortens the wait for this test only, as api belongs to the fixture object.
    api.timeout = 300ms;
    const std::vector<std::pair<const char *, CannedReply::Stall>> stalls{
        {"no TLS handshake", CannedReply::Stall::Handshake},
        {"no response head", CannedReply::Stall::Head},
        {"body never ends", CannedReply::Stall::Body},
    };
    for (const auto &[what, stall] : stalls) {
        // The body would sign in successfully if it arrived whole, so the stall is the only cause
        // of failure. With Body, a reply that has begun but does not end must still run into the
        // timeout.
        server.setReply(CannedReply{200, {}, R"({"data":{"auth_data":"tok"}})", stall});
        LoopTicker ticker;
        QElapsedTimer clock;
        clock.start();
        const AccountError error = failure(api.signIn(u"a@b.example"_s, u"pw"_s));
        EXPECT_EQ(error.message(), AccountError::unreachableMessage) << what;
        // The lower bound shows that the call really waited for its 300 ms timeout instead of
        // failing at once for another reason; it is a little lower to allow for timer inaccuracy.
        // The upper bound shows that the timeout works at all three stages.
        EXPECT_GE(clock.elapsed(), 250) << what;
        EXPECT_LT(clock.elapsed(), 3000) << what;
        EXPECT_GT(ticker.ticks(), 20) << what << ": the event loop stalled while waiting";
    }
}

TEST_F(PanelTest, CertificatesThatFailVerificationSayTheConnectionIsNotSecure)
{
    const TestCertificates &certificates = TestCertificates::get();
    struct Case
    {
        const char *what;
        CertifiedKey identity;
        bool systemTrust; // else only the test authority is trusted
        QString why;
    };
    // Each reason holds a Chinese explanation followed by Qt's own error text in brackets, so
    // these strings depend on the wording of the Qt in use. The last case presents a certificate
    // that the other tests accept; it fails only because the client is built without the test
    // authority.
    const std::vector<Case> cases{
        {"expired", certificates.expired, false, u"服务器的证书已经过期（The certificate has expired）"_s},
        {"made out to another name", certificates.wrongName, false,
         u"服务器的证书不是这个地址的（The host name did not match any of the valid hosts for this certificate）"_s},
        {"self-signed", certificates.pinned, false, u"服务器的证书不可信（The certificate is self-signed, and untrusted）"_s},
        // The test authority is trusted by the tests' client only, not by the system's store.
        {"from an authority the system does not trust", certificates.signedByAuthority, true,
         u"服务器的证书不可信（The issuer certificate of a locally looked up certificate could not be found）"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HttpsTestServer panel(c.identity);
        // The reply would grant a token, so a client that ignored the certificate error would sign
        // in and fail the test.
        panel.setReply(CannedReply{200, {}, R"({"data":{"auth_data":"tok"}})"});
        const PanelApi client = c.systemTrust ? PanelApi{panel.url().toString()} : panelAt(panel);
        EXPECT_EQ(failure(client.signIn(u"a@b.example"_s, u"pw"_s)).message(), u"连接不安全，已停止："_s + c.why);
        // One connection shows that the client did reach the server and did not try again after
        // the refusal.
        EXPECT_EQ(panel.connectionsAccepted(), 1);
        EXPECT_TRUE(panel.requests().isEmpty()); // refused in the handshake: the password never left
    }
}

TEST_F(PanelTest, RedirectsToPlainHttpSayTheHttpsMessage)
{
    QTcpServer plain; // would take the token or the member's lines in the clear
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
    const QByteArray clear = "http://127.0.0.1:" + QByteArray::number(plain.serverPort()) + "/s/abc";
    // The first address is https and passes the client's check, so the redirect's target has to be
    // checked as well. The message is the one for a plain http panel address, not the general
    // server-trouble text.
    server.setReplyFor("/api/v1/passport/auth/login", CannedReply{302, {{"Location", clear}}, ""});
    EXPECT_EQ(failure(api.signIn(u"a@b.example"_s, u"pw"_s)).message(),
              u"账户服务的地址不是 https 加密地址，为保护密码已拒绝连接"_s);

    // Redirects are followed for subscriptions, but not from https down to http.
    server.setReplyFor("/s/old", CannedReply{301, {{"Location", clear}}, ""});
    Membership membership;
    membership.subscribeUrl = server.url(u"/s/old"_s).toString();
    EXPECT_EQ(failure(api.lines(membership)).message(), u"订阅地址不是 https 加密地址，已拒绝下载"_s);
    EXPECT_FALSE(spinUntil([&] { return plain.hasPendingConnections(); }, 100ms));
}

TEST(Panel, NothingListeningIsUnreachable)
{
    // Listening and closing again yields a port number on which nothing listens, so the connection
    // is refused. The fixture is not used, as no server is wanted; that is why the error is caught
    // by hand here and not through failure().
    QTcpServer reserve;
    ASSERT_TRUE(reserve.listen(QHostAddress::LocalHost, 0));
    const quint16 port = reserve.serverPort();
    reserve.close();
    const PanelApi api{u"https://127.0.0.1:%1"_s.arg(port)};
    try {
        runTask(api.membership(u"tok"_s));
        ADD_FAILURE() << "no AccountError";
    } catch (const AccountError &error) {
        EXPECT_EQ(error.message(), AccountError::unreachableMessage);
        // A token was sent, but without an answer from the panel nothing can be said about the
        // login, so the user must not be signed out.
        EXPECT_FALSE(error.loginExpired());
    }
}

TEST(Panel, AddressFromTheEnvironment)
{
    // fromSettings() reads the variable at each call, so it has to be set before the first one and
    // removed after the last, or later tests in this process would see it.
    qputenv("DORVIKA_PANEL_URL", "https://panel.test.example");
    EXPECT_EQ(PanelApi::fromSettings().baseUrl, u"https://panel.test.example"_s);
    EXPECT_EQ(PanelApi::fromSettings().timeout, 12s);
    // No value means that no trust list of its own was configured. This holds only while
    // DORVIKA_PANEL_CA is unset, which the test below restores when it ends.
    EXPECT_EQ(PanelApi::fromSettings().authorities, std::nullopt);
    qunsetenv("DORVIKA_PANEL_URL");
}

TEST_F(PanelTest, AnAuthorityFileFromTheEnvironmentIsTheOnlyOneTrusted)
{
    QTemporaryDir dir;
    // Writes the file and returns its path. The QFile closes, and so flushes, when the lambda
    // returns, before any client reads it; the files last as long as dir.
    const auto pemFile = [&dir](const QString &name, const QByteArray &pem) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(pem) == pem.size());
        return file.fileName();
    };
    // Only the first file may lead to a sign-in. A missing file or one without certificates does
    // not make fromSettings() fail: the client is built, and its connection is then refused as not
    // secure.
    const struct
    {
        const char *what;
        QString file;
        bool trusted;
    } cases[] = {
        {"the server's authority", pemFile(u"authority.pem"_s, TestCertificates::get().authority.toPem()), true},
        {"another certificate", pemFile(u"other.pem"_s, TestCertificates::get().otherSelfSigned.certificate.toPem()), false},
        {"a file that is not there", dir.filePath(u"missing.pem"_s), false},
        {"a file without certificates", pemFile(u"empty.pem"_s, "not a certificate\n"), false},
    };
    answer(200, R"({"data":{"auth_data":"tok"}})");
    QString base = server.url().toString();
    if (base.endsWith(u'/'))
        base.chop(1);
    qputenv("DORVIKA_PANEL_URL", base.toUtf8());
    for (const auto &c : cases) {
        // Set anew for each case before fromSettings(), which picks up the file for the client it
        // builds.
        qputenv("DORVIKA_PANEL_CA", c.file.toUtf8());
        const PanelApi configured = PanelApi::fromSettings();
        if (c.trusted) {
            EXPECT_EQ(runTask(configured.signIn(u"a@b.example"_s, u"pw"_s)), u"tok"_s) << c.what;
        } else {
            EXPECT_TRUE(failure(configured.signIn(u"a@b.example"_s, u"pw"_s)).message().startsWith(u"连接不安全"_s))
                << c.what;
        }
    }
    EXPECT_EQ(server.requests().size(), 1); // the untrusted runs never sent the password
    qunsetenv("DORVIKA_PANEL_CA");
    qunsetenv("DORVIKA_PANEL_URL");
}

TEST_F(PanelTest, RedirectsAreFollowedOnlyForTheSubscription)
{
    const QByteArray elsewhere = server.url(u"/elsewhere"_s).toEncoded();
    // The token is never carried to another address.
    server.setReplyFor("/api/v1/user/getSubscribe", CannedReply{302, {{"Location", elsewhere}}, ""});
    // The redirect's target would give a valid membership, so following it would succeed and be
    // noticed. The single recorded request confirms that the client stopped at the 302.
    server.setReply(CannedReply{200, {}, R"({"data":{"plan":{"name":"x"}}})"});
    EXPECT_EQ(failure(api.membership(u"tok"_s)).message(), AccountError::serverTroubleMessage);
    ASSERT_EQ(server.requests().size(), 1);

    // The subscription address carries no token, and services move it around.
    server.setReplyFor("/s/old", CannedReply{301, {{"Location", elsewhere}}, ""});
    // Replaces the general reply while the one for /s/old stays in place. The link is sent as
    // plain text this time: a subscription need not be in base64.
    server.setReply(CannedReply{200, {}, "trojan://pw@b.example:8443#B"});
    Membership membership;
    membership.subscribeUrl = server.url(u"/s/old"_s).toString();
    EXPECT_EQ(runTask(api.lines(membership)),
              (QList<Line>{Line{u"B"_s, u"trojan://pw@b.example:8443#B"_s, std::nullopt, true}}));
    // (Qt may send the first request twice around a redirect; what matters is where it ends.)
    EXPECT_EQ(server.requests().last().target, "/elsewhere");
    EXPECT_EQ(server.requests().last().header("User-Agent"), "v2rayNG/1.10.0 Brassvane/1.0");
    EXPECT_EQ(server.requests().last().header("Authorization"), std::nullopt);
}

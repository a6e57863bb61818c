/*
 * Follows a feed from its setting to its lines: a text of URL, key and certificate becomes a
 * FeedConfig, fetchFeed sends the key over TLS to the server holding that certificate, and
 * parseFeed turns the JSON answer into Line values. An HttpsTestServer plays the other side with
 * canned replies and records requests, connections and decrypted bytes, so a test can show what
 * was not sent as well as what was. HTTP errors, unusable answers, time-outs and foreign
 * certificates all end in the same empty result.
 */
#include "core/line_feed.h"

#include "https_test_server.h"
#include "run_task.h"
#include "test_certificates.h"

#include <dorvika/settings.h>

#include <QElapsedTimer>
#include <QSslConfiguration>

#include <gtest/gtest.h>

using namespace dorvika;
using namespace dorvika::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString feedKey = u"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"_s;

// The first entry has a name, the second neither a name nor a fragment, so the fetch test meets
// both a given and a numbered name. The members city and version leave no trace in the expected
// lines.
const QByteArray twoLines = R"({"lines":[{"link":"vless://id@a.example:443#A","name":"东京 01","city":"jp-tokyo"},)"
                            R"({"link":"trojan://pw@b.example:8443"}],"version":3})";

// Only the URL depends on the server passed in. The certificate is the pinned one in each case, as
// base64 of its DER bytes, which lets a test point a valid configuration at the wrong server.
FeedConfig configFor(const HttpsTestServer &server)
{
    const QByteArray der = TestCertificates::get().pinned.certificate.toDer();
    return FeedConfig{server.url(u"/v1/lines"_s).toString(), feedKey, QString::fromLatin1(der.toBase64())};
}

CannedReply json(int status, const QByteArray &body)
{
    return CannedReply{status, {{"Content-Type", "application/json"}}, body};
}

} // namespace

TEST(FeedConfig, Parse)
{
    struct Case
    {
        QString text;
        std::optional<FeedConfig> config;
    };
    // A usable text has exactly three non-empty parts and an https URL. Whitespace is trimmed at
    // the ends of the whole text only: the key " k " keeps its spaces, while the space and newline
    // after c go.
    const std::vector<Case> cases{
        {u"https://127.0.0.1:9443/v1/lines|k|Y2VydA=="_s, FeedConfig{u"https://127.0.0.1:9443/v1/lines"_s, u"k"_s, u"Y2VydA=="_s}},
        {u"  https://h/v1/lines| k |c \n"_s, FeedConfig{u"https://h/v1/lines"_s, u" k "_s, u"c"_s}},
        {u"https://h/v1/lines|k"_s, std::nullopt},
        {u"https://h/v1/lines|k|c|d"_s, std::nullopt},
        {u"http://h/v1/lines|k|c"_s, std::nullopt},
        {u"https://h/v1/lines||c"_s, std::nullopt},
        {u"https://h/v1/lines|k|"_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FeedConfig::parse(c.text), c.config) << c.text.toStdString();
}

TEST(FeedConfig, FromTheEnvironmentOrTheBuild)
{
    qputenv("DORVIKA_FEED", "https://127.0.0.1:9443/v1/lines|k|Y2VydA==");
    EXPECT_EQ(FeedConfig::fromSettings(), FeedConfig::parse(u"https://127.0.0.1:9443/v1/lines|k|Y2VydA=="_s));
    // A variable that is set but unusable gives none, even in a build with a feed of its own;
    // there is no falling back to it.
    qputenv("DORVIKA_FEED", "http://127.0.0.1:9443/v1/lines|k|Y2VydA==");
    EXPECT_EQ(FeedConfig::fromSettings(), std::nullopt);
    qunsetenv("DORVIKA_FEED");
    if (QByteArray(settings::feed).isEmpty()) {
        EXPECT_EQ(FeedConfig::fromSettings(), std::nullopt); // no feed in this build: nothing is fetched
    }
}

TEST(ParseFeed, Elements)
{
    const QString text = uR"({"lines":[
        {"link":"vless://id@a.example:443"},
        {"link":"tuic://id@x.example:443","name":"refused scheme"},
        {"link":"vless://id@no-port.example"},
        "not an object",
        {"name":"no link"},
        {"link":42},
        {"link":"  trojan://pw@b.example:8443  ","name":""},
        {"link":"ss://YWVzOnB3@c.example:8388#Frag","name":7},
        {"link":"hy2://pw@d.example:443#Frag"," name":"x","name":"  padded  "},
        {"link":"vless://id@a.example:443"},
        {"link":"vless://id@e.example:443","name":"\u202eexe.evil\u200b 01\nvless://id@x:1"},
        {"link":"vless://id@f.example:443#Frag","name":"\u200b\u202c"}
    ]})"_s;
    // The number in a made-up name is the line's place among all kept lines, named ones included:
    // the repeated link is the fifth one kept, hence 5 although only two numbers were used before
    // it. Invisible characters are dropped from names, and a newline becomes a space.
    const QList<Line> expected{
        Line{u"线路 1"_s, u"vless://id@a.example:443"_s, std::nullopt, true},
        Line{u"线路 2"_s, u"trojan://pw@b.example:8443"_s, std::nullopt, true}, // skipped ones use up no number
        Line{u"Frag"_s, u"ss://YWVzOnB3@c.example:8388#Frag"_s, std::nullopt, true},
        Line{u"  padded  "_s, u"hy2://pw@d.example:443#Frag"_s, std::nullopt, true},
        Line{u"线路 5"_s, u"vless://id@a.example:443"_s, std::nullopt, true}, // repeats are the book's business
        Line{u"exe.evil 01 vless://id@x:1"_s, u"vless://id@e.example:443"_s, std::nullopt, true},
        Line{u"Frag"_s, u"vless://id@f.example:443#Frag"_s, std::nullopt, true}, // nothing visible: no name
    };
    EXPECT_EQ(parseFeed(text), expected);
}

TEST(ParseFeed, NotAFeed)
{
    for (const QString &text : {u""_s, u"lines"_s, u"[]"_s, uR"([{"link":"vless://id@a.example:443"}])"_s, u"{}"_s,
                                uR"({"lines":{}})"_s, uR"({"Lines":[]})"_s, uR"({"lines":"vless://id@a.example:443"})"_s})
        EXPECT_EQ(parseFeed(text), std::nullopt) << text.toStdString();
    // For the parser an empty list is a valid feed; it is fetchFeed that turns it into none.
    EXPECT_EQ(parseFeed(uR"({"lines":[]})"_s), QList<Line>{});
}

TEST(FetchFeed, ThePinnedServerGivesTheLines)
{
    HttpsTestServer server(TestCertificates::get().pinned);
    server.setReply(json(200, twoLines));
    LoopTicker ticker;
    const auto lines = runTask(fetchFeed(configFor(server)));
    EXPECT_EQ(lines, (QList<Line>{Line{u"东京 01"_s, u"vless://id@a.example:443#A"_s, std::nullopt, true},
                                  Line{u"线路 2"_s, u"trojan://pw@b.example:8443"_s, std::nullopt, true}}));
    EXPECT_GT(ticker.ticks(), 0);

    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest &request = server.requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/v1/lines");
    EXPECT_EQ(request.header("X-DV-Key"), feedKey.toUtf8());
    EXPECT_EQ(request.body, "");
    EXPECT_TRUE(spinUntil([&] { return server.openConnections() == 0; })); // the client is closed
}

TEST(FetchFeed, AnyOtherCertificateNeverReceivesTheKey)
{
    const TestCertificates &certificates = TestCertificates::get();
    HttpsTestServer pinned(certificates.pinned);
    HttpsTestServer otherSelfSigned(certificates.otherSelfSigned);
    HttpsTestServer vouchedFor(certificates.signedByAuthority);

    // Let the process trust the authority that signed the third server, as a public one would be.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.addCaCertificate(certificates.authority);
    QSslConfiguration::setDefaultConfiguration(trusting);

    // The first certificate has no authority behind it, while the second passes the ordinary chain
    // check thanks to the authority added above. Both must fail, because only the pinned
    // certificate counts.
    for (HttpsTestServer *server : {&otherSelfSigned, &vouchedFor}) {
        server->setReply(json(200, twoLines));
        FeedConfig config = configFor(pinned); // the pinned certificate...
        config.url = server->url(u"/v1/lines"_s).toString(); // ...but another server
        EXPECT_EQ(runTask(fetchFeed(config)), std::nullopt);
        // The connection is opened but ends during the TLS handshake, so no request, and with it
        // no key, gets through.
        EXPECT_EQ(server->connectionsAccepted(), 1);
        EXPECT_TRUE(server->requests().isEmpty());
        EXPECT_EQ(server->bytesDecrypted(), 0);
    }
    // The default configuration holds for the whole process. The loop uses EXPECT and not ASSERT,
    // so a failed check still gets here.
    QSslConfiguration::setDefaultConfiguration(saved);
}

TEST(FetchFeed, AnswersWithoutUsableLinesGiveNone)
{
    HttpsTestServer server(TestCertificates::get().pinned);
    // The three error statuses carry a good body, so the status alone has to reject them. In the
    // last reply the link is fine, but the byte \xff cannot occur in UTF-8 and spoils the whole
    // answer.
    const std::vector<std::pair<const char *, CannedReply>> replies{
        {"401", json(401, twoLines)},
        {"404", json(404, twoLines)},
        {"500", json(500, twoLines)},
        {"not JSON", json(200, "<html>feed</html>")},
        {"an array", json(200, R"([{"link":"vless://id@a.example:443"}])")},
        {"no lines", json(200, R"({"items":[]})")},
        {"an empty list", json(200, R"({"lines":[]})")},
        {"only refused links", json(200, R"({"lines":[{"link":"tuic://id@a.example:443"}]})")},
        {"not UTF-8", json(200, "{\"lines\":[{\"link\":\"vless://id@a.example:443\",\"name\":\"\xff\"}]}")},
    };
    for (const auto &[what, reply] : replies) {
        server.setReply(reply);
        EXPECT_EQ(runTask(fetchFeed(configFor(server))), std::nullopt) << what;
    }
    // One request for each reply: a failed fetch is not repeated.
    EXPECT_EQ(server.requests().size(), qsizetype(replies.size()));

    // The feed is one fixed address: a redirect is not followed, even to good lines.
    server.setReply(json(200, twoLines));
    // The good lines remain the reply for other paths, so following the redirect to /moved would
    // give a result.
    server.setReplyFor("/v1/lines", CannedReply{302, {{"Location", server.url(u"/moved"_s).toEncoded()}}, ""});
    EXPECT_EQ(runTask(fetchFeed(configFor(server))), std::nullopt);
    EXPECT_EQ(server.requests().last().target, "/v1/lines");
}

TEST(FetchFeed, AnAnswerPastTheLimitGivesNoneWithoutBeingReadWhole)
{
    HttpsTestServer server{TestCertificates::get().pinned};
    // No length is announced for these 100 MiB, so the limit has to be applied while the bytes
    // come in.
    server.setReply(CannedReply{.status = 200, .streamed = 100ll * 1024 * 1024, .streamWithoutLength = true});
    EXPECT_FALSE(runTask(fetchFeed(configFor(server))));
    // Twice the limit leaves room for what was already on its way in buffers when the client
    // stopped reading.
    EXPECT_LT(server.bytesStreamed(), 2 * settings::maxAnswerBytes);
}

TEST(FetchFeed, AStalledServerGivesNoneAfterTheTimeout)
{
    HttpsTestServer server(TestCertificates::get().pinned);
    // The server falls silent at three depths: during the handshake, before the response head and
    // in the body. The one time-out has to cover them all.
    for (const CannedReply::Stall stall :
         {CannedReply::Stall::Handshake, CannedReply::Stall::Head, CannedReply::Stall::Body}) {
        server.setReply(CannedReply{200, {}, twoLines, stall});
        LoopTicker ticker;
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(runTask(fetchFeed(configFor(server), 300ms)), std::nullopt) << int(stall);
        EXPECT_GE(clock.elapsed(), 250) << int(stall);
        EXPECT_LT(clock.elapsed(), 3000) << int(stall);
        EXPECT_GT(ticker.ticks(), 20) << int(stall);
    }
}

TEST(FetchFeed, ConfigurationsThatAreNotUsed)
{
    HttpsTestServer server(TestCertificates::get().pinned);
    server.setReply(json(200, twoLines));
    const FeedConfig good = configFor(server);

    // Each variant spoils a single field of a working configuration, so that field alone explains
    // the result.
    FeedConfig plainHttp = good;
    plainHttp.url.replace(u"https://"_s, u"http://"_s);
    FeedConfig noKey = good;
    noKey.key.clear();
    FeedConfig badCertificate = good;
    badCertificate.cert = u"not*base64"_s;
    for (const FeedConfig &config : {plainHttp, noKey, badCertificate})
        EXPECT_EQ(runTask(fetchFeed(config)), std::nullopt) << config.url.toStdString();
    // The configurations are turned down before a connection is opened, so the key never goes out
    // over plain HTTP.
    EXPECT_EQ(server.connectionsAccepted(), 0);
}

/*
 * Pins down how outboundFromLink turns a share link into the JSON object for the core, or refuses
 * it with UnsupportedLink. Tables of links feed two helpers: outboundText serialises the result,
 * and refusal catches the exception and keeps its message, so a case expects either an exact text
 * or an exact message. The VLESS tests call these directly; the tests for VMess, Trojan,
 * Shadowsocks and Hysteria2 go through expectOutbounds and expectRefusals. Two tests also parse a
 * link with Line and require the same host and port, and the last one checks summarizeLink.
 */
#include "core/share_link.h"
#include "model/lines.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace dorvika;
using namespace Qt::StringLiterals;

namespace {

// Comparing the dumped text rather than the parsed object also fixes the order of the keys and
// which optional keys are left out. A refused link throws out of here, so the caller has to expect
// an accepted link or catch UnsupportedLink.
QString outboundText(const QString &link, const QString &tag = u"p0"_s)
{
    return QString::fromStdString(outboundFromLink(link, tag).dump());
}

// Returns the message of the refusal, or nothing when the link is accepted. Only UnsupportedLink
// is caught; another exception leaves the helper and fails the test.
std::optional<QString> refusal(const QString &link)
{
    try {
        outboundFromLink(link, u"p0"_s);
    } catch (const UnsupportedLink &refused) {
        return refused.message();
    }
    return std::nullopt;
}

} // namespace

TEST(ShareLink, RefusalsInTheirOrder)
{
    const QString notALink = u"这不是线路链接"_s;
    const QString malformed = u"线路链接格式不对"_s;
    const QString incomplete = u"线路链接不完整"_s;
    const QString noKey = u"线路链接缺少 REALITY 公钥"_s;
    const QString badPort = u"线路链接的端口不对"_s;
    // Many links here have several faults, and the message shows which check comes first. With
    // "security=xtls&type=h2" the security is named, and with "type=h2&security=reality" the
    // missing key, so the transport is judged last. Schemes are matched in any case and named in
    // lower case, as WireGuard shows, but parameter values are case-sensitive: "TLS" and "WS" are
    // refused and quoted as written. Quoted values are decoded first: "%E4%B8%AD+1" appears as "中
    // 1".
    const struct
    {
        QString link;
        QString message;
    } cases[] = {
        {u""_s, notALink},
        {u"not a link"_s, notALink},
        {u"://u@h:443"_s, notALink},
        {u"tuic://uuid:pw@h:443#HK"_s, u"电脑版还不支持 tuic 线路"_s},
        {u"WireGuard://key@h:51820"_s, u"电脑版还不支持 wireguard 线路"_s},
        {u"vlessx://u@h:443"_s, u"电脑版还不支持 vlessx 线路"_s},
        {u"vless://u@[::1:443"_s, malformed}, // an unclosed IP literal is no URI
        {u"vless://u@h:443/a b"_s, malformed},
        {u"vless://u@h:44x3"_s, badPort},
        {u"vless://u@h:-1?type=ws"_s, badPort},
        {u"VLESS://u@[::1]:1234567890123456#x"_s, badPort},
        {u"vless://u:pw@h:http"_s, badPort},
        {u"vless://u@h"_s, incomplete},
        {u"vless://u@h:"_s, incomplete},
        {u"vless://@h:443"_s, incomplete},
        {u"vless://u@:443"_s, incomplete},
        {u"vless:u@h:443"_s, incomplete},
        {u"vless://h:443?security=xtls"_s, incomplete}, // incompleteness is tested before the query
        {u"vless://u@h:443?security=reality"_s, noKey},
        {u"vless://u@h:443?security=reality&pbk="_s, noKey},
        {u"vless://u@h:443?pbk=K&security=reality&pbk="_s, noKey}, // the last repeat counts
        {u"vless://u@h:443?type=h2&security=reality"_s, noKey},
        {u"vless://u@h:443?security=xtls"_s, u"电脑版不支持这种加密方式（xtls）"_s},
        {u"vless://u@h:443?security=TLS"_s, u"电脑版不支持这种加密方式（TLS）"_s},
        {u"vless://u@h:443?security=xtls&type=h2"_s, u"电脑版不支持这种加密方式（xtls）"_s},
        {u"vless://u@h:443?type=h2"_s, u"电脑版不支持这种传输方式（h2）"_s},
        {u"vless://u@h:443?type=WS"_s, u"电脑版不支持这种传输方式（WS）"_s},
        {u"vless://u@h:443?type=ws&type=kcp"_s, u"电脑版不支持这种传输方式（kcp）"_s},
        {u"vless://u@h:443?security=reality&pbk=K&type=quic"_s, u"电脑版不支持这种传输方式（quic）"_s},
        {u"vless://u@h:443?type=%E4%B8%AD+1"_s, u"电脑版不支持这种传输方式（中 1）"_s},
    };
    // An accepted link gives an empty optional, which equals no message, so a link that is wrongly
    // accepted fails as well.
    for (const auto &c : cases)
        EXPECT_EQ(refusal(c.link), c.message) << c.link.toStdString();
}

TEST(ShareLink, TheProbeAndTheCoreNameTheSameServer)
{
    // An unpaired surrogate becomes "?" on its way to the core, which would start the query there.
    const QString link = u"vless://u@a.example:443"_s + QChar(0xD800) + u"@b.example:8443?type=ws#x"_s;
    // The link can be read in two ways: as a.example on 443 if the surrogate has already become
    // "?", or as b.example on 8443 if the last "@" ends the user part. The test does not say which
    // is right, only that Line and outboundFromLink must agree; otherwise the latency of one
    // server would be shown for a connection to another.
    const Line line{u"x"_s, link};
    const auto outbound = outboundFromLink(link, u"p0"_s);
    // This refers into outbound, which therefore has to stay alive while server is read.
    const auto &server = outbound["settings"]["vnext"][0];
    EXPECT_EQ(line.host(), QString::fromStdString(server["address"].get<std::string>()));
    EXPECT_EQ(line.port(), server["port"].get<qint64>());
}

TEST(ShareLink, RefusalCarriesItsMessageAsUtf8)
{
    try {
        outboundFromLink(u"tuic://pw@h:443"_s, u"p0"_s);
        // Reached only if nothing was thrown; without it an accepted link would pass the test
        // silently.
        FAIL() << "not refused";
    } catch (const std::exception &error) {
        EXPECT_STREQ(error.what(), "电脑版还不支持 tuic 线路");
    }
}

TEST(ShareLink, OutboundTextForEachOptionalKey)
{
    // These two are fragments without their braces; the loop below puts them into the full object.
    // They are what a case gets when it sets no user or server of its own.
    const char *plainUser = R"("id":"u","encryption":"none","flow":"")";
    const char *plainServer = R"("address":"h","port":443)";
    // Points that are easy to miss in the table: a "+" stays a plus in the user part but becomes a
    // space in the query, so "a%2Bb+c%40d" gives "a+b+c@d" while "b+c%20d" gives "b c d". A broken
    // escape such as "%zz" is kept as it stands. Keys are decoded before they are compared, so
    // "%66low" is a repeat of "flow" and replaces its value. Without sni, TLS takes the server's
    // host as its serverName, whereas REALITY leaves it empty. An empty entry inside alpn is kept.
    const struct
    {
        QString link;
        const char *stream;
        // Null means the default fragment, so a case spells out only the part it is about.
        const char *user = nullptr;
        const char *server = nullptr;
    } cases[] = {
        // Defaults, and empty parameters counting as absent.
        {u"vless://u@h:443"_s, R"({"network":"tcp","security":"none"})"},
        {u"VLESS://u@h:443?type=&security=&encryption=&flow=#Tokyo"_s, R"({"network":"tcp","security":"none"})"},
        {u" \tvless://u@h:443\n"_s, R"({"network":"tcp","security":"none"})"},
        {u"vless://u@h:443?type=raw"_s, R"({"network":"raw","security":"none"})"},
        {u"vless://u@h:443?type=tcp&security=none"_s, R"({"network":"tcp","security":"none"})"},
        // Server and user.
        {u"vless://u@[2001:db8::1]:8443"_s, R"({"network":"tcp","security":"none"})", nullptr,
         R"("address":"2001:db8::1","port":8443)"},
        {u"vless://u@h:70000"_s, R"({"network":"tcp","security":"none"})", nullptr, R"("address":"h","port":70000)"},
        {u"vless://a%2Bb+c%40d@h:443"_s, R"({"network":"tcp","security":"none"})",
         R"("id":"a+b+c@d","encryption":"none","flow":"")"},
        {u"vless://u%zz@h:443"_s, R"({"network":"tcp","security":"none"})",
         R"("id":"u%zz","encryption":"none","flow":"")"},
        {u"vless://u@h:443?encryption=mlkem&flow=xtls-rprx-vision"_s, R"({"network":"tcp","security":"none"})",
         R"("id":"u","encryption":"mlkem","flow":"xtls-rprx-vision")"},
        // Query parsing: "+" and escapes in keys and values, the last repeat, pieces without "=".
        {u"vless://u@h:443?flow=a&%66low=b+c%20d&=x&flow2&encryption"_s, R"({"network":"tcp","security":"none"})",
         R"("id":"u","encryption":"none","flow":"b c d")"},
        {u"vless://u@h:443?flow=a=b"_s, R"({"network":"tcp","security":"none"})",
         R"("id":"u","encryption":"none","flow":"a=b")"},
        // REALITY.
        {u"vless://u@h:443?security=reality&pbk=KEY"_s,
         R"({"network":"tcp","security":"reality","realitySettings":{"serverName":"","fingerprint":"chrome","publicKey":"KEY","shortId":""}})"},
        {u"vless://u@h:443?security=reality&pbk=KEY&sni=a.example&fp=firefox&sid=0a1b&spx=%2Fstart"_s,
         R"({"network":"tcp","security":"reality","realitySettings":{"serverName":"a.example","fingerprint":"firefox","publicKey":"KEY","shortId":"0a1b","spiderX":"/start"}})"},
        {u"vless://u@h:443?security=reality&pbk=KEY&fp=&sni=&sid=&spx="_s,
         R"({"network":"tcp","security":"reality","realitySettings":{"serverName":"","fingerprint":"chrome","publicKey":"KEY","shortId":""}})"},
        // TLS.
        {u"vless://u@h:443?security=tls"_s, R"({"network":"tcp","security":"tls","tlsSettings":{"serverName":"h"}})"},
        {u"vless://u@h:443?security=tls&sni=s.example&sni=&fp=&alpn="_s,
         R"({"network":"tcp","security":"tls","tlsSettings":{"serverName":"h"}})"},
        {u"vless://u@h:443?alpn=h2%2Chttp%2F1.1&fp=chrome&sni=s.example&security=tls"_s,
         R"({"network":"tcp","security":"tls","tlsSettings":{"serverName":"s.example","fingerprint":"chrome","alpn":["h2","http/1.1"]}})"},
        {u"vless://u@h:443?security=tls&alpn=h2,,h3"_s,
         R"({"network":"tcp","security":"tls","tlsSettings":{"serverName":"h","alpn":["h2","","h3"]}})"},
        // WebSocket, gRPC, XHTTP; the security object always comes before the transport object.
        {u"vless://u@h:443?type=ws"_s, R"({"network":"ws","security":"none","wsSettings":{"path":"/"}})"},
        {u"vless://u@h:443?type=ws&path=%2Fws%3Fed%3D2048&host=cdn.example"_s,
         R"({"network":"ws","security":"none","wsSettings":{"path":"/ws?ed=2048","host":"cdn.example"}})"},
        {u"vless://u@h:443?type=ws&host=%E4%B8%AD.example&security=tls"_s,
         R"({"network":"ws","security":"tls","tlsSettings":{"serverName":"h"},"wsSettings":{"path":"/","host":"中.example"}})"},
        {u"vless://u@h:443?type=grpc"_s, R"({"network":"grpc","security":"none","grpcSettings":{"serviceName":""}})"},
        {u"vless://u@h:443?type=grpc&serviceName=svc&security=reality&pbk=K"_s,
         R"({"network":"grpc","security":"reality","realitySettings":{"serverName":"","fingerprint":"chrome","publicKey":"K","shortId":""},"grpcSettings":{"serviceName":"svc"}})"},
        {u"vless://u@h:443?type=xhttp"_s, R"({"network":"xhttp","security":"none","xhttpSettings":{"path":"/"}})"},
        {u"vless://u@h:443?type=xhttp&mode=packet-up&host=x.example&path=%2Fx"_s,
         R"({"network":"xhttp","security":"none","xhttpSettings":{"path":"/x","host":"x.example","mode":"packet-up"}})"},
        {u"vless://u@h:443?type=xhttp&mode=auto&path="_s,
         R"({"network":"xhttp","security":"none","xhttpSettings":{"path":"/","mode":"auto"}})"},
    };
    for (const auto &c : cases) {
        const QString expected = uR"({"tag":"p0","protocol":"vless","settings":{"vnext":[{)"_s
                                 + QString::fromUtf8(c.server ? c.server : plainServer) + uR"(,"users":[{)"_s
                                 + QString::fromUtf8(c.user ? c.user : plainUser) + uR"(}]}]},"streamSettings":)"_s
                                 + QString::fromUtf8(c.stream) + u'}';
        EXPECT_EQ(outboundText(c.link), expected) << c.link.toStdString();
    }
}

TEST(ShareLink, TagIsTheCallersAndTextIsStable)
{
    const QString link = u"vless://u@h:443?type=ws&security=tls&alpn=h2#Tokyo"_s;
    // The tag comes first in the text and is taken from the caller, not from the name after "#",
    // which is Tokyo here.
    EXPECT_TRUE(outboundText(link, u"a1"_s).startsWith(uR"({"tag":"a1","protocol":"vless",)"_s));
    // Two calls with the same input must give identical text, so the result cannot depend on
    // anything like a hash order or a random value.
    EXPECT_EQ(outboundText(link, u"a1"_s), outboundText(link, u"a1"_s));
}

namespace {

// The outbound is a borrowed pointer: a case built from a std::string needs that string to live
// until expectOutbounds has returned.
struct Expected
{
    QString link;
    const char *outbound; // the whole object for tag p0
};

// Catches a refusal for each case, so that one link wrongly refused is reported with its message
// and the rest of the table still runs.
void expectOutbounds(const std::vector<Expected> &cases)
{
    for (const Expected &c : cases) {
        try {
            EXPECT_EQ(outboundText(c.link), QString::fromUtf8(c.outbound)) << c.link.toStdString();
        } catch (const UnsupportedLink &refused) {
            ADD_FAILURE() << c.link.toStdString() << " refused: " << refused.what();
        }
    }
}

// A link and the exact message it must be refused with.
struct Refused
{
    QString link;
    QString message;
};

// Accepted links fail here too, because refusal then returns an empty optional that equals no
// message.
void expectRefusals(const std::vector<Refused> &cases)
{
    for (const Refused &c : cases)
        EXPECT_EQ(refusal(c.link), c.message) << c.link.toStdString();
}

const QString kMalformed = u"线路链接格式不对"_s;
const QString kIncomplete = u"线路链接不完整"_s;
const QString kBadPort = u"线路链接的端口不对"_s;

// {"v":"2","ps":"东京 01","add":"v.example","port":"443","id":"b831381d-6324-4d53-ad4f-8cda48b30811","aid":"0",
//  "scy":"auto","net":"ws","type":"none","host":"cdn.example","path":"/ray?ed=2048","tls":"tls","sni":"s.example",
//  "alpn":"h2,http/1.1","fp":"chrome"}
const QString kVmessWs =
    u"eyJ2IjogIjIiLCAicHMiOiAi5Lic5LqsIDAxIiwgImFkZCI6ICJ2LmV4YW1wbGUiLCAicG9ydCI6ICI0NDMiLCAiaWQiOiAiYjgzMTM4MWQtNjMy"
    "NC00ZDUzLWFkNGYtOGNkYTQ4YjMwODExIiwgImFpZCI6ICIwIiwgInNjeSI6ICJhdXRvIiwgIm5ldCI6ICJ3cyIsICJ0eXBlIjogIm5vbmUiLCAi"
    "aG9zdCI6ICJjZG4uZXhhbXBsZSIsICJwYXRoIjogIi9yYXk/ZWQ9MjA0OCIsICJ0bHMiOiAidGxzIiwgInNuaSI6ICJzLmV4YW1wbGUiLCAiYWxw"
    "biI6ICJoMixodHRwLzEuMSIsICJmcCI6ICJjaHJvbWUifQ=="_s;
// {"v":"2","ps":"","add":"2001:db8::1","port":8443,"id":"u","aid":64,"net":"tcp","type":"none","tls":""}
const QString kVmessTcp =
    u"eyJ2IjogIjIiLCAicHMiOiAiIiwgImFkZCI6ICIyMDAxOmRiODo6MSIsICJwb3J0IjogODQ0MywgImlkIjogInUiLCAiYWlkIjogNjQsICJuZXQi"
    "OiAidGNwIiwgInR5cGUiOiAibm9uZSIsICJ0bHMiOiAiIn0="_s;

} // namespace

// VMess links come in two forms, a base64 JSON payload and a URI with a user and host. Both must
// end in the same kind of outbound.
TEST(ShareLink, VmessOutbounds)
{
    // In the payload the port is the string "443", and the number 8443 in the one behind the next
    // expected text; both come out as numbers. The "ps" name and the "type" value "none" leave no
    // trace in the outbound.
    const char *ws =
        R"({"tag":"p0","protocol":"vmess","settings":{"vnext":[{"address":"v.example","port":443,"users":[{"id":"b831381d-6324-4d53-ad4f-8cda48b30811","security":"auto"}]}]},)"
        R"("streamSettings":{"network":"ws","security":"tls","tlsSettings":{"serverName":"s.example","fingerprint":"chrome","alpn":["h2","http/1.1"]},"wsSettings":{"path":"/ray?ed=2048","host":"cdn.example"}}})";
    // "aid" has no place in the core's (AEAD) VMess.
    const char *tcp =
        R"({"tag":"p0","protocol":"vmess","settings":{"vnext":[{"address":"2001:db8::1","port":8443,"users":[{"id":"u","security":"auto"}]}]},)"
        R"("streamSettings":{"network":"tcp","security":"none"}})";
    // kVmessTcp ends in a single padding character, so removing one leaves a valid payload without
    // padding.
    QString unpadded = kVmessTcp;
    unpadded.chop(1);
    // Swaps the two characters in which the standard and URL-safe alphabets differ. The two
    // padding characters are cut off where the link is put together.
    QString urlSafe = kVmessWs;
    urlSafe.replace(u'+', u'-').replace(u'/', u'_');
    // The same payload is given with padding, without it, with percent-encoded padding and broken
    // by a newline after 40 characters, and must decode alike each time. Inside a payload the
    // meaning of a key depends on "net": "path" is the service name for grpc but the path for
    // xhttp, and "type" becomes the mode for xhttp while "gun" for grpc is dropped. In the URI
    // form the cipher comes from "encryption", and "security" still selects TLS.
    expectOutbounds({
        {u"vmess://"_s + kVmessWs, ws},
        {u"VMess://"_s + urlSafe.chopped(2), ws}, // URL-safe alphabet, no padding
        {u"vmess://"_s + kVmessWs.chopped(2) + u"%3D%3D"_s, ws},
        {u"vmess://"_s + kVmessWs.first(40) + u"\n"_s + kVmessWs.sliced(40), ws},
        {u"vmess://"_s + kVmessTcp, tcp},
        {u"vmess://"_s + unpadded + u"#spare"_s, tcp},
        // {"add":"g.example","port":443,"id":"u","net":"grpc","path":"svc","type":"gun","tls":"tls","scy":"chacha20-poly1305"}
        {u"vmess://eyJhZGQiOiAiZy5leGFtcGxlIiwgInBvcnQiOiA0NDMsICJpZCI6ICJ1IiwgIm5ldCI6ICJncnBjIiwgInBhdGgiOiAic3ZjIiwg"
         "InR5cGUiOiAiZ3VuIiwgInRscyI6ICJ0bHMiLCAic2N5IjogImNoYWNoYTIwLXBvbHkxMzA1In0"_s,
         R"({"tag":"p0","protocol":"vmess","settings":{"vnext":[{"address":"g.example","port":443,"users":[{"id":"u","security":"chacha20-poly1305"}]}]},)"
         R"("streamSettings":{"network":"grpc","security":"tls","tlsSettings":{"serverName":"g.example"},"grpcSettings":{"serviceName":"svc"}}})"},
        // {"add":"x.example","port":443,"id":"u","net":"xhttp","type":"packet-up","path":"/x"}
        {u"vmess://eyJhZGQiOiAieC5leGFtcGxlIiwgInBvcnQiOiA0NDMsICJpZCI6ICJ1IiwgIm5ldCI6ICJ4aHR0cCIsICJ0eXBlIjogInBhY2tl"
         "dC11cCIsICJwYXRoIjogIi94In0="_s,
         R"({"tag":"p0","protocol":"vmess","settings":{"vnext":[{"address":"x.example","port":443,"users":[{"id":"u","security":"auto"}]}]},)"
         R"("streamSettings":{"network":"xhttp","security":"none","xhttpSettings":{"path":"/x","mode":"packet-up"}}})"},
        // The URI form, with the keys of VLESS links and the cipher as "encryption".
        {u"vmess://a%2Bb@[2001:db8::5]:443?type=ws&security=tls&encryption=aes-128-gcm&host=cdn.example#n"_s,
         R"({"tag":"p0","protocol":"vmess","settings":{"vnext":[{"address":"2001:db8::5","port":443,"users":[{"id":"a+b","security":"aes-128-gcm"}]}]},)"
         R"("streamSettings":{"network":"ws","security":"tls","tlsSettings":{"serverName":"2001:db8::5"},"wsSettings":{"path":"/","host":"cdn.example"}}})"},
        {u"vmess://u@h:443?encryption=none"_s,
         R"({"tag":"p0","protocol":"vmess","settings":{"vnext":[{"address":"h","port":443,"users":[{"id":"u","security":"none"}]}]},)"
         R"("streamSettings":{"network":"tcp","security":"none"}})"},
    });
}

TEST(ShareLink, VmessRefusals)
{
    // A payload that cannot be decoded to a JSON object is malformed, and so is valid JSON of
    // another type, such as an array. Once the object is read, a port that is present but not a
    // number is a bad port, while an absent port or id makes the link incomplete. The URI form
    // draws the same line between "h:44x3" and "h".
    expectRefusals({
        {u"vmess://"_s, kMalformed},
        {u"vmess://!!!!"_s, kMalformed},
        {u"vmess://"_s + kVmessWs.sliced(1), kMalformed}, // out of step: bytes that are no UTF-8 or no JSON
        {u"vmess://abcde"_s, kMalformed},                 // a length base64 cannot have
        {u"vmess://bm90IGpzb24="_s, kMalformed},          // "not json"
        {u"vmess://WzFd"_s, kMalformed},                  // [1]
        {u"vmess://eyJhZGQiOiAiaCIsICJwb3J0IjogImFiYyIsICJpZCI6ICJ1In0="_s, kBadPort},     // "port":"abc"
        {u"vmess://eyJhZGQiOiAiaCIsICJpZCI6ICJ1In0="_s, kIncomplete},                       // no port
        {u"vmess://eyJhZGQiOiAiaCIsICJwb3J0IjogNDQzfQ=="_s, kIncomplete},                   // no id
        {u"vmess://u@h:44x3?type=ws"_s, kBadPort},
        {u"vmess://u@h?type=ws"_s, kIncomplete},
        // {"add":"h","port":443,"id":"u","scy":"rc4"}
        {u"vmess://eyJhZGQiOiAiaCIsICJwb3J0IjogNDQzLCAiaWQiOiAidSIsICJzY3kiOiAicmM0In0="_s,
         u"电脑版不支持这种加密算法（rc4）"_s},
        // {"add":"h","port":443,"id":"u","net":"h2"}
        {u"vmess://eyJhZGQiOiAiaCIsICJwb3J0IjogNDQzLCAiaWQiOiAidSIsICJuZXQiOiAiaDIifQ=="_s,
         u"电脑版不支持这种传输方式（h2）"_s},
        {u"vmess://u@h:443?type=httpupgrade"_s, u"电脑版不支持这种传输方式（httpupgrade）"_s},
        {u"vmess://u@h:443?security=xtls"_s, u"电脑版不支持这种加密方式（xtls）"_s},
    });
}

TEST(ShareLink, TrojanOutbounds)
{
    // An empty "security=" counts as absent and so still means TLS; only an explicit "none" turns
    // it off, as in the link on port 80. The password is percent-decoded but keeps its plus, so
    // "pa%40ss+w" becomes "pa@ss+w". As with VLESS, the host stands in for a missing sni under TLS
    // but not under REALITY.
    expectOutbounds({
        // TLS unless the link says otherwise; allowInsecure is not honoured: the core no longer skips
        // certificate checks.
        {u"trojan://pa%40ss+w@t.example:443?sni=s.example&fp=firefox&alpn=h2&allowInsecure=1#%E9%A6%99%E6%B8%AF"_s,
         R"({"tag":"p0","protocol":"trojan","settings":{"servers":[{"address":"t.example","port":443,"password":"pa@ss+w"}]},)"
         R"("streamSettings":{"network":"tcp","security":"tls","tlsSettings":{"serverName":"s.example","fingerprint":"firefox","alpn":["h2"]}}})"},
        {u"TROJAN://pw@[2001:db8::3]:8443"_s,
         R"({"tag":"p0","protocol":"trojan","settings":{"servers":[{"address":"2001:db8::3","port":8443,"password":"pw"}]},)"
         R"("streamSettings":{"network":"tcp","security":"tls","tlsSettings":{"serverName":"2001:db8::3"}}})"},
        {u"trojan://pw@h:443?security=&type=&sni="_s,
         R"({"tag":"p0","protocol":"trojan","settings":{"servers":[{"address":"h","port":443,"password":"pw"}]},)"
         R"("streamSettings":{"network":"tcp","security":"tls","tlsSettings":{"serverName":"h"}}})"},
        {u"trojan://pw@h:80?security=none&type=ws&host=cdn.example&path=%2Ft"_s,
         R"({"tag":"p0","protocol":"trojan","settings":{"servers":[{"address":"h","port":80,"password":"pw"}]},)"
         R"("streamSettings":{"network":"ws","security":"none","wsSettings":{"path":"/t","host":"cdn.example"}}})"},
        {u"trojan://pw@h:443?type=grpc&serviceName=g&sni=g.example"_s,
         R"({"tag":"p0","protocol":"trojan","settings":{"servers":[{"address":"h","port":443,"password":"pw"}]},)"
         R"("streamSettings":{"network":"grpc","security":"tls","tlsSettings":{"serverName":"g.example"},"grpcSettings":{"serviceName":"g"}}})"},
        {u"trojan://pw@h:443?security=reality&pbk=K&sid=01"_s,
         R"({"tag":"p0","protocol":"trojan","settings":{"servers":[{"address":"h","port":443,"password":"pw"}]},)"
         R"("streamSettings":{"network":"tcp","security":"reality","realitySettings":{"serverName":"","fingerprint":"chrome","publicKey":"K","shortId":"01"}}})"},
    });
    // The link with both xtls and kcp is refused for xtls, so security is checked before the
    // transport here as well.
    expectRefusals({
        {u"trojan://pw@h"_s, kIncomplete},
        {u"trojan://@h:443"_s, kIncomplete},
        {u"trojan://pw@h:4a3"_s, kBadPort},
        {u"trojan://pw@h:443?security=xtls&type=kcp"_s, u"电脑版不支持这种加密方式（xtls）"_s},
        {u"trojan://pw@h:443?type=kcp"_s, u"电脑版不支持这种传输方式（kcp）"_s},
        {u"trojan://pw@h:443?security=reality"_s, u"线路链接缺少 REALITY 公钥"_s},
    });
}

TEST(ShareLink, ShadowsocksOutbounds)
{
    // Builds the whole expected object, which has no streamSettings for Shadowsocks. The arguments
    // are pasted in without JSON escaping, so a password with a quote or a backslash would give a
    // wrong expectation.
    const auto server = [](const char *address, int port, const char *method, const char *password) {
        return QString::asprintf(R"({"tag":"p0","protocol":"shadowsocks","settings":{"servers":[{"address":"%s","port":%d,"method":"%s","password":"%s"}]}})",
                                 address, port, method, password)
            .toStdString();
    };
    // The password contains both separators: the split between method and password is at the first
    // colon, and the "@" inside the decoded text must not be taken for the one before the host.
    // These strings are named locals because the table below keeps only their c_str() pointers.
    const std::string aes256 = server("s.example", 8388, "aes-256-gcm", "pa ss:w@rd");
    // This password makes the two base64 alphabets differ: its encoding contains "8-fn4" in the
    // URL-safe form and "8+fn4" in the standard one, and both links must decode to it.
    const std::string chacha = server("h", 1, "chacha20-ietf-poly1305", "ab?>~~");
    const std::string legacy = server("s.example", 8388, "aes-128-gcm", "pw");
    const std::string legacy6 = server("2001:db8::2", 8388, "aes-128-gcm", "pw");
    // The key is itself base64 text and is passed on as it is; only the "%3D" escapes turn back
    // into "=".
    const std::string blake = server("h", 8443, "2022-blake3-aes-128-gcm", "AAECAwQFBgcICQoLDA0ODw==");
    // Only the first colon separates the method, so the second one stays in the password "a=:b=".
    const std::string multi = server("h", 1, "2022-blake3-aes-256-gcm", "a=:b=");
    // The link spells the method in capitals; the outbound has it in lower case.
    const std::string upper = server("h", 1, "aes-128-gcm", "pw");
    // The method "none" may go without a password. With a real cipher an empty password makes the
    // link incomplete, as the refusals below show.
    const std::string none = server("h", 1, "none", "");
    expectOutbounds({
        // SIP002: base64url(method:password), with or without padding, or the standard alphabet.
        {u"ss://YWVzLTI1Ni1nY206cGEgc3M6d0ByZA@s.example:8388#n"_s, aes256.c_str()},
        {u"ss://YWVzLTI1Ni1nY206cGEgc3M6d0ByZA==@s.example:8388/?plugin=#n"_s, aes256.c_str()},
        {u"ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTphYj8-fn4@h:1"_s, chacha.c_str()},
        {u"ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTphYj8+fn4=@h:1"_s, chacha.c_str()},
        // Percent-encoded plain method:password, as the 2022 ciphers are shared.
        {u"ss://2022-blake3-aes-128-gcm:AAECAwQFBgcICQoLDA0ODw%3D%3D@h:8443#x"_s, blake.c_str()},
        {u"ss://2022-blake3-aes-128-gcm%3AAAECAwQFBgcICQoLDA0ODw%3D%3D@h:8443"_s, blake.c_str()},
        {u"ss://2022-blake3-aes-256-gcm:a%3D:b%3D@h:1"_s, multi.c_str()},
        {u"ss://AES-128-GCM:pw@h:1"_s, upper.c_str()},
        {u"ss://none:@h:1"_s, none.c_str()},
        // Legacy: base64(method:password@host:port), the name after it.
        {u"ss://YWVzLTEyOC1nY206cHdAcy5leGFtcGxlOjgzODg=#legacy"_s, legacy.c_str()},
        {u"ss://YWVzLTEyOC1nY206cHdAcy5leGFtcGxlOjgzODg"_s, legacy.c_str()},
        {u"ss://YWVzLTEyOC1nY206cHdAWzIwMDE6ZGI4OjoyXTo4Mzg4#v6"_s, legacy6.c_str()},
    });
}

TEST(ShareLink, ShadowsocksRefusals)
{
    // An unknown method is quoted as the link spells it, "Foo-Cipher", although known ones are
    // accepted in capitals. Of a plugin value only the part before the first ";" is named, so the
    // options after "obfs-local" do not appear. A decoded user part without a colon is malformed,
    // while one with a colon but an empty method or password is only incomplete. In the legacy
    // form the port is checked after decoding, so "83x8" inside the base64 is still reported as a
    // bad port.
    expectRefusals({
        {u"ss://cmM0LW1kNTpwdw@h:1"_s, u"电脑版不支持这种加密算法（rc4-md5）"_s},
        {u"ss://Rm9vLUNpcGhlcjpwdw@h:1"_s, u"电脑版不支持这种加密算法（Foo-Cipher）"_s},
        {u"ss://YWVzLTEyOC1nY206cHc@h:1/?plugin=obfs-local%3Bobfs%3Dhttp%3Bobfs-host%3Dx.example#p"_s,
         u"电脑版不支持 Shadowsocks 插件（obfs-local）"_s},
        {u"ss://YWVzLTEyOC1nY206cHc@h:1/?plugin=v2ray-plugin"_s, u"电脑版不支持 Shadowsocks 插件（v2ray-plugin）"_s},
        {u"ss://anVzdHBhc3N3b3Jk@h:1"_s, kMalformed}, // "justpassword"
        {u"ss://!!@h:1"_s, kMalformed},
        {u"ss://YWVzLTEyOC1nY206@h:1"_s, kIncomplete},   // "aes-128-gcm:" without a password
        {u"ss://OnB3@h:1"_s, kIncomplete},               // ":pw" without a method
        {u"ss://@h:1"_s, kIncomplete},
        {u"ss://YWVzLTEyOC1nY206cHc@h"_s, kIncomplete},
        {u"ss://YWVzLTEyOC1nY206cHc@h:8x"_s, kBadPort},
        {u"ss://!!!#x"_s, kMalformed},
        {u"ss://YWVzLTEyOC1nY206cHc=#x"_s, kMalformed},                            // no "@host:port" inside
        {u"ss://YWVzLTEyOC1nY206cHdAcy5leGFtcGxlOjgzeDg=#x"_s, kBadPort},         // "…@s.example:83x8"
        {u"ss://YWVzLTEyOC1nY206cHdAcy5leGFtcGxl"_s, kIncomplete},                 // "…@s.example"
    });
}

TEST(ShareLink, Hysteria2Outbounds)
{
    // The address and port stand directly in settings, and version 2 appears both there and in
    // hysteriaSettings. The alpn "h3" is set although no link asks for it. The user part is
    // decoded into a single auth string, so "user%3Apass" becomes "user:pass" and is not split.
    // The finalmask object appears only with an obfs value, and an empty obfs, sni or pinSHA256
    // counts as absent.
    expectOutbounds({
        {u"hysteria2://letmein@hy.example:443/?sni=s.example&obfs=salamander&obfs-password=gawr&pinSHA256=AB%3ACD&insecure=1#US"_s,
         R"({"tag":"p0","protocol":"hysteria","settings":{"version":2,"address":"hy.example","port":443},)"
         R"("streamSettings":{"network":"hysteria","security":"tls","tlsSettings":{"serverName":"s.example","alpn":["h3"],"pinnedPeerCertSha256":"AB:CD"},)"
         R"("hysteriaSettings":{"version":2,"auth":"letmein"},"finalmask":{"udp":[{"type":"salamander","settings":{"password":"gawr"}}]}}})"},
        {u"hy2://user%3Apass@[2001:db8::4]:8443"_s,
         R"({"tag":"p0","protocol":"hysteria","settings":{"version":2,"address":"2001:db8::4","port":8443},)"
         R"("streamSettings":{"network":"hysteria","security":"tls","tlsSettings":{"serverName":"2001:db8::4","alpn":["h3"]},)"
         R"("hysteriaSettings":{"version":2,"auth":"user:pass"}}})"},
        {u"HY2://pw@h:443?obfs=&sni=&pinSHA256="_s,
         R"({"tag":"p0","protocol":"hysteria","settings":{"version":2,"address":"h","port":443},)"
         R"("streamSettings":{"network":"hysteria","security":"tls","tlsSettings":{"serverName":"h","alpn":["h3"]},)"
         R"("hysteriaSettings":{"version":2,"auth":"pw"}}})"},
    });
    expectRefusals({
        {u"hy2://@h:443"_s, kIncomplete},
        {u"hysteria2://pw@h"_s, kIncomplete},
        {u"hysteria2://pw@h:443,5000-6000"_s, kBadPort},
        {u"hy2://pw@h:443?obfs=gecko&obfs-password=x"_s, u"电脑版不支持这种混淆方式（gecko）"_s},
        {u"hy2://pw@h:443?obfs=salamander"_s, u"线路链接缺少混淆密码"_s},
    });
}

// Line and outboundFromLink each work out the server from the link, so this guards against the two
// drifting apart for one of the protocols.
TEST(ShareLink, EveryProtocolTakesTheCallersTagAndTheProbesServer)
{
    // Two of these hide the server in base64: the VMess payload holds 2001:db8::1 on 8443, and the
    // legacy Shadowsocks link s.example on 8388. Line has to unpack them too. Distinct ports in
    // the others make a mix-up visible.
    const QString links[] = {
        u"vless://u@a.example:1001"_s,
        u"vmess://"_s + kVmessTcp,
        u"vmess://u@b.example:1002"_s,
        u"trojan://pw@c.example:1003"_s,
        u"ss://YWVzLTEyOC1nY206cHc@d.example:1004"_s,
        u"ss://YWVzLTEyOC1nY206cHdAcy5leGFtcGxlOjgzODg="_s,
        u"hy2://pw@e.example:1005"_s,
    };
    for (const QString &link : links) {
        const auto outbound = outboundFromLink(link, u"a1"_s);
        EXPECT_EQ(outbound["tag"], "a1") << link.toStdString();
        const auto &settings = outbound["settings"];
        // The server sits in a different place per protocol: first entry of vnext for VLESS and
        // VMess, first entry of servers for Trojan and Shadowsocks, and settings itself for
        // Hysteria2. A protocol with another layout would need its own branch here.
        const auto &server = settings.contains("vnext")     ? settings["vnext"][0]
                             : settings.contains("servers") ? settings["servers"][0]
                                                            : settings;
        const Line line{u"x"_s, link};
        EXPECT_EQ(line.host(), QString::fromStdString(server["address"].get<std::string>())) << link.toStdString();
        EXPECT_EQ(line.port(), server["port"].get<qint64>()) << link.toStdString();
    }
}

TEST(ShareLink, SummaryNamesHowTheCoreRunsTheLine)
{
    struct Case
    {
        QString link;
        // Empty for a link that the core cannot be given, whether for its transport, as with h2,
        // or for its scheme, as with socks.
        std::optional<LinkSummary> summary;
    };
    // The security column does not mean the same for each protocol: "无" where there is none, the
    // cipher for Shadowsocks, and TLS for Trojan even though its link names no security. Hysteria2
    // is listed with QUIC as its transport.
    const std::vector<Case> cases{
        {u"vless://u@a.example:443"_s, LinkSummary{u"VLESS"_s, u"TCP"_s, u"无"_s, u"a.example"_s, 443}},
        {u"vless://u@a.example:443?type=ws&security=tls&sni=a.example"_s,
         LinkSummary{u"VLESS"_s, u"WebSocket"_s, u"TLS"_s, u"a.example"_s, 443}},
        {u"vless://u@[2001:db8::1]:8443?type=grpc&security=reality&pbk=K"_s,
         LinkSummary{u"VLESS"_s, u"gRPC"_s, u"REALITY"_s, u"2001:db8::1"_s, 8443}},
        {u"vmess://"_s + kVmessTcp, LinkSummary{u"VMess"_s, u"TCP"_s, u"无"_s, u"2001:db8::1"_s, 8443}},
        {u"trojan://pw@c.example:1003?type=xhttp"_s, LinkSummary{u"Trojan"_s, u"XHTTP"_s, u"TLS"_s, u"c.example"_s, 1003}},
        {u"ss://YWVzLTEyOC1nY206cHc@d.example:1004"_s,
         LinkSummary{u"Shadowsocks"_s, u"TCP"_s, u"aes-128-gcm"_s, u"d.example"_s, 1004}},
        {u"hy2://pw@e.example:1005"_s, LinkSummary{u"Hysteria2"_s, u"QUIC"_s, u"TLS"_s, u"e.example"_s, 1005}},
        {u"vless://u@h:443?type=h2"_s, std::nullopt},
        {u"socks://u@h:1080"_s, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        const std::optional<LinkSummary> summary = summarizeLink(c.link);
        // Stops the test if only one side has a value; after this, a summary that is present
        // guarantees that c.summary can be dereferenced too.
        ASSERT_EQ(summary.has_value(), c.summary.has_value());
        if (summary) {
            // Comparing field by field makes a failure name the one that differs, and the trace
            // above adds the link.
            EXPECT_EQ(summary->protocol, c.summary->protocol);
            EXPECT_EQ(summary->transport, c.summary->transport);
            EXPECT_EQ(summary->security, c.summary->security);
            EXPECT_EQ(summary->host, c.summary->host);
            EXPECT_EQ(summary->port, c.summary->port);
        }
    }
}

#include "core/share_link.h"
#include "model/lines.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace dorvika;
using namespace Qt::StringLiterals;

namespace {

QString outboundText(const QString &link, const QString &tag = u"p0"_s)
{
    return QString::fromStdString(outboundFromLink(link, tag).dump());
}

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
    const QString onlyVless = u"电脑版现在只支持 VLESS 线路"_s;
    const QString incomplete = u"线路链接不完整"_s;
    const QString noKey = u"线路链接缺少 REALITY 公钥"_s;
    const QString badPort = u"线路链接的端口不对"_s;
    const struct
    {
        QString link;
        QString message;
    } cases[] = {
        {u""_s, onlyVless},
        {u"not a link"_s, onlyVless},
        {u"trojan://pw@h:443#HK"_s, onlyVless},
        {u"ss://YWVzOnB3@h:8388"_s, onlyVless},
        {u"hysteria2://pw@h:443"_s, onlyVless},
        {u"vlessx://u@h:443"_s, onlyVless},
        {u"vless://u@[::1:443"_s, onlyVless}, // an unclosed IP literal is no URI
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
    for (const auto &c : cases)
        EXPECT_EQ(refusal(c.link), c.message) << c.link.toStdString();
}

TEST(ShareLink, TheProbeAndTheCoreNameTheSameServer)
{
    // An unpaired surrogate becomes "?" on its way to the core, which would start the query there.
    const QString link = u"vless://u@a.example:443"_s + QChar(0xD800) + u"@b.example:8443?type=ws#x"_s;
    const Line line{u"x"_s, link};
    const auto outbound = outboundFromLink(link, u"p0"_s);
    const auto &server = outbound["settings"]["vnext"][0];
    EXPECT_EQ(line.host(), QString::fromStdString(server["address"].get<std::string>()));
    EXPECT_EQ(line.port(), server["port"].get<qint64>());
}

TEST(ShareLink, RefusalCarriesItsMessageAsUtf8)
{
    try {
        outboundFromLink(u"trojan://pw@h:443"_s, u"p0"_s);
        FAIL() << "not refused";
    } catch (const std::exception &error) {
        EXPECT_STREQ(error.what(), "电脑版现在只支持 VLESS 线路");
    }
}

TEST(ShareLink, OutboundTextForEachOptionalKey)
{
    const char *plainUser = R"("id":"u","encryption":"none","flow":"")";
    const char *plainServer = R"("address":"h","port":443)";
    const struct
    {
        QString link;
        const char *stream;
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
    EXPECT_TRUE(outboundText(link, u"a1"_s).startsWith(uR"({"tag":"a1","protocol":"vless",)"_s));
    EXPECT_EQ(outboundText(link, u"a1"_s), outboundText(link, u"a1"_s));
}

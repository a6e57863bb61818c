/*
 * Tests the reading of share links on two levels. Uri::parse cuts a text into its raw parts, and
 * percentDecode turns such a part into text as a separate step that can refuse. LinkParts reads
 * whole links of several schemes, and its short reading is held against the full one on the same
 * input.
 */
#include "model/link_parts.h"
#include "model/uri.h"

#include <gtest/gtest.h>

using namespace dorvika;
using namespace Qt::StringLiterals;

TEST(Uri, SplitsShareLinkParts)
{
    // The parts come back as written: the scheme keeps its capitals and %40, %2F and %20 stay
    // encoded. Decoding before the query is split would let an encoded & or = inside a value pass
    // for a separator.
    const auto uri = Uri::parse(u"VLESS://id%40x@example.com:443/p?type=ws&path=%2F#Tokyo%2001"_s);
    ASSERT_TRUE(uri);
    EXPECT_EQ(uri->scheme, u"VLESS"_s);
    EXPECT_EQ(uri->userInfo, u"id%40x"_s);
    EXPECT_EQ(uri->host, u"example.com"_s);
    EXPECT_EQ(uri->port, 443);
    EXPECT_EQ(uri->path, u"/p"_s);
    EXPECT_EQ(uri->query, u"type=ws&path=%2F"_s);
    EXPECT_EQ(uri->fragment, u"Tokyo%2001"_s);
}

TEST(Uri, KeepsPortsQUrlRefusesAndIpv6Hosts)
{
    const auto big = Uri::parse(u"vless://u@h:70000"_s);
    ASSERT_TRUE(big);
    // 70000 is above the 65535 a port can have, so a successful parse does not prove that the port
    // is usable.
    EXPECT_EQ(big->port, 70000);

    const auto v6 = Uri::parse(u"vless://u@[2001:db8::1]:8443?x=1"_s);
    ASSERT_TRUE(v6);
    // The brackets only fence off the colons of the address and are not part of the host.
    EXPECT_EQ(v6->host, u"2001:db8::1"_s);
    EXPECT_EQ(v6->port, 8443);

    const auto noPort = Uri::parse(u"vless://u@h:"_s);
    ASSERT_TRUE(noPort);
    // A colon with nothing after it leaves the port unset, which is neither 0 nor a refusal.
    EXPECT_FALSE(noPort->port);
}

TEST(Uri, RefusesWhatIsNoUri)
{
    for (const QString &text : {u""_s, u"no scheme"_s, u"1abc://h:1"_s, u"vless://u@h:12x"_s, u"vless://u@[::1:1"_s,
                                u"vless://u@h:1 2"_s, u":x"_s, u"vless://u@h:99999999999999999999"_s})
        EXPECT_FALSE(Uri::parse(text)) << text.toStdString();
}

TEST(Uri, PercentDecodesUtf8OrRefuses)
{
    EXPECT_EQ(percentDecode(u"%E4%B8%9C%E4%BA%AC+1"_s), u"东京+1"_s);
    // The second argument turns a plus into a blank; without it the plus stays, as in the line
    // above.
    EXPECT_EQ(percentDecode(u"a+b%20c"_s, true), u"a b c"_s);
    // B6 is a continuation byte in UTF-8 and cannot begin a character, so the whole text is
    // refused instead of getting replacement characters.
    EXPECT_FALSE(percentDecode(u"%B6%AB%BE%A9"_s)); // GBK bytes
    EXPECT_FALSE(percentDecode(u"%4"_s));
    EXPECT_FALSE(percentDecode(u"%zz"_s));
}

TEST(Uri, AsSentToCoreChangesOnlyUnpairedSurrogates)
{
    EXPECT_EQ(asSentToCore(u"vless://u@东京.example:1#🇯🇵"_s), u"vless://u@东京.example:1#🇯🇵"_s);
    // Each lone half of a surrogate pair becomes one question mark. The flag above consists of
    // complete pairs and passes unchanged.
    EXPECT_EQ(asSentToCore(u"vless://u@h"_s + QChar(0xD800) + u":1#"_s + QChar(0xDC00)), u"vless://u@h?:1#?"_s);
}

// Reading the server and name alone accepts and refuses every link as the full reading does.
TEST(LinkParts, ServerAndNameReadAsInTheFullReading)
{
    const QString vmessJson = QString::fromLatin1(
        QByteArray(R"({"v":"2","ps":"东京 1","add":"[2001:db8::1]","port":"443","id":"uid","net":"grpc","path":"svc","tls":"tls"})")
            .toBase64());
    const QString badPort = QString::fromLatin1(QByteArray(R"({"add":"h","port":"44x","id":"u"})").toBase64());
    const QString legacy = QString::fromLatin1(QByteArray("aes-256-gcm:pw@h.example:8388").toBase64());
    for (const QString &link : {
             u"vless://id%40x@example.com:443?type=ws&path=%2Fws%3Fed%3D2048&host=a+b#Tokyo%2001"_s,
             u"trojan://p%zz@[2001:db8::2]:8443?sni=%zz#%E4%B8%9C%E4%BA%AC"_s,
             u"hy2://pw@h:443?obfs=salamander#x"_s,
             u"ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTpwdw@h:8388#SS"_s,
             u"ss://"_s + legacy + u"?plugin=obfs#Legacy"_s,
             u"vmess://"_s + vmessJson,
             u"vmess://"_s + vmessJson + u"#fragment"_s,
             u"vmess://"_s + badPort,
             u"vmess://not-base64!"_s,
             u"vless://u@h:12x"_s,
             u"no scheme"_s,
         }) {
        SCOPED_TRACE(link.toStdString());
        const auto full = LinkParts::read(link);
        const auto server = LinkParts::read(link, LinkParts::Reading::serverAndName);
        // Both results must hold the same alternative before the std::get calls below, which throw
        // on the wrong one.
        ASSERT_EQ(full.index(), server.index());
        if (const auto *fault = std::get_if<LinkParts::Fault>(&full)) {
            EXPECT_EQ(*fault, std::get<LinkParts::Fault>(server));
            continue;
        }
        const LinkParts &a = std::get<LinkParts>(full);
        const LinkParts &b = std::get<LinkParts>(server);
        EXPECT_EQ(std::tie(a.scheme, a.host, a.port, a.name), std::tie(b.scheme, b.host, b.port, b.name));
        // The short reading leaves the user and the parameters empty, so code that needs them has
        // to ask for the full one.
        EXPECT_TRUE(b.user.isEmpty());
        EXPECT_TRUE(b.params.isEmpty());
    }
}

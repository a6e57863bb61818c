#include "model/uri.h"

#include <gtest/gtest.h>

using namespace dorvika;
using namespace Qt::StringLiterals;

TEST(Uri, SplitsShareLinkParts)
{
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
    EXPECT_EQ(big->port, 70000);

    const auto v6 = Uri::parse(u"vless://u@[2001:db8::1]:8443?x=1"_s);
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host, u"2001:db8::1"_s);
    EXPECT_EQ(v6->port, 8443);

    const auto noPort = Uri::parse(u"vless://u@h:"_s);
    ASSERT_TRUE(noPort);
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
    EXPECT_EQ(percentDecode(u"a+b%20c"_s, true), u"a b c"_s);
    EXPECT_FALSE(percentDecode(u"%B6%AB%BE%A9"_s)); // GBK bytes
    EXPECT_FALSE(percentDecode(u"%4"_s));
    EXPECT_FALSE(percentDecode(u"%zz"_s));
}

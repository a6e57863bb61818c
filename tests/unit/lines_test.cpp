/*
 * Checks how proxy lines are read from share links, named and placed in a city, and how a LineBook
 * collects them and turns into JSON text and back. Book operations return a new book, so the tests
 * chain them and can still compare with the book they started from. A line's link acts as its
 * identity: duplicates, replacement, choice and hand placement all go by it, while names may
 * change. The helpers build links from a host name, so two lines collide exactly when the same
 * helper link, and thus the same host, is used.
 */
#include "model/lines.h"
#include "model/names.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

using namespace dorvika;
using namespace Qt::StringLiterals;

namespace {

// The link depends on the host alone, so two calls with one host and different names give the same
// link. The tests make their duplicates this way.
Line own(const QString &name, const QString &host)
{
    return Line{name, u"vless://u@"_s + host + u":443"_s, std::nullopt, false};
}

// Uses the same link form as own(), so a feed line and an own line with the same host collide;
// only the flag and the optional city set them apart.
Line feedLine(const QString &name, const QString &host, std::optional<QString> cityId = std::nullopt)
{
    return Line{name, u"vless://u@"_s + host + u":443"_s, cityId, true};
}

} // namespace

// The fallback 备用 is expected when the part after # is missing or empty. A name is percent-decoded
// as UTF-8, and one that does not decode, such as a cut-off %E4%B8, stays as written. A plus sign
// is not turned into a space.
TEST(Line, FromShareLink)
{
    struct Case
    {
        QString text;
        std::optional<QString> name; // none: refused
    };
    // Host and port are both required, yet the size of the port is no ground for refusal: 70000
    // passes. Schemes are matched without regard to case, and a scheme outside the supported ones,
    // such as tuic or http, is refused even when the rest is well formed.
    const std::vector<Case> cases{
        {u"vless://id@example.com:443?type=ws#%E4%B8%9C%E4%BA%AC%2001"_s, u"东京 01"_s},
        {u"  vless://id@example.com:443  "_s, u"备用"_s},
        {u"vless://id@example.com:443#"_s, u"备用"_s},
        {u"VLESS://id@example.com:443#A+B"_s, u"A+B"_s},
        {u"trojan://pw@h:1#t"_s, u"t"_s},
        {u"ss://YWVzOnB3@h:8388#s"_s, u"s"_s},
        {u"hysteria2://pw@h:1#h"_s, u"h"_s},
        {u"hy2://pw@h:70000#big"_s, u"big"_s},
        {u"vless://id@h:443#%B6%AB%BE%A9"_s, u"%B6%AB%BE%A9"_s}, // GBK: kept as written
        {u"vless://id@h:443#%E4%B8"_s, u"%E4%B8"_s},
        {u"vless://id@example.com#x"_s, std::nullopt},
        {u"vless://id@:443#x"_s, std::nullopt},
        {u"vmess://id@h:443#x"_s, u"x"_s},
        {u"tuic://id@h:443#x"_s, std::nullopt},
        // The base64 forms: the server and the name are inside ("ps" for VMess).
        // {"ps":"东京 01","add":"v.example","port":"443","id":"u"}
        {u"vmess://eyJwcyI6ICLkuJzkuqwgMDEiLCAiYWRkIjogInYuZXhhbXBsZSIsICJwb3J0IjogIjQ0MyIsICJpZCI6ICJ1In0="_s,
         u"东京 01"_s},
        // {"ps":"","add":"v.example","port":443,"id":"u"}
        {u"vmess://eyJwcyI6ICIiLCAiYWRkIjogInYuZXhhbXBsZSIsICJwb3J0IjogNDQzLCAiaWQiOiAidSJ9"_s, u"备用"_s},
        {u"vmess://eyJhZGQiOiAiaCIsICJpZCI6ICJ1In0="_s, std::nullopt}, // no port
        {u"vmess://not-base64!"_s, std::nullopt},
        {u"ss://YWVzLTEyOC1nY206cHdAcy5leGFtcGxlOjgzODg=#%E9%A6%99%E6%B8%AF"_s, u"香港"_s},
        {u"ss://YWVzLTEyOC1nY206cHc=#x"_s, std::nullopt},
        {u"http://h:80"_s, std::nullopt},
        {u"not a link"_s, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto line = Line::fromShareLink(c.text, u"备用"_s);
        // Presence is compared first and the name only when both sides have one, so a wrong
        // refusal is reported without reading an empty optional, and the remaining cases still
        // run.
        EXPECT_EQ(bool(line), bool(c.name)) << c.text.toStdString();
        if (line && c.name) {
            EXPECT_EQ(line->name, *c.name) << c.text.toStdString();
            // Outer spaces go but the rest of the link stays as typed, including an upper-case
            // scheme and the percent codes of the name.
            EXPECT_EQ(line->link, c.text.trimmed());
            EXPECT_FALSE(line->feed);
            EXPECT_FALSE(line->cityId);
        }
    }
}

// A name is cleaned wherever it comes in: bidirectional controls and zero-width characters go (a
// joiner inside an emoji stays), line breaks and control characters become spaces; a name with
// nothing left is no name.
TEST(Line, NamesAreCleanedWhereTheyComeIn)
{
    struct Case
    {
        QString given;
        // Empty when cleaning leaves nothing. Each way in then has its own substitute: the
        // caller's fallback for a link, 线路 for stored JSON, and the old name for a rename.
        QString clean;
    };
    // The joiner cases show where the border lies: it stays after a variation selector or a skin
    // tone, but goes at the start, at the end, and between a letter and an emoji. The null
    // character in the fifth case reaches the code because the _s literal carries its length and
    // does not stop at a zero.
    const std::vector<Case> cases{
        {u"东京 01"_s, u"东京 01"_s},
        {u"\u202Eexe.evil"_s, u"exe.evil"_s}, // shown as "live.exe" reversed before
        {u"\u2066东京\u2069 01\u200E\u200F\u202A\u202B\u202C\u202D\u2067\u2068"_s, u"东京 01"_s},
        {u"To\u200Bkyo\u200C 0\u200D1\u2060\uFEFF"_s, u"Tokyo 01"_s},
        {u"东京 01\nvless://id@evil.example:1"_s, u"东京 01 vless://id@evil.example:1"_s},
        {u"a\tb\rc\u0000d\u007Fe\u0085f\u2028g\u2029h"_s, u"a b c d e f g h"_s},
        {u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s, u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s},
        {u"\U0001F3F3\uFE0F\u200D\U0001F308 \U0001F44D\U0001F3FD\u200D\u2764"_s,
         u"\U0001F3F3\uFE0F\u200D\U0001F308 \U0001F44D\U0001F3FD\u200D\u2764"_s},
        {u"\u200DA\u200D\U0001F308\u200D"_s, u"A\U0001F308"_s},
        {u"\u200B\u202E\uFEFF"_s, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        EXPECT_EQ(cleanName(c.given), c.clean);
        // Percent-encoding carries line breaks and control characters through the link, so they
        // reach the cleaning step instead of being cut off as separators. The encoded bytes are
        // plain ASCII, which makes fromLatin1 lossless.
        const QString link = u"vless://id@h:443#"_s + QString::fromLatin1(QUrl::toPercentEncoding(c.given));
        EXPECT_EQ(Line::fromShareLink(link, u"备用"_s)->name, c.clean.isEmpty() ? u"备用"_s : c.clean);
        const QJsonObject stored{{u"name"_s, c.given}, {u"link"_s, link}};
        EXPECT_EQ(Line::fromJson(stored)->name, c.clean.isEmpty() ? u"线路"_s : c.clean);
        EXPECT_EQ(own(u"旧名"_s, u"h"_s).renamed(c.given).name, c.clean.isEmpty() ? u"旧名"_s : c.clean);
    }
}

// In these two forms host and port are inside the base64 part, so they cannot be read from the
// link as a URL. The vmess port is given as a JSON string here and must still come out as the
// number 8443.
TEST(Line, ServerOfTheBase64FormsAndWhatTheProbeCanMeasure)
{
    // {"ps":"东京 01","add":"[2001:db8::1]","port":"8443","id":"u"}
    const Line vmess{u"x"_s, u"vmess://eyJwcyI6ICLkuJzkuqwgMDEiLCAiYWRkIjogIlsyMDAxOmRiODo6MV0iLCAicG9ydCI6ICI4NDQzIiwg"
                             u"ImlkIjogInUifQ"_s};
    // The square brackets belong to the written form of an IPv6 address and are not part of the
    // host.
    EXPECT_EQ(vmess.host(), u"2001:db8::1"_s);
    EXPECT_EQ(vmess.port(), 8443);
    const Line legacy{u"x"_s, u"ss://YWVzLTEyOC1nY206cHdAcy5leGFtcGxlOjgzODg=#a"_s};
    EXPECT_EQ(legacy.host(), u"s.example"_s);
    EXPECT_EQ(legacy.port(), 8388);
    // The line above was built by hand with the name x, which says nothing about a place. Reading
    // its link again brings out the inner name 东京 01, and the city is found from that.
    const auto named = Line::fromShareLink(vmess.link, u"备用"_s);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->city()->id, u"jp-tokyo"_s);

    // Hysteria2 runs over QUIC (UDP): a TCP handshake cannot measure it.
    EXPECT_FALSE((Line{u"x"_s, u"hysteria2://pw@h:443"_s}.measurable()));
    // The short scheme in capitals must count as Hysteria2 too, or the probe would try TCP on it.
    EXPECT_FALSE((Line{u"x"_s, u"HY2://pw@h:443"_s}.measurable()));
    EXPECT_TRUE((Line{u"x"_s, u"vless://u@h:443"_s}.measurable()));
    EXPECT_TRUE(vmess.measurable());
    EXPECT_TRUE(legacy.measurable());
}

// A city set by hand goes before the one found in the name. placed() and renamed() return copies,
// so the same starting line serves all the checks below.
TEST(Line, HostPortAndPlace)
{
    const Line line{u"Tokyo 1"_s, u"vless://id@[2001:db8::1]:70000#x"_s, std::nullopt, false};
    EXPECT_EQ(line.host(), u"2001:db8::1"_s);
    // The value does not fit in 16 bits, so port() must return a wider type and pass the written
    // number on without a range check.
    EXPECT_EQ(line.port(), 70000);
    EXPECT_EQ(line.city()->id, u"jp-tokyo"_s);
    EXPECT_FALSE(line.placedByHand());

    const Line placed = line.placed(u"jp-osaka"_s);
    EXPECT_TRUE(placed.placedByHand());
    EXPECT_EQ(placed.city()->id, u"jp-osaka"_s);
    // Clearing the hand placement brings back the city found in the name, which shows that placing
    // a line leaves its name alone.
    EXPECT_EQ(placed.placed(std::nullopt).city()->id, u"jp-tokyo"_s);
    // With this id the line does not count as placed, and the name Tokyo 1 decides the city again.
    EXPECT_FALSE(line.placed(u"fr-paris"_s).placedByHand());
    EXPECT_EQ(line.placed(u"fr-paris"_s).city()->id, u"jp-tokyo"_s);
    // The city follows the new name because this line has no hand placement that would outrank it.
    EXPECT_EQ(line.renamed(u"Seoul"_s).city()->id, u"kr-seoul"_s);

    // Both getters return an empty optional where there is nothing to read: garbage has no host,
    // and the second link has a host but no port.
    EXPECT_FALSE((Line{u"x"_s, u"garbage"_s, {}, false}).host());
    EXPECT_FALSE((Line{u"x"_s, u"vless://id@h#x"_s, {}, false}).port());
}

// The second argument is the number of the first accepted link. Named links use up a number as
// well: the four links count as 3, 4, 5 and 6, and the first and last, which have no name, become
// 线路 3 and 线路 6. The word junk takes no number.
TEST(ParseShareLinks, NumbersOnlyAcceptedLinksAndSplitsAtUnicodeSpace)
{
    // The separators are a no-break space, an ideographic space, a zero-width no-break space, and
    // a line break with a tab. Splitting at ASCII spaces alone would run several links together.
    const QString text = u"junk\u00A0vless://a@h1:1\u3000vless://b@h2:2#Tokyo\uFEFFvless://c@h3:3#%B6%AB\n\tss://d@h4:4"_s;
    const QList<Line> lines = parseShareLinks(text, 3);
    // Stops the test on a wrong count, since the indexes below would otherwise reach past the end
    // of the list.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].name, u"线路 3"_s);
    EXPECT_EQ(lines[1].name, u"Tokyo"_s);
    EXPECT_EQ(lines[2].name, u"%B6%AB"_s);
    EXPECT_EQ(lines[3].name, u"线路 6"_s);
    EXPECT_TRUE(parseShareLinks(u""_s, 1).isEmpty());
    EXPECT_TRUE(parseShareLinks(u" \n\u3000 "_s, 1).isEmpty());
}

// Spaces separate links but may also be part of a name, so what follows a space belongs to the
// name only if the link already has a # part and no new link starts there.
TEST(ParseShareLinks, NameGoesOnAfterSpacesUpToLineEndOrNextLink)
{
    struct Case
    {
        QString text;
        QStringList names;
    };
    // In the second case the tab becomes one space while the two spaces before 02 both stay, so
    // runs of spaces are not collapsed. In the third, the space before the next link is dropped
    // from the name 东京.
    const Case cases[] = {
        {u"vless://a@h:1#东京 01"_s, {u"东京 01"_s}},
        {u"trojan://p@h:2#🇯🇵 东京\t高速  02\nss://d@h4:4#大阪"_s, {u"🇯🇵 东京 高速  02"_s, u"大阪"_s}},
        {u"vless://a@h:1#东京 vless://b@h:2#大阪 02"_s, {u"东京"_s, u"大阪 02"_s}},
        {u"vless://a@h:1#东京\n01"_s, {u"东京"_s}},   // a line break ends the name
        {u"vless://a@h:1 东京"_s, {u"线路 1"_s}},        // no name: the words are not one
    };
    for (const Case &c : cases) {
        QStringList names;
        for (const Line &line : parseShareLinks(c.text, 1))
            names << line.name;
        EXPECT_EQ(names, c.names) << c.text.toStdString();
    }
    // The stored link stays one piece that reads back to the same name.
    const Line line = parseShareLinks(u"vless://a@h:1#东京 01"_s, 1).value(0);
    // Only the space is encoded, as %20; the Chinese characters stay as typed. A bare space would
    // make the stored link look like two pieces.
    EXPECT_EQ(line.link, u"vless://a@h:1#东京%2001"_s);
    EXPECT_EQ(Line::fromShareLink(line.link, u"x"_s)->name, u"东京 01"_s);
}

// The first line with a link wins: A2 has the link of A and is dropped, so A keeps its name.
// Adding a link the book already has gives an equal book, with neither the order nor the name
// changed.
TEST(LineBook, AddAllDropsKnownAndRepeatedLinks)
{
    const LineBook book = LineBook::empty().addAll({own(u"A"_s, u"a"_s), own(u"B"_s, u"b"_s), own(u"A2"_s, u"a"_s)});
    ASSERT_EQ(book.lines.size(), 2);
    EXPECT_EQ(book.lines[0].name, u"A"_s);
    EXPECT_EQ(book.addAll({own(u"again"_s, u"b"_s)}), book);
}

TEST(LineBook, WithFeedReplacesFeedLinesAndKeepsHandPlacement)
{
    LineBook book = LineBook::empty().addAll({own(u"mine"_s, u"m"_s), own(u"shared"_s, u"s"_s)});
    book = book.withFeed({feedLine(u"F1"_s, u"f1"_s), feedLine(u"F2"_s, u"f2"_s)});
    // Feed lines stand before own lines, so index 1 is F2 and not the user's line named shared.
    book = book.replace(book.lines[1].placed(u"jp-osaka"_s));

    // F1 is missing from the new feed and goes. F2 takes its new name, but the hand placement in
    // jp-osaka outranks the feed's kr-seoul. S has the link of the own line shared and replaces it
    // as a feed line, and dup repeats the link of F2 and is dropped.
    const LineBook next = book.withFeed({feedLine(u"F2 new"_s, u"f2"_s, u"kr-seoul"_s), feedLine(u"S"_s, u"s"_s),
                                         feedLine(u"dup"_s, u"f2"_s)});
    // Each line is written as name, a star for a feed line, then @ and the city id or a dash. One
    // comparison then covers order, flag and place together.
    QStringList names;
    for (const Line &line : next.lines)
        names << line.name + (line.feed ? u"*"_s : u""_s) + u"@"_s + line.cityId.value_or(u"-"_s);
    EXPECT_EQ(names, (QStringList{u"F2 new*@jp-osaka"_s, u"S*@-"_s, u"mine@-"_s}));
}

// A LineChoice holds a link, so it stays valid while a line with that link is in the book and
// falls back to AutoChoice once that line is gone.
TEST(LineBook, ChoiceResetsOnlyWhenChosenLineDisappears)
{
    const LineBook base = LineBook::empty().addAll({own(u"mine"_s, u"m"_s)}).withFeed({feedLine(u"F"_s, u"f"_s)});
    const Line feed = base.lines[0];
    const Line mine = base.lines[1];

    const LineBook onFeed = base.copyWith({.choice = LineChoice{feed.link}});
    EXPECT_EQ(onFeed.withFeed({}).choice, Choice(AutoChoice{}));
    // Signing out removes the feed lines, so a choice that points at one of them has to be reset
    // here as well.
    EXPECT_EQ(onFeed.signedOut().choice, Choice(AutoChoice{}));
    const LineBook onMine = base.copyWith({.choice = LineChoice{mine.link}});
    // An empty feed takes the feed lines away but leaves the user's own line, and with it the
    // choice.
    EXPECT_EQ(onMine.withFeed({}).choice, onMine.choice);
    EXPECT_EQ(onMine.remove(mine).choice, Choice(AutoChoice{}));
    EXPECT_EQ(onMine.remove(mine).lines.size(), 1);
    // Removing a line that is not the chosen one must leave the choice alone.
    EXPECT_EQ(onFeed.remove(mine).choice, onFeed.choice);
}

// A rename keeps the link, and that is how replace() finds the position to fill. copyWith()
// changes only the fields named in the call, and the account is carried over.
TEST(LineBook, ReplaceRenamesInPlaceAndCopyWithKeepsAccount)
{
    const LineBook book = LineBook::empty()
                              .addAll({own(u"A"_s, u"a"_s), own(u"B"_s, u"b"_s)})
                              ._member(Account{u"me@example.com"_s, u"tok"_s});
    const LineBook renamed = book.replace(book.lines[0].renamed(u"Z"_s));
    EXPECT_EQ(renamed.lines[0].name, u"Z"_s);
    EXPECT_EQ(renamed.lines[1].name, u"B"_s);
    // The earlier book still has the old name, so replace() worked on a copy.
    EXPECT_EQ(book.lines[0].name, u"A"_s);
    const LineBook changed = book.copyWith({.adBlock = true, .onboarded = true});
    EXPECT_TRUE(changed.adBlock && changed.onboarded);
    EXPECT_EQ(changed.account, book.account);
    EXPECT_FALSE(book.signedOut().account);
}

// The newest visit goes to the front. Visiting JP again in US, JP, HK moves it and does not add a
// second one, giving JP, US, HK.
TEST(LineBook, VisitedKeepsEightWithoutRepeats)
{
    const LineBook book = LineBook::empty().copyWith({.recent = QStringList{u"US"_s, u"JP"_s, u"HK"_s}});
    EXPECT_EQ(book.visited(u"JP"_s).recent, (QStringList{u"JP"_s, u"US"_s, u"HK"_s}));
    // The list is already full, so a ninth entry pushes out the last one, H.
    const QStringList eight{u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s, u"F"_s, u"G"_s, u"H"_s};
    EXPECT_EQ(LineBook::empty().copyWith({.recent = eight}).visited(u"JP"_s).recent,
              (QStringList{u"JP"_s, u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s, u"F"_s, u"G"_s}));
}

// Compares the full text, so key order, default values and the choice of which keys are left out
// are all fixed by this test.
TEST(LineBookText, EncodesExactly)
{
    EXPECT_EQ(LineBook::empty().encode(),
              uR"({"choice":"auto","recent":[],"chinaDirect":true,"threatBlock":true,"adBlock":false,"onboarded":false,"lines":[]})"_s);

    // The line is built directly, without name cleaning, so the control character and the line
    // break in its name do reach the encoder.
    LineBook book = LineBook::empty()
                        .addAll({Line{u"东京 \"1\"\\/\u0001\n"_s, u"vless://u@h:1#x/y"_s, u""_s, false}})
                        .withFeed({feedLine(u"F"_s, u"f"_s)})
                        .copyWith({.choice = CityChoice{u"jp-tokyo"_s}, .recent = QStringList{u"JP"_s}, .adBlock = true});
    // In the raw string the backslashes are JSON escapes, while the same signs in the literal
    // above are C++ escapes. The slash stays unescaped. An empty city is written as an empty
    // string, but a missing city or a false feed flag leaves its key out.
    EXPECT_EQ(book.encode(),
              uR"({"choice":"city:jp-tokyo","recent":["JP"],"chinaDirect":true,"threatBlock":true,"adBlock":true,"onboarded":false,"lines":[{"name":"F","link":"vless://u@f:443","feed":true},{"name":"东京 \"1\"\\/\u0001\n","link":"vless://u@h:1#x/y","city":""}]})"_s);

    // A pair is written as itself; a surrogate alone, at the end too, escaped.
    const QString lone = u"a"_s + QChar(0xD800) + u"b"_s + QChar(0xDC00) + u"🇯🇵"_s + QChar(0xD83D);
    const LineBook surrogate = LineBook::empty().addAll({Line{lone, u"vless://u@h:1"_s, {}, false}});
    EXPECT_TRUE(surrogate.encode().contains(uR"("name":"a\ud800b\udc00🇯🇵\ud83d")"_s));
    // UTF-8 has no form for a lone surrogate, so the escape is what lets such a name come back
    // unchanged.
    EXPECT_EQ(LineBook::decode(surrogate.encode()), surrogate);
}

TEST(LineBookText, RoundTripsEveryField)
{
    // The four switches are set to the opposite of their defaults. One that was lost in the text
    // would come back as its default and make the books differ.
    const LineBook book = LineBook::empty()
                              .addAll({own(u"A"_s, u"a"_s).placed(u"jp-osaka"_s), own(u"B"_s, u"b"_s)})
                              .withFeed({feedLine(u"F"_s, u"f"_s)})
                              .copyWith({.choice = LineChoice{u"vless://u@b:443"_s},
                                         .recent = QStringList{u"JP"_s, u"US"_s},
                                         .chinaDirect = false,
                                         .threatBlock = false,
                                         .adBlock = true,
                                         .onboarded = true})
                              ._member(Account{u"me@example.com"_s, u"secret-token"_s});
    EXPECT_EQ(LineBook::decode(book.encode()), book);
}

// Decodes each text and encodes the result again, so the expected string shows exactly which parts
// were kept and which fell back to a default.
TEST(LineBookText, DecodingNeverFails)
{
    struct Case
    {
        const char *text;
        const char *encoded;
    };
    // Each field is judged alone: a wrong type falls back to its default without spoiling its
    // neighbours, and neither the string "false" nor the number 0 counts as a boolean. Entries of
    // lines without a link are dropped, and an empty name becomes 线路. Repeats in recent are kept,
    // and so is a choice whose link matches no line. An account with an empty email is not taken.
    const std::vector<Case> cases{
        {"", R"({"choice":"auto","recent":[],"chinaDirect":true,"threatBlock":true,"adBlock":false,"onboarded":false,"lines":[]})"},
        {"[1,2]", R"({"choice":"auto","recent":[],"chinaDirect":true,"threatBlock":true,"adBlock":false,"onboarded":false,"lines":[]})"},
        {"{\"lines\":[", R"({"choice":"auto","recent":[],"chinaDirect":true,"threatBlock":true,"adBlock":false,"onboarded":false,"lines":[]})"},
        {R"({"chinaDirect":"false","threatBlock":0,"adBlock":1,"onboarded":"true","extra":1})",
         R"({"choice":"auto","recent":[],"chinaDirect":true,"threatBlock":true,"adBlock":false,"onboarded":false,"lines":[]})"},
        {R"({"chinaDirect":false,"threatBlock":false,"adBlock":true,"onboarded":true,"choice":7,"recent":"JP"})",
         R"({"choice":"auto","recent":[],"chinaDirect":false,"threatBlock":false,"adBlock":true,"onboarded":true,"lines":[]})"},
        {R"({"choice":"line:vless://a:b@c:1","recent":["JP",1,"JP",null],"lines":[1,{"name":"x"},{"link":""},{"link":"l","name":"","city":3,"feed":"true"},{"link":"m","city":"","feed":true}]})",
         R"({"choice":"line:vless://a:b@c:1","recent":["JP","JP"],"chinaDirect":true,"threatBlock":true,"adBlock":false,"onboarded":false,"lines":[{"name":"线路","link":"l"},{"name":"线路","link":"m","city":"","feed":true}]})"},
        {R"({"account":{"email":"","auth":"t"}})",
         R"({"choice":"auto","recent":[],"chinaDirect":true,"threatBlock":true,"adBlock":false,"onboarded":false,"lines":[]})"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LineBook::decode(QString::fromUtf8(c.text)).encode(), QString::fromUtf8(c.encoded)) << c.text;
}

namespace {

// The trojan scheme keeps these links apart from those of own(). The subscription field is left
// unset, because withSubscription() fills it in.
Line fromSubscription(const QString &name, const QString &host)
{
    return Line{name, u"trojan://pw@"_s + host + u":443"_s, std::nullopt, false};
}

// Writes each line as name@city<address, with a dash for no city and nothing after the < for a
// line that belongs to no subscription.
QStringList described(const LineBook &book)
{
    QStringList out;
    for (const Line &line : book.lines)
        out << line.name + u"@"_s + line.cityId.value_or(u"-"_s) + u"<"_s + line.subscription.value_or(u""_s);
    return out;
}

} // namespace

TEST(LineBook, AnUpdatedSubscriptionReplacesItsLinesInPlaceAndKeepsWhatTheUserChanged)
{
    const QString address = u"https://sub.example/a"_s;
    const Subscription sub{address, u"机场"_s};
    LineBook book = LineBook::empty().addAll({own(u"mine"_s, u"m"_s)});
    // The third line repeats the link of the second and is dropped, so the subscription adds two
    // lines after mine.
    book = book.withSubscription(sub, {fromSubscription(u"S1"_s, u"s1"_s), fromSubscription(u"S2"_s, u"s2"_s),
                                       fromSubscription(u"S2 again"_s, u"s2"_s)});
    // A line added behind the subscription's block shows later whether an update keeps the block
    // in its place or moves it to the end.
    book = book.addAll({own(u"later"_s, u"l"_s)});
    book = book.replace(book.lines[1].renamed(u"我的东京"_s).placed(u"jp-tokyo"_s));
    // Index 2 is S2, the line that the coming update leaves out, so the choice has to be reset.
    book = book.copyWith({.choice = LineChoice{book.lines[2].link}});
    EXPECT_EQ(described(book), (QStringList{u"mine@-<"_s, u"我的东京@jp-tokyo<"_s + address,
                                           u"S2@-<"_s + address, u"later@-<"_s}));

    // S2 gone, S1 stays with the user's name and place, S3 new; an own line's link is not taken twice.
    const LineBook next = book.withSubscription({address, u"新名字"_s, false, 6},
                                                {fromSubscription(u"S1 renamed by the provider"_s, u"s1"_s),
                                                 fromSubscription(u"S3"_s, u"s3"_s), Line{u"dup"_s, own(u""_s, u"m"_s).link}});
    // S3 stands before later, so new lines join the subscription's block. The entry dup has the
    // link of mine and is dropped, and mine stays the user's own.
    EXPECT_EQ(described(next), (QStringList{u"mine@-<"_s, u"我的东京@jp-tokyo<"_s + address,
                                           u"S3@-<"_s + address, u"later@-<"_s}));
    EXPECT_EQ(next.choice, Choice(AutoChoice{})) << "the chosen line went with the update";
    ASSERT_EQ(next.subscriptions.size(), 1);
    // The record was not marked as renamed, so the name that came with the update replaces the old
    // one.
    EXPECT_EQ(next.subscriptions[0].name, u"新名字"_s);
    EXPECT_EQ(next.subscriptions[0].updateHours, 6);

    // A name the user gave the subscription outlives updates; removing it takes its lines only.
    Subscription renamed = next.subscriptions[0];
    renamed.name = u"工作用"_s;
    // Without this flag the next update would put its own name over the one the user gave.
    renamed.renamed = true;
    // The empty list removes S1 and S3 but keeps the subscription itself. The second call passes
    // the first name with the flag unset, and the flag stored in the book still protects 工作用.
    const LineBook kept = next.withSubscription(renamed, {}).withSubscription(sub, {fromSubscription(u"S4"_s, u"s4"_s)});
    EXPECT_EQ(kept.subscriptions[0].name, u"工作用"_s);
    EXPECT_EQ(described(kept.withoutSubscription(address)), (QStringList{u"mine@-<"_s, u"later@-<"_s}));
    EXPECT_TRUE(kept.withoutSubscription(address).subscriptions.isEmpty());
}

// The subscriptions key is written only when there are some, so a book without them has the same
// text as in the exact-encoding test.
TEST(LineBookText, SubscriptionsRoundTripAndABookWithoutThemIsWrittenAsBefore)
{
    const QString address = u"https://sub.example/a?token=1"_s;
    // All fields are filled, in the order address, name, renamed, hours, updated and usage, and
    // the quotes in the name also test escaping.
    Subscription sub{address, u"机场 \"1\""_s, true, 24, 1765000000, SubscriptionUsage{1, 2, 3, 1800000000}};
    const LineBook book = LineBook::empty().addAll({own(u"mine"_s, u"m"_s)})
                              .withSubscription(sub, {fromSubscription(u"S1"_s, u"s1"_s)});
    EXPECT_EQ(book.encode(),
              uR"({"choice":"auto","recent":[],"chinaDirect":true,"threatBlock":true,"adBlock":false,"onboarded":false,"subscriptions":[{"address":"https://sub.example/a?token=1","name":"机场 \"1\"","renamed":true,"hours":24,"updated":1765000000,"usage":{"upload":1,"download":2,"total":3,"expire":1800000000}}],"lines":[{"name":"mine","link":"vless://u@m:443"},{"name":"S1","link":"trojan://pw@s1:443","subscription":"https://sub.example/a?token=1"}]})"_s);
    EXPECT_EQ(LineBook::decode(book.encode()), book);

    // A line whose subscription is not in the book is the user's own; bad records are dropped.
    const LineBook orphan = LineBook::decode(
        uR"({"subscriptions":[{"name":"no address"},{"address":"https://b","hours":0,"updated":-1,"usage":7}],"lines":[{"name":"S","link":"trojan://pw@s:1","subscription":"https://gone"},{"name":"T","link":"trojan://pw@t:1","subscription":"https://b"}]})"_s);
    ASSERT_EQ(orphan.subscriptions.size(), 1);
    // A missing name is replaced by the address. The hours of 0, the negative time and the numeric
    // usage are ignored, so the record equals one built from the address alone.
    EXPECT_EQ(orphan.subscriptions[0], (Subscription{u"https://b"_s, u"https://b"_s}));
    // The line itself is kept, and only its tie to the absent subscription is cut.
    EXPECT_EQ(orphan.lines[0].subscription, std::nullopt);
    EXPECT_EQ(orphan.lines[1].subscription, u"https://b"_s);
}

TEST(SubscriptionUsage, ReadsTheProvidersHeaderAndSaysItShortly)
{
    struct Case
    {
        const char *header;
        // Empty when the header has no usable field at all; one good field is enough for a result.
        std::optional<SubscriptionUsage> usage;
        QString text;
    };
    // Sizes are counted in units of 2^30 bytes: 40050530099 divided by 1073741824 is just under
    // 37.3, and 200 units give the total of the first case.
    const qint64 gb = 1LL << 30;
    // Used traffic is upload plus download. Keys are matched without regard to case, with spaces
    // and a closing semicolon allowed. A total of 0 leaves out the limit, and an expire of 0 is
    // stored but shows no date. The expected date is formatted in local time, so it does not
    // depend on the machine's time zone.
    const std::vector<Case> cases{
        {"upload=0; download=40050530099; total=214748364800; expire=1799900000",
         SubscriptionUsage{0, 40050530099, 200 * gb, 1799900000},
         u"已用 37.3 GB / 200 GB · "_s + QDateTime::fromSecsSinceEpoch(1799900000).toString(u"yyyy-MM-dd"_s) + u" 到期"_s},
        {"Download = 1073741824 ;UPLOAD=0;", SubscriptionUsage{0, gb, 0, std::nullopt}, u"已用 1 GB"_s},
        {"total=10737418240; expire=0", SubscriptionUsage{0, 0, 10 * gb, 0}, u"已用 0 GB / 10 GB"_s},
        {"upload=-1; color=blue; download=x", std::nullopt, {}},
        {"", std::nullopt, {}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.header);
        const auto usage = SubscriptionUsage::parse(QString::fromLatin1(each.header));
        EXPECT_EQ(usage, each.usage);
        if (usage)
            EXPECT_EQ(usage->text(), each.text);
    }
}

/*
 * Pins what a pick of automatic, a country, a city or a single line means, from its text form to
 * the lines it stands for. decodeChoice and encodeChoice carry a Choice to text and back,
 * candidatesFor narrows a line list to it, and a latency table keyed by link then orders lines,
 * with a missing entry and an empty entry meaning different things. The tests build their own
 * lines and tables as values, so they share no state and need no order.
 */
#include "model/choice.h"
#include "model/lines.h"

#include "test_lines.h"

#include <gtest/gtest.h>

using namespace dorvika;
using namespace dorvika::test;
using namespace Qt::StringLiterals;

namespace {

} // namespace

TEST(Choice, EqualityAndHashAgree)
{
    EXPECT_NE(Choice(CountryChoice{u"JP"_s}), Choice(CityChoice{u"JP"_s}));
    // The text is the same on both sides, so the hash has to take in the kind of choice as well.
    EXPECT_NE(qHash(Choice(CountryChoice{u"JP"_s})), qHash(Choice(CityChoice{u"JP"_s})));
    EXPECT_EQ(Choice(LineChoice{u"vless://a@b:1"_s}), Choice(LineChoice{u"vless://a@b:1"_s}));
    EXPECT_EQ(qHash(Choice(LineChoice{u"vless://a@b:1"_s})), qHash(Choice(LineChoice{u"vless://a@b:1"_s})));
    EXPECT_EQ(qHash(Choice(AutoChoice{})), 0u);
    // Three values go in and two stay: the equal automatic choices collapse into one.
    QSet<Choice> set{AutoChoice{}, AutoChoice{}, CityChoice{u"jp-tokyo"_s}};
    EXPECT_EQ(set.size(), 2);
}

TEST(Choice, TextForm)
{
    // The line case holds colons, a question mark and a hash sign of its own, so only the first
    // colon may split kind from value. An empty value after a known kind stays a city.
    const std::vector<std::pair<QString, Choice>> cases{
        {u"auto"_s, AutoChoice{}},
        {u"country:JP"_s, CountryChoice{u"JP"_s}},
        {u"city:jp-tokyo"_s, CityChoice{u"jp-tokyo"_s}},
        {u"line:vless://u@h:1?a=b#x"_s, LineChoice{u"vless://u@h:1?a=b#x"_s}},
        {u"city:"_s, CityChoice{u""_s}},
    };
    for (const auto &[text, choice] : cases) {
        EXPECT_EQ(decodeChoice(text), choice) << text.toStdString();
        EXPECT_EQ(encodeChoice(choice), text);
    }
    // No colon, a capital letter, an unknown kind and empty text fall back to automatic instead of
    // failing.
    for (const QString &text : {u"country"_s, u"Country:JP"_s, u"x:y"_s, u""_s})
        EXPECT_EQ(decodeChoice(text), Choice(AutoChoice{})) << text.toStdString();
    EXPECT_EQ(decodeChoice(std::nullopt), Choice(AutoChoice{}));
}

TEST(Choice, FastestAndBestLatency)
{
    const Line a = lineNamed(u"A"_s), b = lineNamed(u"B"_s), c = lineNamed(u"C"_s);
    // B and C tie at 40, and the one that comes first in the list wins.
    LatencyTable table{{a.link, 80}, {b.link, 40}, {c.link, 40}};
    EXPECT_EQ(fastestLine({a, b, c}, table)->name, u"B"_s);
    EXPECT_EQ(bestLatency({a, b, c}, table), 40);

    // An empty entry is a failed measurement, while A has no entry at all. Unmeasured beats
    // failed, so A is fastest, yet there is no number to report as best.
    LatencyTable failedOnly{{b.link, std::nullopt}};
    EXPECT_EQ(fastestLine({a, b}, failedOnly)->name, u"A"_s);
    EXPECT_FALSE(bestLatency({a, b}, failedOnly));
    EXPECT_FALSE(fastestLine({}, table));
    EXPECT_FALSE(bestLatency({}, table));
}

TEST(Choice, RankingPutsMeasuredThenUnmeasuredThenFailed)
{
    const Line a = lineNamed(u"A"_s), b = lineNamed(u"B"_s), c = lineNamed(u"C"_s), d = lineNamed(u"D"_s), e = lineNamed(u"E"_s);
    const LatencyTable table{{a.link, std::nullopt}, {c.link, 120}, {d.link, 30}};
    // D at 30 and C at 120 lead, B and E have no entry and keep their input order, and the failed
    // A comes last.
    EXPECT_EQ(names(rankLines({a, b, c, d, e}, table)), (QStringList{u"D"_s, u"C"_s, u"B"_s, u"E"_s, u"A"_s}));
    // A measured time equal to the never-measured key ties, and ties keep the input order.
    const LatencyTable huge{{b.link, 1 << 30}};
    EXPECT_EQ(names(rankLines({a, b}, huge)), (QStringList{u"A"_s, u"B"_s}));
}

TEST(Choice, CandidatesFollowPlacesAndHandPlacement)
{
    const Line tokyo = lineNamed(u"Tokyo 1"_s);
    // The name says Tokyo but the second argument places the line in Osaka, and that placement
    // wins below.
    const Line osakaByHand = lineNamed(u"Tokyo 2"_s, u"jp-osaka"_s);
    const Line unplaced = lineNamed(u"Mystery"_s);
    const QList<Line> all{tokyo, osakaByHand, unplaced};

    EXPECT_EQ(names(candidatesFor(CityChoice{u"jp-osaka"_s}, all)), QStringList{u"Tokyo 2"_s});
    EXPECT_EQ(names(candidatesFor(CityChoice{u"jp-tokyo"_s}, all)), QStringList{u"Tokyo 1"_s});
    EXPECT_EQ(names(candidatesFor(CountryChoice{u"JP"_s}, all)), (QStringList{u"Tokyo 1"_s, u"Tokyo 2"_s}));
    EXPECT_EQ(names(candidatesFor(LineChoice{unplaced.link}, all)), QStringList{u"Mystery"_s});
    EXPECT_EQ(candidatesFor(AutoChoice{}, all), all);
    EXPECT_TRUE(candidatesFor(CountryChoice{u"FR"_s}, all).isEmpty());
    EXPECT_FALSE(resolveChoice(CityChoice{u"fr-paris"_s}, all, {}));
}

TEST(Choice, AiExits)
{
    const Line seoul = lineNamed(u"Seoul"_s), taipei = lineNamed(u"Taipei"_s), la = lineNamed(u"LA 1"_s);
    const Line hk = lineNamed(u"HK 1"_s), j1 = lineNamed(u"Tokyo 1"_s), j2 = lineNamed(u"Osaka 2"_s), k = lineNamed(u"Korea 1"_s);

    EXPECT_TRUE(aiExit({hk, lineNamed(u"HK 2"_s)}).isEmpty());
    // Two of the three come back, in order of preference and not of input: Seoul, first in the
    // list, is dropped.
    EXPECT_EQ(names(aiExit({seoul, taipei, la})), (QStringList{u"LA 1"_s, u"Taipei"_s}));
    EXPECT_EQ(names(aiExit({la, hk, j1, j2})), (QStringList{u"Tokyo 1"_s, u"Osaka 2"_s}));

    // The chosen country's line leads and one from the usual preference follows it.
    EXPECT_EQ(names(aiExitFor(CountryChoice{u"KR"_s}, {j1, j2, k})), (QStringList{u"Korea 1"_s, u"Tokyo 1"_s}));
    EXPECT_EQ(names(aiExitFor(CountryChoice{u"KR"_s}, {k})), QStringList{u"Korea 1"_s});
    // A chosen Hong Kong line is no exit here, so the result is the one aiExit gives.
    EXPECT_EQ(names(aiExitFor(LineChoice{hk.link}, {hk, j1, j2})), (QStringList{u"Tokyo 1"_s, u"Osaka 2"_s}));
    EXPECT_EQ(names(aiExitFor(CountryChoice{u"JP"_s}, {la, j2, j1})), (QStringList{u"Osaka 2"_s, u"Tokyo 1"_s}));
    EXPECT_EQ(names(aiExitFor(AutoChoice{}, {seoul, la})), (QStringList{u"LA 1"_s, u"Seoul"_s}));
}

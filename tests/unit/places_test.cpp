/*
 * Checks Places, the catalogue that ties line names to cities and countries. Names go through
 * match, saved ids through byId, and the search box's text through countryMatches and cityMatches.
 * Lookups hand back pointers that are null when nothing fits, so the tests check for null before
 * reading a city's fields, or read ids known from the catalogue. Several tests reach a country by
 * its position, which holds only while the catalogue keeps the order fixed by
 * CatalogueOrderAndDerivedValues.
 */
#include "model/places.h"

#include <gtest/gtest.h>

using namespace dorvika;
using namespace Qt::StringLiterals;

TEST(Places, RecognisesCitiesInLineNames)
{
    // The position in the name does not decide: "Osaka via Tokyo" gives Tokyo although Osaka comes
    // first. Short codes must not match inside longer words: "Atlanta" and "Las Vegas" contain the
    // letters "la", and "Russia" contains "us". The id "-" means no city.
    const std::vector<std::pair<QString, QString>> cases{
        {u"Tokyo-01"_s, u"jp-tokyo"_s},
        {u"TOKYO 01"_s, u"jp-tokyo"_s},
        {u"JP Osaka"_s, u"jp-osaka"_s},
        {u"Osaka via Tokyo"_s, u"jp-tokyo"_s},
        {u"香港 IPLC"_s, u"hk-hong-kong"_s},
        {u"HK01"_s, u"hk-hong-kong"_s},
        {u"hkg-3"_s, u"hk-hong-kong"_s},
        {u"SG-2"_s, u"sg-singapore"_s},
        {u"狮城 1"_s, u"sg-singapore"_s},
        {u"Japan 3"_s, u"jp-tokyo"_s},
        {u"美國 LA"_s, u"us-los-angeles"_s},
        {u"香港中转"_s, u"hk-hong-kong"_s},
        {u"臺北 2"_s, u"tw-taipei"_s},
        {u"San Jose"_s, u"us-san-jose"_s},
        // Invisible characters and line breaks do not hide a place.
        {u"To\u200Bkyo 01"_s, u"jp-tokyo"_s},
        {u"\uFEFFOs\u2060aka\u200D 2"_s, u"jp-osaka"_s},
        {u"香\u200C港"_s, u"hk-hong-kong"_s},
        {u"\u2066Singapore\u2069"_s, u"sg-singapore"_s},
        {u"Atlanta"_s, u"-"_s},
        {u"Las Vegas"_s, u"-"_s},
        {u"Russia"_s, u"-"_s},
        {u""_s, u"-"_s},
    };
    for (const auto &[name, id] : cases) {
        const City *city = Places::match(name);
        EXPECT_EQ(city ? city->id : u"-"_s, id) << name.toStdString();
    }
}

TEST(Places, LooksUpIdsExactly)
{
    ASSERT_TRUE(Places::byId(u"jp-tokyo"_s));
    EXPECT_EQ(Places::byId(u"jp-tokyo"_s)->nameEn, u"Tokyo"_s);
    EXPECT_FALSE(Places::byId(u"JP-TOKYO"_s));
    EXPECT_FALSE(Places::byId(u"jp-tokyo "_s));
    // An absent id is accepted as an argument and finds nothing.
    EXPECT_FALSE(Places::byId(std::optional<QString>()));
}

TEST(Places, CatalogueOrderAndDerivedValues)
{
    QStringList codes;
    for (const Country &country : Places::countries())
        codes << country.code;
    EXPECT_EQ(codes, (QStringList{u"HK"_s, u"JP"_s, u"TW"_s, u"KR"_s, u"SG"_s, u"US"_s}));
    ASSERT_EQ(Places::cities().size(), 8u);
    // Comparing addresses shows that country() refers to the catalogue's own entry, not to a copy.
    EXPECT_EQ(&Places::byId(u"jp-osaka"_s)->country(), &Places::countries()[1]);

    const Country &us = Places::countries()[5];
    const auto usCities = Places::citiesOf(us);
    ASSERT_EQ(usCities.size(), 2);
    EXPECT_EQ(usCities[0]->id, u"us-los-angeles"_s);
    EXPECT_EQ(usCities[1]->id, u"us-san-jose"_s);

    // A city state's label is its name alone; other cities add their country after a full-width
    // comma.
    EXPECT_EQ(Places::byId(u"hk-hong-kong"_s)->label(), u"香港"_s);
    EXPECT_EQ(Places::byId(u"sg-singapore"_s)->label(), u"新加坡"_s);
    EXPECT_EQ(Places::byId(u"us-los-angeles"_s)->label(), u"洛杉矶，美国"_s);
    EXPECT_EQ(Places::countries()[3].flag(), u"assets/flags/kr.png"_s);
}

TEST(Places, SearchMatchesTrimmedCaseFoldedSubstrings)
{
    const Country &japan = Places::countries()[1];
    EXPECT_TRUE(Places::countryMatches(japan, u"  JAP "_s));
    // A country does not match by its cities, whereas a city below does match by its country's
    // name.
    EXPECT_FALSE(Places::countryMatches(japan, u"tokyo"_s));
    EXPECT_TRUE(Places::countryMatches(japan, u"   "_s));
    EXPECT_TRUE(Places::cityMatches(*Places::byId(u"jp-tokyo"_s), u"japan"_s));
    EXPECT_TRUE(Places::cityMatches(*Places::byId(u"jp-osaka"_s), u"日本"_s));
    EXPECT_TRUE(Places::cityMatches(*Places::byId(u"jp-osaka"_s), u""_s));
    EXPECT_FALSE(Places::cityMatches(*Places::byId(u"jp-osaka"_s), u"tokyo"_s));
}

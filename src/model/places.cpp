/*
 * Holds a fixed catalogue of countries and cities, recognises a place in a free-form server name,
 * and filters the catalogue by a search text. Recognition goes through match, which remembers per
 * thread what _match found; _match tries the aliases of the cities first and then those of the
 * countries. Results are pointers into the constant arrays, so callers neither own nor free them.
 * The order of the arrays matters, because the first match wins and a country stands for its first
 * city.
 */
#include "model/places.h"

#include "model/names.h"

#include <QHash>

#include <array>

using namespace Qt::StringLiterals;

namespace dorvika {
namespace {

// Aliases are compared with a lowered name, so they must be in lower case. None may be empty:
// _names would find an empty alias in every name.
const std::array<Country, 6> kCountries{{
    {u"HK"_s, u"香港"_s, u"Hong Kong"_s, 0.0,
     {u"hong kong"_s, u"hongkong"_s, u"hk"_s, u"hkg"_s, u"xianggang"_s, u"香港"_s}},
    {u"JP"_s, u"日本"_s, u"Japan"_s, 0.0, {u"japan"_s, u"jp"_s, u"jpn"_s, u"riben"_s, u"日本"_s}},
    {u"TW"_s, u"台湾"_s, u"Taiwan"_s, -1.0, {u"taiwan"_s, u"tw"_s, u"twn"_s, u"台湾"_s, u"臺灣"_s}},
    {u"KR"_s, u"韩国"_s, u"Korea"_s, 0.0,
     {u"korea"_s, u"kr"_s, u"kor"_s, u"hanguo"_s, u"韩国"_s, u"韓國"_s}},
    {u"SG"_s, u"新加坡"_s, u"Singapore"_s, -1.0,
     {u"singapore"_s, u"sg"_s, u"sgp"_s, u"xinjiapo"_s, u"新加坡"_s, u"狮城"_s}},
    {u"US"_s, u"美国"_s, u"United States"_s, -1.0,
     {u"united states"_s, u"usa"_s, u"us"_s, u"america"_s, u"meiguo"_s, u"美国"_s, u"美國"_s}},
}};

// These point by position, so inserting or moving a country above means renumbering them, or
// cities end up in the wrong country.
const Country *const kHK = &kCountries[0];
const Country *const kJP = &kCountries[1];
const Country *const kTW = &kCountries[2];
const Country *const kKR = &kCountries[3];
const Country *const kSG = &kCountries[4];
const Country *const kUS = &kCountries[5];

// Each country needs at least one city here, since _match takes the first without checking. That
// first one is also where a name giving only the country lands: "Japan 02" goes to Tokyo, not
// Osaka. Hong Kong and Singapore have no aliases of their own and are found through their
// countries.
const std::array<City, 8> kCities{{
    {u"hk-hong-kong"_s, kHK, u"香港"_s, u"Hong Kong"_s, 22.32, 114.17, {}},
    {u"jp-tokyo"_s, kJP, u"东京"_s, u"Tokyo"_s, 35.68, 139.69,
     {u"tokyo"_s, u"tyo"_s, u"nrt"_s, u"hnd"_s, u"dongjing"_s, u"东京"_s, u"東京"_s}},
    {u"jp-osaka"_s, kJP, u"大阪"_s, u"Osaka"_s, 34.69, 135.5, {u"osaka"_s, u"kix"_s, u"daban"_s, u"大阪"_s}},
    {u"tw-taipei"_s, kTW, u"台北"_s, u"Taipei"_s, 25.03, 121.57,
     {u"taipei"_s, u"tpe"_s, u"taibei"_s, u"台北"_s, u"臺北"_s}},
    {u"kr-seoul"_s, kKR, u"首尔"_s, u"Seoul"_s, 37.57, 126.98,
     {u"seoul"_s, u"icn"_s, u"shouer"_s, u"首尔"_s, u"首爾"_s}},
    {u"sg-singapore"_s, kSG, u"新加坡"_s, u"Singapore"_s, 1.35, 103.82, {}},
    {u"us-los-angeles"_s, kUS, u"洛杉矶"_s, u"Los Angeles"_s, 34.05, -118.24,
     {u"los angeles"_s, u"losangeles"_s, u"lax"_s, u"la"_s, u"luoshanji"_s, u"洛杉矶"_s, u"洛杉磯"_s}},
    {u"us-san-jose"_s, kUS, u"圣何塞"_s, u"San Jose"_s, 37.34, -121.89,
     {u"san jose"_s, u"sanjose"_s, u"sjc"_s, u"圣何塞"_s, u"聖荷西"_s}},
}};

bool isLowerAsciiLetter(QChar c)
{
    return c >= u'a' && c <= u'z';
}

} // namespace

QString Country::flag() const
{
    return u"assets/flags/"_s + code.toLower() + u".png"_s;
}

// A city named like its country is not written twice: Hong Kong gives "香港", Tokyo "东京，日本".
QString City::label() const
{
    return name == country().name ? name : name + u"，"_s + country().name;
}

std::span<const Country> Places::countries()
{
    return kCountries;
}

std::span<const City> Places::cities()
{
    return kCities;
}

const City *Places::byId(const QString &id)
{
    for (const City &city : kCities) {
        if (city.id == id)
            return &city;
    }
    return nullptr;
}

const City *Places::byId(const std::optional<QString> &id)
{
    return id ? byId(*id) : nullptr;
}

// True for printable ASCII only, space included, so "hong kong" counts as Latin.
bool Places::_latin(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

// A Latin alias counts only where no letter a-z touches it; the same test as the pattern
// (?<![a-z])alias(?![a-z]) applied at every occurrence, without building a pattern per call.
bool Places::_names(const QString &loweredName, const QString &alias)
{
    // Chinese names have no spaces between words, so an alias in that script counts wherever it
    // appears.
    if (!_latin(alias))
        return loweredName.contains(alias);
    // The search goes on after a rejected occurrence, as a later one may stand alone: in "plus us"
    // the first "us" touches a letter and the second does not. Digits do not count as letters, so
    // "us01" matches while "russia" does not.
    for (qsizetype at = loweredName.indexOf(alias); at >= 0; at = loweredName.indexOf(alias, at + 1)) {
        const qsizetype after = at + alias.size();
        const bool openBefore = at == 0 || !isLowerAsciiLetter(loweredName[at - 1]);
        const bool openAfter = after == loweredName.size() || !isLowerAsciiLetter(loweredName[after]);
        if (openBefore && openAfter)
            return true;
    }
    return false;
}

const City *Places::match(const QString &name)
{
    // Every view asks again for the same names at each notification, and recognising one walks all
    // aliases. The catalogue never changes, so a remembered answer is never stale.
    thread_local QHash<QString, const City *> known;
    // The test is on the iterator, not the pointer, so a remembered nullptr also counts as an
    // answer and unrecognised names are not walked again.
    if (const auto found = known.constFind(name); found != known.cend())
        return *found;
    // Dropping everything at the limit keeps the table bounded for each thread; the cost is only
    // recognising names anew.
    if (known.size() >= 100000)
        known.clear();
    const City *city = _match(name);
    known.insert(name, city);
    return city;
}

const City *Places::_match(const QString &name)
{
    // A name that reads "Tokyo 01" is placed in Tokyo whatever invisible characters it holds.
    const QString lowered = cleanName(name).toLower();
    // Cities come before countries so that the more exact word decides: "US San Jose" is San Jose,
    // although "us" alone would give Los Angeles.
    for (const City &city : kCities) {
        for (const QString &alias : city.aliases) {
            if (_names(lowered, alias))
                return &city;
        }
    }
    for (const Country &country : kCountries) {
        for (const QString &alias : country.aliases) {
            if (_names(lowered, alias))
                return citiesOf(country).constFirst();
        }
    }
    return nullptr;
}

// Compares codes rather than addresses, so a copy of a Country works too. The catalogue order is
// kept, which _match relies on.
QList<const City *> Places::citiesOf(const Country &country)
{
    QList<const City *> result;
    for (const City &city : kCities) {
        if (city.country().code == country.code)
            result.append(&city);
    }
    return result;
}

// A blank query matches everything. Unlike _names, this accepts a hit inside a word, so "ok"
// already finds Tokyo while the user is typing.
bool Places::_search(const QString &query, const QStringList &names)
{
    const QString wanted = query.trimmed().toLower();
    if (wanted.isEmpty())
        return true;
    for (const QString &name : names) {
        if (name.toLower().contains(wanted))
            return true;
    }
    return false;
}

bool Places::countryMatches(const Country &country, const QString &query)
{
    return _search(query, QStringList{country.name, country.nameEn} + country.aliases);
}

// A city also matches through its country, so "jp" finds both Tokyo and Osaka.
bool Places::cityMatches(const City &city, const QString &query)
{
    return _search(query, QStringList{city.name, city.nameEn} + city.aliases) || countryMatches(city.country(), query);
}

} // namespace dorvika

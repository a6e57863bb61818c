/*
 * Turns what the user chose into concrete lines. candidatesFor narrows the given lines to those
 * the choice admits, fastestLine takes the quickest of them, and resolveChoice runs one after the
 * other. rankLines orders a whole list by latency instead, while aiExit and aiExitFor pick at most
 * two lines whose country may carry AI traffic. No results are kept between calls: lines and
 * latencies are passed in and joined by link. encodeChoice and decodeChoice must stay a matching
 * pair, since one reads what the other wrote.
 */
#include "model/choice.h"
#include "model/lines.h"

#include <QtAlgorithms>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace dorvika {
namespace {

// Sort keys for lines without a latency: anything measured below 2^30 ms (about 12 days) comes
// first, then untried lines, then failed ones. 2^31 does not fit an int, hence qint64.
constexpr qint64 kNeverMeasured = qint64(1) << 30;
constexpr qint64 kFailed = qint64(1) << 31;

// The country of a line that can carry AI traffic (never Hong Kong, mainland China or Macau), else none.
const Country *aiCountry(const Line &line)
{
    const City *city = line.city();
    if (!city)
        return nullptr;
    const QString &code = city->country().code;
    return code != u"HK"_s && code != u"CN"_s && code != u"MO"_s ? &city->country() : nullptr;
}

int aiPreference(const Country &country)
{
    // The position is the rank, so JP gives 0 and KR 4. Every other country shares 5, which leaves
    // those lines in their given order under the stable sort.
    static const QStringList order{u"JP"_s, u"US"_s, u"SG"_s, u"TW"_s, u"KR"_s};
    const qsizetype at = order.indexOf(country.code);
    return at < 0 ? 5 : int(at);
}

} // namespace

size_t qHash(const Choice &choice, size_t seed)
{
    return std::visit(
        [seed](const auto &kind) -> size_t {
            using Kind = std::decay_t<decltype(kind)>;
            // An automatic choice holds no value, so all of them hash to 0. The other kinds mix in
            // a word for the kind, which keeps a country and a city with the same text apart.
            if constexpr (std::is_same_v<Kind, AutoChoice>)
                return 0;
            else if constexpr (std::is_same_v<Kind, CountryChoice>)
                return qHashMulti(seed, u"country"_s, kind.code);
            else if constexpr (std::is_same_v<Kind, CityChoice>)
                return qHashMulti(seed, u"city"_s, kind.id);
            else
                return qHashMulti(seed, u"line"_s, kind.link);
        },
        choice);
}

QString encodeChoice(const Choice &choice)
{
    return std::visit(
        [](const auto &kind) -> QString {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, AutoChoice>)
                return u"auto"_s;
            else if constexpr (std::is_same_v<Kind, CountryChoice>)
                return u"country:"_s + kind.code;
            else if constexpr (std::is_same_v<Kind, CityChoice>)
                return u"city:"_s + kind.id;
            else
                return u"line:"_s + kind.link;
        },
        choice);
}

Choice decodeChoice(const std::optional<QString> &text)
{
    if (!text)
        return AutoChoice{};
    const qsizetype colon = text->indexOf(u':');
    if (colon < 0)
        return AutoChoice{};
    const QStringView kind = QStringView(*text).first(colon);
    const QString value = text->sliced(colon + 1);
    if (kind == u"country")
        return CountryChoice{value};
    if (kind == u"city")
        return CityChoice{value};
    if (kind == u"line")
        return LineChoice{value};
    return AutoChoice{};
}

QList<Line> candidatesFor(const Choice &choice, const QList<Line> &lines)
{
    if (std::holds_alternative<AutoChoice>(choice))
        return lines;
    QList<Line> result;
    for (const Line &line : lines) {
        bool admitted = false;
        if (const auto *country = std::get_if<CountryChoice>(&choice)) {
            // A line whose city is unknown matches no country or city choice; it can be reached
            // only automatically or by its link.
            const City *city = line.city();
            admitted = city && city->country().code == country->code;
        } else if (const auto *chosenCity = std::get_if<CityChoice>(&choice)) {
            const City *city = line.city();
            admitted = city && city->id == chosenCity->id;
        } else if (const auto *chosenLine = std::get_if<LineChoice>(&choice)) {
            admitted = line.link == chosenLine->link;
        }
        if (admitted)
            result.append(line);
    }
    return result;
}

std::optional<Line> fastestLine(const QList<Line> &lines, const LatencyTable &table)
{
    const Line *best = nullptr;
    int bestMs = 0;
    for (const Line &line : lines) {
        const auto found = table.constFind(line.link);
        // Skips lines never measured as well as those whose last probe failed.
        if (found == table.cend() || !found.value())
            continue;
        // The strict comparison keeps the earlier line when two are equally fast.
        if (!best || *found.value() < bestMs) {
            best = &line;
            bestMs = *found.value();
        }
    }
    if (best)
        return *best;
    // With no latency at all the first line is used, even if its probe failed, so only an empty
    // list gives none.
    if (!lines.isEmpty())
        return lines.constFirst();
    return std::nullopt;
}

std::optional<Line> resolveChoice(const Choice &choice, const QList<Line> &lines, const LatencyTable &table)
{
    // None when the choice admits no line; other lines are not tried in its place.
    return fastestLine(candidatesFor(choice, lines), table);
}

QList<Line> rankLines(const QList<Line> &lines, const LatencyTable &table)
{
    // The index is part of the key because std::sort is not stable: equal latencies keep their
    // given order. Latencies of 80, failed, unmeasured and 80 rank as indexes 0, 3, 2, 1.
    QList<std::pair<qint64, qsizetype>> keys;
    keys.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto found = table.constFind(lines[i].link);
        const qint64 key = found == table.cend() ? kNeverMeasured : found.value() ? qint64(*found.value()) : kFailed;
        keys.append({key, i});
    }
    std::sort(keys.begin(), keys.end());
    QList<Line> ranked;
    ranked.reserve(lines.size());
    for (const auto &key : keys)
        ranked.append(lines[key.second]);
    return ranked;
}

std::optional<int> bestLatency(const QList<Line> &lines, const LatencyTable &table)
{
    std::optional<int> best;
    for (const Line &line : lines) {
        const auto found = table.constFind(line.link);
        if (found != table.cend() && found.value() && (!best || *found.value() < *best))
            best = *found.value();
    }
    return best;
}

QList<Line> aiExit(const QList<Line> &lines)
{
    QList<std::pair<int, const Line *>> exits;
    for (const Line &line : lines) {
        if (const Country *country = aiCountry(line))
            exits.append({aiPreference(*country), &line});
    }
    // Must be stable so that lines of equal preference stay in list order. Countries DE, US, JP,
    // US give JP and then the first US line.
    std::stable_sort(exits.begin(), exits.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<Line> result;
    for (qsizetype i = 0; i < exits.size() && i < 2; ++i)
        result.append(*exits[i].second);
    return result;
}

QList<Line> aiExitFor(const Choice &choice, const QList<Line> &lines)
{
    const QList<Line> fallback = aiExit(lines);
    if (std::holds_alternative<AutoChoice>(choice))
        return fallback;
    QList<Line> chosen;
    // These stay in list order; the country preference shapes only the fallback.
    for (const Line &line : candidatesFor(choice, lines)) {
        if (aiCountry(line))
            chosen.append(line);
    }
    if (chosen.isEmpty())
        return fallback;
    if (chosen.size() >= 2)
        return chosen.mid(0, 2);
    // A single chosen line stays first and gets one backup with a different link. The fallback may
    // begin with that same line, in which case its second entry serves; if there is none, the
    // result is one line.
    for (const Line &other : fallback) {
        if (other.link != chosen.constFirst().link) {
            chosen.append(other);
            break;
        }
    }
    return chosen;
}

} // namespace dorvika

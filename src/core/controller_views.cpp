// The derived views the screens read: what depends on the book alone from one walk over it per
// change of the book, the rest computed at each call.
#include "core/controller.h"

#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace dorvika {

// Sorts the lines of the book by country, city and subscription and answers the screens' questions
// from the result. bookViews does the walk once and keeps it in _bookViews, from which the
// country, city and measurability queries read; that cache must be dropped whenever the book
// changes. target also depends on latencies and has a cache of its own, _target, which measure
// resets. What hangs on the tunnel state, such as activeLine and focusLine, is worked out at each
// call.
const AppController::BookViews &AppController::bookViews() const
{
    if (_bookViews)
        return *_bookViews;
    auto views = std::make_shared<BookViews>();
    views->cityOf.reserve(_book.lines.size());
    for (const Line &line : _book.lines) {
        if (line.subscription)
            ++views->lineCountBySubscription[*line.subscription];
        if (!line.measurable())
            views->unmeasurable.insert(line.link);
        const City *city = line.city();
        // Appended for lines without a city too, as null, so that an index into cityOf matches the
        // same index in the book's lines.
        views->cityOf.append(city);
        if (!city) {
            views->unplaced.append(line);
            continue;
        }
        views->linesByCountry[city->country().code].append(line);
        QList<Line> &cityLines = views->linesByCity[city->id];
        // Must be tested before the append: an empty list means the first line of this city, so
        // three lines in one city list it once.
        if (cityLines.isEmpty())
            views->cities.append(city);
        cityLines.append(line);
    }
    // Walking Places gives countries, and the cities in each, the order of Places rather than that
    // of the book. Only addresses are kept, so the Places entries must outlive the views.
    for (const Country &country : Places::countries()) {
        if (!views->linesByCountry.contains(country.code))
            continue;
        views->countries.append(&country);
        QList<const City *> &cities = views->citiesByCountry[country.code];
        for (const City *city : Places::citiesOf(country)) {
            if (views->linesByCity.contains(city->id))
                cities.append(city);
        }
    }
    views->candidates = candidatesFor(_book.choice, _book.lines);
    views->aiExits = aiExitFor(_book.choice, _book.lines);
    _bookViews = std::move(views);
    return *_bookViews;
}

std::shared_ptr<const AppController::BookViews> AppController::heldBookViews() const
{
    // Called for its effect of filling the cache. The shared pointer lets a caller keep this
    // snapshot after _bookViews has been replaced, which the plain reference does not.
    bookViews();
    return _bookViews;
}

QList<const Country *> AppController::countries() const
{
    return bookViews().countries;
}

QList<const City *> AppController::citiesIn(const Country &country) const
{
    return bookViews().citiesByCountry.value(country.code);
}

QList<Line> AppController::linesInCountry(const Country &country) const
{
    return bookViews().linesByCountry.value(country.code);
}

QList<Line> AppController::linesInCity(const City &wanted) const
{
    return bookViews().linesByCity.value(wanted.id);
}

bool AppController::measurable(const Line &line) const
{
    const QSet<QString> &refused = bookViews().unmeasurable;
    // A line that is not in the book counts as measurable, as only refused links are listed.
    return refused.isEmpty() || !refused.contains(line.link);
}

bool AppController::anyMeasurable(const QList<Line> &lines) const
{
    // An empty list answers true.
    return lines.isEmpty() || std::any_of(lines.cbegin(), lines.cend(), [this](const Line &l) { return measurable(l); });
}

QList<const Country *> AppController::recentCountries() const
{
    const QList<const Country *> withLines = countries();
    QList<const Country *> result;
    // Recent countries come first, the rest follow in their usual order. With lines in A, B and C
    // and recent codes C, X, C, the result is C, A, B: X has no lines and the second C is already
    // there.
    for (const QString &code : _book.recent) {
        for (const Country *country : withLines) {
            if (country->code == code && !result.contains(country))
                result.append(country);
        }
    }
    for (const Country *country : withLines) {
        if (!result.contains(country))
            result.append(country);
    }
    return result;
}

std::optional<Line> AppController::activeLine() const
{
    if (_state.status == TunnelStatus::disconnected || !_state.link)
        return std::nullopt;
    return lineByLink(*_state.link);
}

std::optional<Line> AppController::target() const
{
    // The outer optional says whether the target has been worked out, the inner one whether there
    // is a line, so "no line" is cached as well. If the candidates yield nothing, the automatic
    // choice over the whole book decides.
    if (!_target) {
        auto resolved = fastestLine(bookViews().candidates, _latency);
        _target = resolved ? resolved : resolveChoice(AutoChoice{}, _book.lines, _latency);
    }
    return *_target;
}

std::optional<Line> AppController::focusLine() const
{
    if (auto active = activeLine())
        return active;
    return target();
}

std::optional<Line> AppController::aiExitLine() const
{
    const QList<Line> &exits = bookViews().aiExits;
    if (exits.isEmpty())
        return std::nullopt;
    return exits.first();
}

std::optional<QString> AppController::aiElsewhere() const
{
    const auto exit = aiExitLine();
    const City *exitCity = exit ? exit->city() : nullptr;
    if (!exitCity)
        return std::nullopt;
    const auto focus = focusLine();
    const City *focusCity = focus ? focus->city() : nullptr;
    const std::optional<QString> focusCode = focusCity ? std::optional(focusCity->country().code) : std::nullopt;
    // A focus line without a city has no code, which never equals the exit's, so the exit's
    // country is still named.
    if (focusCode == exitCity->country().code)
        return std::nullopt;
    return exitCity->country().name;
}

QList<Line> AppController::unplacedLines() const
{
    return bookViews().unplaced;
}

bool AppController::live() const
{
    return _state.status == TunnelStatus::connected;
}

std::optional<Line> AppController::lineByLink(const QString &link) const
{
    // With the same link twice, the first line in book order wins.
    for (const Line &line : _book.lines) {
        if (line.link == link)
            return line;
    }
    return std::nullopt;
}

} // namespace dorvika

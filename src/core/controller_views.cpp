// The derived views the screens read: the places from one walk over the book, the rest computed at
// each call.
#include "core/controller.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace dorvika {

const AppController::BookPlaces &AppController::places() const
{
    if (_places)
        return *_places;
    auto places = std::make_shared<BookPlaces>();
    places->cityOf.reserve(_book.lines.size());
    for (const Line &line : _book.lines) {
        const City *city = line.city();
        places->cityOf.append(city);
        if (!city) {
            places->unplaced.append(line);
            continue;
        }
        places->linesByCountry[city->country().code].append(line);
        places->linesByCity[city->id].append(line);
    }
    for (const Country &country : Places::countries()) {
        if (!places->linesByCountry.contains(country.code))
            continue;
        places->countries.append(&country);
        QList<const City *> &cities = places->citiesByCountry[country.code];
        for (const City *city : Places::citiesOf(country)) {
            if (places->linesByCity.contains(city->id))
                cities.append(city);
        }
    }
    _places = std::move(places);
    return *_places;
}

QList<const Country *> AppController::countries() const
{
    return places().countries;
}

QList<const City *> AppController::citiesIn(const Country &country) const
{
    return places().citiesByCountry.value(country.code);
}

QList<Line> AppController::linesInCountry(const Country &country) const
{
    return places().linesByCountry.value(country.code);
}

QList<Line> AppController::linesInCity(const City &wanted) const
{
    return places().linesByCity.value(wanted.id);
}

QList<const Country *> AppController::recentCountries() const
{
    const QList<const Country *> withLines = countries();
    QList<const Country *> result;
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
    if (auto resolved = resolveChoice(_book.choice, _book.lines, _latency))
        return resolved;
    return resolveChoice(AutoChoice{}, _book.lines, _latency);
}

std::optional<Line> AppController::focusLine() const
{
    if (auto active = activeLine())
        return active;
    return target();
}

std::optional<Line> AppController::aiExitLine() const
{
    const QList<Line> exits = aiExitFor(_book.choice, _book.lines);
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
    if (focusCode == exitCity->country().code)
        return std::nullopt;
    return exitCity->country().name;
}

QList<Line> AppController::unplacedLines() const
{
    return places().unplaced;
}

bool AppController::live() const
{
    return _state.status == TunnelStatus::connected;
}

std::optional<Line> AppController::lineByLink(const QString &link) const
{
    for (const Line &line : _book.lines) {
        if (line.link == link)
            return line;
    }
    return std::nullopt;
}

} // namespace dorvika

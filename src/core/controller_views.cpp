// The derived views the screens read: plain walks over the book, computed at each call.
#include "core/controller.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace dorvika {

// One walk over the lines each: recognising a line's city is the costly part.
QList<const Country *> AppController::countries() const
{
    QSet<QString> codes;
    for (const Line &line : _book.lines) {
        if (const City *city = line.city())
            codes.insert(city->country().code);
    }
    QList<const Country *> result;
    for (const Country &country : Places::countries()) {
        if (codes.contains(country.code))
            result.append(&country);
    }
    return result;
}

QList<const City *> AppController::citiesIn(const Country &country) const
{
    QSet<QString> ids;
    for (const Line &line : _book.lines) {
        if (const City *city = line.city())
            ids.insert(city->id);
    }
    QList<const City *> result;
    for (const City *city : Places::citiesOf(country)) {
        if (ids.contains(city->id))
            result.append(city);
    }
    return result;
}

QList<Line> AppController::linesInCountry(const Country &country) const
{
    QList<Line> result;
    for (const Line &line : _book.lines) {
        const City *city = line.city();
        if (city && city->country().code == country.code)
            result.append(line);
    }
    return result;
}

QList<Line> AppController::linesInCity(const City &wanted) const
{
    QList<Line> result;
    for (const Line &line : _book.lines) {
        const City *city = line.city();
        if (city && city->id == wanted.id)
            result.append(line);
    }
    return result;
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
    QList<Line> result;
    for (const Line &line : _book.lines) {
        if (!line.city())
            result.append(line);
    }
    return result;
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

#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <variant>

namespace dorvika {

struct Line;

struct AutoChoice
{
    bool operator==(const AutoChoice &) const = default;
};
struct CountryChoice
{
    QString code;
    bool operator==(const CountryChoice &) const = default;
};
struct CityChoice
{
    QString id;
    bool operator==(const CityChoice &) const = default;
};
struct LineChoice
{
    QString link;
    bool operator==(const LineChoice &) const = default;
};

// What the user chose to connect to. Equal only within one kind and by value.
using Choice = std::variant<AutoChoice, CountryChoice, CityChoice, LineChoice>;

size_t qHash(const Choice &choice, size_t seed = 0);

// Text form in the saved book: "auto", "country:JP", "city:jp-tokyo", "line:<link>".
QString encodeChoice(const Choice &choice);
// Never fails: anything unknown is the automatic choice.
Choice decodeChoice(const std::optional<QString> &text);

// The result of each line's latest probe, by link: absent = never measured,
// present without a value = the probe failed, else milliseconds.
using LatencyTable = QHash<QString, std::optional<int>>;

QList<Line> candidatesFor(const Choice &choice, const QList<Line> &lines);
std::optional<Line> fastestLine(const QList<Line> &lines, const LatencyTable &table);
std::optional<Line> resolveChoice(const Choice &choice, const QList<Line> &lines, const LatencyTable &table);
QList<Line> rankLines(const QList<Line> &lines, const LatencyTable &table);
std::optional<int> bestLatency(const QList<Line> &lines, const LatencyTable &table);
QList<Line> aiExit(const QList<Line> &lines);
QList<Line> aiExitFor(const Choice &choice, const QList<Line> &lines);

} // namespace dorvika

template<>
struct std::hash<dorvika::Choice>
{
    size_t operator()(const dorvika::Choice &choice) const noexcept { return dorvika::qHash(choice); }
};

#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <span>

namespace dorvika {

struct Country
{
    QString code;     // two upper-case letters, e.g. "JP"
    QString name;     // Chinese display name
    QString nameEn;
    double flagAlign; // horizontal alignment of the flag in its round badge: -1 left edge, 0 centre
    QStringList aliases;

    QString flag() const; // "assets/flags/jp.png"
};

struct City
{
    QString id; // e.g. "jp-tokyo"
    const Country *countryRef;
    QString name;
    QString nameEn;
    double lat;
    double lng;
    QStringList aliases;

    const Country &country() const { return *countryRef; }
    QString label() const; // "东京, 日本", or the name alone for a city-state
};

// The built-in catalogue of places and the recognition of places in line names. Places are
// constants that live for the whole program; results point into the catalogue (nullptr: none).
class Places
{
public:
    static std::span<const Country> countries();
    static std::span<const City> cities();

    static const City *byId(const QString &id);
    static const City *byId(const std::optional<QString> &id);
    static const City *match(const QString &name);
    static QList<const City *> citiesOf(const Country &country);
    static bool countryMatches(const Country &country, const QString &query);
    static bool cityMatches(const City &city, const QString &query);

    // One alias tested against an already lower-cased name.
    static bool _names(const QString &loweredName, const QString &alias);

private:
    static bool _search(const QString &query, const QStringList &names);
    static bool _latin(const QString &text);
    static const City *_match(const QString &name);
};

} // namespace dorvika

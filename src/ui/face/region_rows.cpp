#include "ui/face/region_rows.h"

#include "ui/face/controller_face.h"
#include "ui/face/controller_face_values.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace dorvika {

using face::optionalInt;

namespace {

const QStringList kRoles{u"key"_s,       u"kind"_s,     u"icon"_s,      u"country"_s,    u"title"_s,
                         u"subtitle"_s,  u"latency"_s,  u"measured"_s,  u"measurable"_s, u"highlight"_s, u"tall"_s,
                         u"expandable"_s, u"expanded"_s, u"code"_s,      u"choice"_s,   u"level"_s,
                         u"group"_s,     u"first"_s,    u"last"_s};

const QString kConnected = u"已连接"_s;

QVariantMap badgeOf(const Country &country)
{
    return {{u"code"_s, country.code}, {u"name"_s, country.name}, {u"flagAlign"_s, country.flagAlign}};
}

// What every row holds; the callers fill in the rest.
QVariantMap rowOf(const QString &key, const QString &kind, const QString &title)
{
    return {{u"key"_s, key},
            {u"kind"_s, kind},
            {u"icon"_s, QString()},
            {u"country"_s, QVariant::fromValue(nullptr)},
            {u"title"_s, title},
            {u"subtitle"_s, QVariant::fromValue(nullptr)},
            {u"latency"_s, QVariant::fromValue(nullptr)},
            {u"measured"_s, false},
            {u"measurable"_s, true},
            {u"highlight"_s, false},
            {u"tall"_s, false},
            {u"expandable"_s, false},
            {u"expanded"_s, false},
            {u"code"_s, QString()},
            {u"choice"_s, QString()},
            {u"level"_s, 0}};
}

class Builder
{
public:
    Builder(const AppController &controller, const QString &searchText, const QSet<QString> &flipped)
        : c(controller)
        , query(searchText.trimmed())
        , searching(!query.isEmpty())
        , flipped(flipped)
        , inUse(countriesInUse(controller))
    {
        if (c.live() && c.state().link)
            connectedLink = *c.state().link;
    }

    RegionRowSet build()
    {
        RegionRowSet set;
        const QList<Line> &all = c.book().lines;
        if (!searching) {
            QVariantMap smart = rowOf(u"auto"_s, u"auto"_s, u"智能选择"_s);
            smart[u"icon"_s] = u"bolt"_s;
            smart[u"subtitle"_s] = u"自动连最快的线路"_s;
            latencyOf(smart, all);
            smart[u"choice"_s] = encodeChoice(AutoChoice{});
            set.smart.append(smart);
        }
        for (const Country *country : c.countries())
            addCountry(set.places, *country);
        const QString lowered = query.toLower();
        for (const Line &line : c.unplacedLines()) {
            if (searching && !line.name.toLower().contains(lowered))
                continue;
            QVariantMap row = lineRow(u"unplaced:"_s, line);
            row[u"tall"_s] = true;
            if (!row[u"highlight"_s].toBool())
                row[u"subtitle"_s] = u"没认出地区，可在「我的线路」里设置"_s;
            set.others.append(row);
        }
        if (all.isEmpty())
            set.message = u"还没有能用的线路：去「我的」登录或续费，新用户送 7 天免费试用"_s;
        else if (searching && set.places.isEmpty() && set.others.isEmpty())
            set.message = u"没有找到「"_s + query + u"」"_s;
        return set;
    }

private:
    bool connectedIn(const QList<Line> &lines) const
    {
        if (connectedLink.isEmpty())
            return false;
        for (const Line &line : lines) {
            if (line.link == connectedLink)
                return true;
        }
        return false;
    }

    void latencyOf(QVariantMap &row, const QList<Line> &lines) const
    {
        row[u"latency"_s] = optionalInt(c.bestLatencyOf(lines));
        row[u"measured"_s] = std::any_of(lines.cbegin(), lines.cend(), [this](const Line &l) { return c.measured(l); });
        // Only lines the probe cannot time: said so rather than waiting for a result.
        row[u"measurable"_s] = lines.isEmpty() || std::any_of(lines.cbegin(), lines.cend(),
                                                              [](const Line &l) { return l.measurable(); });
    }

    QVariantMap lineRow(const QString &prefix, const Line &line) const
    {
        QVariantMap row = rowOf(prefix + line.link, prefix == u"line:"_s ? u"line"_s : u"unplaced"_s, line.name);
        row[u"icon"_s] = prefix == u"line:"_s ? u"wifi_tethering"_s : QString();
        row[u"latency"_s] = optionalInt(c.latencyOf(line));
        row[u"measured"_s] = c.measured(line);
        row[u"measurable"_s] = line.measurable();
        const bool connected = line.link == connectedLink;
        row[u"highlight"_s] = connected;
        if (connected)
            row[u"subtitle"_s] = kConnected;
        row[u"choice"_s] = encodeChoice(LineChoice{line.link});
        return row;
    }

    void addCountry(QList<QVariantMap> &rows, const Country &country) const
    {
        const QList<const City *> cities = c.citiesIn(country);
        bool matches = Places::countryMatches(country, query);
        for (qsizetype i = 0; !matches && i < cities.size(); ++i)
            matches = Places::cityMatches(*cities[i], query);
        if (!matches)
            return;
        const QList<Line> lines = c.linesInCountry(country);
        const bool connected = connectedIn(lines);
        const QString choice = encodeChoice(CountryChoice{country.code});

        QVariantMap row = rowOf(u"country:"_s + country.code, u"country"_s, country.name);
        row[u"country"_s] = badgeOf(country);
        row[u"tall"_s] = true;
        row[u"highlight"_s] = connected;
        row[u"code"_s] = country.code;
        if (cities.size() == 1 && lines.size() <= 1) {
            const City &city = *cities.first();
            row[u"subtitle"_s] = connected ? kConnected : city.name == country.name ? city.nameEn : city.name;
            latencyOf(row, lines);
            row[u"choice"_s] = choice;
            rows.append(row);
            return;
        }
        const bool expanded = searching || (inUse.contains(country.code) != flipped.contains(country.code));
        row[u"expandable"_s] = true;
        row[u"expanded"_s] = expanded;
        if (connected)
            row[u"subtitle"_s] = kConnected;
        else if (cities.size() >= 2)
            row[u"subtitle"_s] = QString::number(cities.size()) + u" 个城市"_s;
        else
            row[u"subtitle"_s] = QString::number(lines.size()) + u" 台服务器"_s;
        rows.append(row);
        if (!expanded)
            return;

        QVariantMap fastest = rowOf(u"fastest:"_s + country.code, u"fastest"_s, u"最快的服务器"_s);
        fastest[u"icon"_s] = u"bolt"_s;
        fastest[u"subtitle"_s] = u"自动挑"_s + country.name + u"最快的城市"_s;
        latencyOf(fastest, lines);
        fastest[u"choice"_s] = choice;
        fastest[u"level"_s] = 1;
        rows.append(fastest);

        for (const City *city : cities) {
            if (!Places::cityMatches(*city, query))
                continue;
            const QList<Line> cityLines = c.linesInCity(*city);
            if (cities.size() >= 2) {
                const bool cityConnected = connectedIn(cityLines);
                QVariantMap cityRow = rowOf(u"city:"_s + city->id, u"city"_s, city->name);
                cityRow[u"icon"_s] = u"location_on"_s;
                if (cityConnected)
                    cityRow[u"subtitle"_s] = kConnected;
                else if (cityLines.size() >= 2)
                    cityRow[u"subtitle"_s] = QString::number(cityLines.size()) + u" 台服务器"_s;
                latencyOf(cityRow, cityLines);
                cityRow[u"highlight"_s] = cityConnected;
                cityRow[u"choice"_s] = encodeChoice(CityChoice{city->id});
                cityRow[u"level"_s] = 1;
                rows.append(cityRow);
            }
            if (cityLines.size() >= 2) {
                for (const Line &line : cityLines) {
                    QVariantMap row = lineRow(u"line:"_s, line);
                    row[u"level"_s] = cities.size() >= 2 ? 2 : 1; // under its city's row, or its country's
                    rows.append(row);
                }
            }
        }
    }

    const AppController &c;
    const QString query;
    const bool searching;
    const QSet<QString> &flipped;
    const QSet<QString> inUse;
    QString connectedLink;
};

} // namespace

QSet<QString> countriesInUse(const AppController &controller)
{
    QSet<QString> codes;
    for (const std::optional<Line> &line : {controller.activeLine(), controller.target()}) {
        if (const City *city = line ? line->city() : nullptr)
            codes.insert(city->country().code);
    }
    return codes;
}

RegionRowSet regionRowsFor(const AppController &controller, const QString &searchText, const QSet<QString> &flipped)
{
    return Builder(controller, searchText, flipped).build();
}

RegionRows::RegionRows(QObject *parent)
    : QObject(parent)
    , _rows(new RowListModel(u"key"_s, kRoles, this))
{
}

void RegionRows::setController(ControllerFace *controller)
{
    if (_controller == controller)
        return;
    QObject::disconnect(_subscription);
    _controller = controller;
    if (controller)
        _subscription = QObject::connect(controller, &ControllerFace::changed, this, &RegionRows::_rebuild);
    _rebuild();
    Q_EMIT controllerChanged();
}

void RegionRows::setSearchText(const QString &text)
{
    if (_searchText == text)
        return;
    _searchText = text;
    _rebuild();
    Q_EMIT searchTextChanged();
}

void RegionRows::toggle(const QString &countryCode)
{
    if (!_flipped.remove(countryCode))
        _flipped.insert(countryCode);
    _rebuild();
}

void RegionRows::_rebuild()
{
    const RegionRowSet set = _controller ? regionRowsFor(_controller->controller(), _searchText, _flipped) : RegionRowSet{};
    QList<QVariantMap> rows;
    rows.reserve(set.smart.size() + set.places.size() + set.others.size());
    const auto append = [&](const QList<QVariantMap> &group, const QString &name) {
        for (qsizetype i = 0; i < group.size(); ++i) {
            QVariantMap row = group[i];
            row.insert(u"group"_s, name);
            row.insert(u"first"_s, i == 0);
            row.insert(u"last"_s, i == group.size() - 1);
            rows.append(std::move(row));
        }
    };
    append(set.smart, u"smart"_s);
    append(set.places, u"places"_s);
    append(set.others, u"others"_s);
    _rows->setRows(rows);
    if (_message != set.message) {
        _message = set.message;
        Q_EMIT messageChanged();
    }
}

} // namespace dorvika

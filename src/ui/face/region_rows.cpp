/*
 * Builds the list of places to connect to, flattened from the controller's lines into rows with a
 * level, and gives out each row's values by role. RegionRows holds the search text and the flipped
 * countries; changing them rebuilds the rows, while a controller notification does so only if its
 * Source snapshot differs. A rebuild runs a one-shot Builder, which fills the smart, places and
 * others groups, then marks group, first and last on the rows before the model takes them. Line
 * rows point into the controller's book views, so those views have to be kept as long as the rows
 * are.
 */
#include "ui/face/region_rows.h"

#include "ui/face/controller_face.h"
#include "ui/face/controller_face_values.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace dorvika {

using face::optionalInt;

namespace {

// The rows' roles, in the order of kRoles.
enum Role { keyRole, kindRole, iconRole, countryRole, titleRole, subtitleRole, latencyRole, measuredRole,
            measurableRole, highlightRole, tallRole, expandableRole, expandedRole, codeRole, choiceRole,
            levelRole, groupRole, firstRole, lastRole };

// A name's position has to equal its Role value, since valuesOf passes the index as the role:
// "title" is at index 4 and titleRole is 4. A new role goes into both lists at the same place.
const QStringList kRoles{u"key"_s,       u"kind"_s,     u"icon"_s,      u"country"_s,    u"title"_s,
                         u"subtitle"_s,  u"latency"_s,  u"measured"_s,  u"measurable"_s, u"highlight"_s, u"tall"_s,
                         u"expandable"_s, u"expanded"_s, u"code"_s,      u"choice"_s,   u"level"_s,
                         u"group"_s,     u"first"_s,    u"last"_s};

const QString kConnected = u"已连接"_s;
const QString kUnplaced = u"没认出地区，可在「我的线路」里设置"_s;

using Kind = RegionRow::Kind;
using Group = RegionRow::Group;

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::automatic: return u"auto"_s;
    case Kind::country: return u"country"_s;
    case Kind::fastest: return u"fastest"_s;
    case Kind::city: return u"city"_s;
    case Kind::line: return u"line"_s;
    case Kind::unplaced: return u"unplaced"_s;
    }
    return {};
}

QString iconOf(Kind kind)
{
    switch (kind) {
    case Kind::automatic:
    case Kind::fastest: return u"bolt"_s;
    case Kind::city: return u"location_on"_s;
    case Kind::line: return u"wifi_tethering"_s;
    case Kind::country:
    case Kind::unplaced: return QString();
    }
    return {};
}

QString choiceOf(const RegionRow &row)
{
    // An expandable country opens and closes instead of connecting, so it has no choice; the
    // fastest row beneath it carries the CountryChoice. A country that does not expand carries
    // that choice itself.
    if (row.expandable)
        return QString();
    switch (row.kind) {
    case Kind::automatic: return encodeChoice(AutoChoice{});
    case Kind::country:
    case Kind::fastest: return encodeChoice(CountryChoice{row.country->code});
    case Kind::city: return encodeChoice(CityChoice{row.city->id});
    case Kind::line:
    case Kind::unplaced: return encodeChoice(LineChoice{row.line.line->link});
    }
    return {};
}

QString groupName(Group group)
{
    switch (group) {
    case Group::smart: return u"smart"_s;
    case Group::places: return u"places"_s;
    case Group::others: return u"others"_s;
    }
    return {};
}

RegionRow rowOf(Kind kind, const QString &title)
{
    RegionRow row;
    row.kind = kind;
    row.title = title;
    return row;
}

// Used for a single build() within regionRowsFor. It keeps references to the controller and the
// flipped set, so it must not outlive that call.
class Builder
{
public:
    Builder(const AppController &controller, const QString &searchText, const QSet<QString> &flipped,
            LoweredNames *lowered)
        : c(controller)
        , query(searchText.trimmed())
        , searching(!query.isEmpty())
        , flipped(flipped)
        , inUse(countriesInUse(controller))
        , lowered(lowered)
    {
        // Filled only while the tunnel is live. Otherwise it stays empty, and connectedIn answers
        // false for every country and city.
        if (c.live() && c.state().link)
            connectedLink = *c.state().link;
    }

    RegionRowSet build()
    {
        RegionRowSet set;
        // Taken before any row is made, because line rows store pointers into these views and the
        // set has to keep them alive.
        set.views = c.heldBookViews();
        const QList<Line> &all = c.book().lines;
        // The automatic choice matches no search term, so it is left out while searching.
        if (!searching) {
            RegionRow smart = rowOf(Kind::automatic, u"智能选择"_s);
            smart.subtitle = u"自动连最快的线路"_s;
            latencyOf(smart, all);
            set.smart.append(smart);
        }
        for (const Country *country : c.countries())
            addCountry(set.places, *country);
        const QString wanted = query.toLower();
        // Must stay const: non-const access could detach the list, and the rows would then point
        // into a copy that goes away with this function.
        const QList<Line> unplaced = c.unplacedLines();
        LoweredNames ownNames;
        // The caller's cache spares lowering the names again at each keystroke; without one, a
        // local object does the same work for this build only.
        LoweredNames &names = lowered ? *lowered : ownNames;
        if (searching)
            names.follow(unplaced);
        set.others.reserve(unplaced.size());
        for (qsizetype i = 0; i < unplaced.size(); ++i) {
            const Line &line = unplaced[i];
            // names is indexed in step with unplaced, so i has to run over the whole list, skipped
            // lines included. The first test also keeps at() from being used when follow has not
            // run.
            if (searching && !names.at(i).contains(wanted))
                continue;
            RegionRow row = lineRow(Kind::unplaced, line);
            row.tall = true;
            // A connected line keeps the subtitle that lineRow gave it.
            if (!row.highlight)
                row.subtitle = kUnplaced;
            set.others.append(std::move(row));
        }
        // An empty book takes precedence over an empty search result, since no other search term
        // could help. The search message repeats the trimmed query in the case it was typed.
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

    void latencyOf(RegionRow &row, const QList<Line> &lines) const
    {
        row.latency = c.bestLatencyOf(lines);
        // One measured line is enough for the whole row to count as measured, even if others still
        // wait.
        row.measured = std::any_of(lines.cbegin(), lines.cend(), [this](const Line &l) { return c.measured(l); });
        // Only lines the probe cannot time: said so rather than waiting for a result.
        row.measurable = c.anyMeasurable(lines);
    }

    RegionRow lineRow(Kind kind, const Line &line) const
    {
        RegionRow row;
        row.kind = kind;
        row.line.line = &line; // in the views the set keeps
        row.latency = c.latencyOf(line);
        row.measured = c.measured(line);
        row.measurable = c.measurable(line);
        row.highlight = line.link == connectedLink;
        if (row.highlight)
            row.subtitle = kConnected;
        return row;
    }

    void addCountry(QList<RegionRow> &rows, const Country &country) const
    {
        const QList<const City *> cities = c.citiesIn(country);
        // A country is kept if it matches itself or through one of its cities, and the loop stops
        // at the first match.
        bool matches = Places::countryMatches(country, query);
        for (qsizetype i = 0; !matches && i < cities.size(); ++i)
            matches = Places::cityMatches(*cities[i], query);
        if (!matches)
            return;
        const QList<Line> lines = c.linesInCountry(country);
        const bool connected = connectedIn(lines);

        RegionRow row = rowOf(Kind::country, country.name);
        row.country = &country;
        row.tall = true;
        row.highlight = connected;
        // With one city and at most one line there is nothing to unfold, so the country is a
        // single row that connects directly. One city with three lines, or two cities, goes on to
        // the expandable form.
        if (cities.size() == 1 && lines.size() <= 1) {
            const City &city = *cities.first();
            // Where country and city share a name, as with Singapore, the city's English name is
            // shown so the row does not say the same thing twice.
            row.subtitle = connected ? kConnected : city.name == country.name ? city.nameEn : city.name;
            latencyOf(row, lines);
            rows.append(row);
            return;
        }
        // Countries in use start open and others closed; a flip reverses that. In use and flipped
        // is closed, not in use and flipped is open. A search opens every match without touching
        // the flips.
        const bool expanded = searching || (inUse.contains(country.code) != flipped.contains(country.code));
        row.expandable = true;
        row.expanded = expanded;
        if (connected)
            row.subtitle = kConnected;
        else if (cities.size() >= 2)
            row.subtitle = QString::number(cities.size()) + u" 个城市"_s;
        else
            row.subtitle = QString::number(lines.size()) + u" 台服务器"_s;
        rows.append(row);
        if (!expanded)
            return;
        // With two cities of 3 and 2 lines, this leaves room for 1 + 2 + 5 = 8 rows after the
        // country's own.
        rows.reserve(rows.size() + 1 + cities.size() + lines.size()); // at most: its fastest, cities and lines

        RegionRow fastest = rowOf(Kind::fastest, u"最快的服务器"_s);
        fastest.country = &country;
        fastest.subtitle = u"自动挑"_s + country.name + u"最快的城市"_s;
        latencyOf(fastest, lines);
        fastest.level = 1;
        rows.append(fastest);

        for (const City *city : cities) {
            // The country may have matched by a single city, so each city is tested again and only
            // the matching ones are listed.
            if (!Places::cityMatches(*city, query))
                continue;
            // Const for the same reason as the unplaced lines: lineRow stores the address of each
            // element.
            const QList<Line> cityLines = c.linesInCity(*city);
            // A lone city gets no row of its own; its lines then stand directly under the country.
            if (cities.size() >= 2) {
                const bool cityConnected = connectedIn(cityLines);
                RegionRow cityRow = rowOf(Kind::city, city->name);
                cityRow.city = city;
                if (cityConnected)
                    cityRow.subtitle = kConnected;
                else if (cityLines.size() >= 2)
                    cityRow.subtitle = QString::number(cityLines.size()) + u" 台服务器"_s;
                latencyOf(cityRow, cityLines);
                cityRow.highlight = cityConnected;
                cityRow.level = 1;
                rows.append(cityRow);
            }
            // A city with a single line is fully represented by its city row, so the line is not
            // listed again.
            if (cityLines.size() >= 2) {
                for (const Line &line : cityLines) {
                    RegionRow row = lineRow(Kind::line, line);
                    row.level = cities.size() >= 2 ? 2 : 1; // under its city's row, or its country's
                    rows.append(std::move(row));
                }
            }
        }
    }

    const AppController &c;
    // Members are initialized in the order they are declared, not in that of the constructor's
    // list. searching reads query, so query has to stay above it.
    const QString query;
    const bool searching;
    const QSet<QString> &flipped;
    const QSet<QString> inUse;
    LoweredNames *const lowered;
    QString connectedLink;
};

} // namespace

QSet<QString> countriesInUse(const AppController &controller)
{
    QSet<QString> codes;
    // Looks at the line in use and the one a connect would use. Both may be in the same country,
    // which the set stores once; a line without a city adds nothing.
    for (const std::optional<Line> &line : {controller.activeLine(), controller.target()}) {
        if (const City *city = line ? line->city() : nullptr)
            codes.insert(city->country().code);
    }
    return codes;
}

void LoweredNames::follow(const QList<Line> &lines)
{
    // Compares the lists' storage, not their contents, which is cheap. Two empty lists can share
    // storage too, so a fresh object is recognized by its empty _starts.
    if (_lines.isSharedWith(lines) && !_starts.isEmpty())
        return;
    // Holding a copy keeps the storage alive, so its address cannot be reused for another list,
    // and a write to the source list has to detach and is noticed.
    _lines = lines;
    _text.clear();
    _starts.clear();
    _starts.reserve(lines.size() + 1);
    // One more entry than there are names, so name i lies between entries i and i + 1: "Ab" and
    // "Cde" give the text "abcde" and the starts 0, 2, 5. Lengths are taken after lowering, which
    // can change them.
    _starts.append(0);
    for (const Line &line : lines) {
        _text += line.name.toLower();
        _starts.append(_text.size());
    }
}

RegionRowSet regionRowsFor(const AppController &controller, const QString &searchText, const QSet<QString> &flipped,
                           LoweredNames *lowered)
{
    return Builder(controller, searchText, flipped, lowered).build();
}

RegionRows::RegionRows(QObject *parent)
    : QObject(parent)
    , _rows(new RegionRowModel(kRoles, RegionRowTraits{}, this))
{
}

void RegionRows::setController(ControllerFace *controller)
{
    if (_controller == controller)
        return;
    // The former controller has to be cut off first, or its notifications would still reach
    // _follow. A null controller gets no connection, and the rebuild then empties the rows.
    QObject::disconnect(_subscription);
    _controller = controller;
    if (controller)
        _subscription = QObject::connect(controller, &ControllerFace::changed, this, &RegionRows::_follow);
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
    // remove() returns false when the code was not in the set, so one call adds it and the next
    // takes it away. What is stored is the departure from the default, not whether the country is
    // open.
    if (!_flipped.remove(countryCode))
        _flipped.insert(countryCode);
    _rebuild();
}

RegionRows::Source RegionRows::Source::of(const AppController &controller)
{
    // Copying the lines and latencies only shares their storage, so taking a snapshot at each
    // notification costs little.
    Source source{controller.book().lines, controller.latency(), {}, countriesInUse(controller)};
    if (controller.live() && controller.state().link)
        source.connectedLink = *controller.state().link;
    return source;
}

bool RegionRows::Source::operator==(const Source &other) const
{
    // Storage is compared rather than contents. Equal data in separate storage counts as a change,
    // which costs one needless rebuild but does not miss a real one, because the snapshot's share
    // forces a write to detach.
    return lines.isSharedWith(other.lines) && latency.isSharedWith(other.latency) &&
           connectedLink == other.connectedLink && inUse == other.inUse;
}

// Most notifications (a tunnel state on its way, the account) leave the rows as they are: they are
// made again only when what they are made of changed.
void RegionRows::_follow()
{
    if (!_controller || Source::of(_controller->controller()) != _madeOf)
        _rebuild();
}

void RegionRows::_rebuild()
{
    RegionRowSet set;
    if (_controller) {
        // Recorded together with the rows, so that _follow compares against exactly what is shown.
        _madeOf = Source::of(_controller->controller());
        set = regionRowsFor(_controller->controller(), _searchText, _flipped, &_lowered);
    }
    if (_searchText.trimmed().isEmpty())
        _lowered = {}; // not kept while nothing is searched
    QList<RegionRow> rows;
    rows.reserve(set.smart.size() + set.places.size() + set.others.size());
    const auto append = [&](QList<RegionRow> &group, Group name) {
        for (qsizetype i = 0; i < group.size(); ++i) {
            // Positions are counted within the group, not the whole list: of three rows the first
            // has first set and the third last; a lone row has both.
            RegionRow &row = group[i];
            row.group = name;
            row.first = i == 0;
            row.last = i == group.size() - 1;
            rows.append(std::move(row));
        }
    };
    append(set.smart, Group::smart);
    append(set.places, Group::places);
    append(set.others, Group::others);
    // The rows shown until now point into the views they were made of: kept until they are replaced.
    const std::shared_ptr<const AppController::BookViews> shown = std::exchange(_views, set.views);
    _rows->setRows(std::move(rows));
    // The signal comes after the model has its new rows, so a listener finds both up to date.
    if (_message != set.message) {
        _message = set.message;
        Q_EMIT messageChanged();
    }
}

const QString &refOf(const RegionRow &row)
{
    // The result is a reference, so the empty case needs a static string. The other results refer
    // into the row's country, city or line and are valid only as long as those are.
    static const QString none;
    switch (row.kind) {
    case Kind::automatic: return none;
    case Kind::country:
    case Kind::fastest: return row.country->code;
    case Kind::city: return row.city->id;
    case Kind::line:
    case Kind::unplaced: return row.line.line->link;
    }
    return none;
}

QVariant RegionRowTraits::value(const RegionRow &row, int role) const
{
    switch (role) {
    case keyRole:
        // The kind is part of the key because a country row and its fastest row share the same
        // code and would otherwise have equal keys.
        return row.kind == Kind::automatic ? u"auto"_s : kindName(row.kind) + u':' + refOf(row);
    case kindRole: return kindName(row.kind);
    case iconRole: return iconOf(row.kind);
    case countryRole:
        // The fastest row has a country pointer as well, but only the country row gives its data
        // out.
        if (row.kind != Kind::country)
            return QVariant::fromValue(nullptr);
        return QVariantMap{{u"code"_s, row.country->code},
                           {u"name"_s, row.country->name},
                           {u"flagAlign"_s, row.country->flagAlign}};
    // Line rows leave title empty and read the name through the pointer; other rows have no line
    // and use title.
    case titleRole: return row.line.line ? row.line.line->name : row.title;
    case subtitleRole: return row.subtitle ? QVariant(*row.subtitle) : QVariant::fromValue(nullptr);
    case latencyRole: return optionalInt(row.latency);
    case measuredRole: return row.measured;
    case measurableRole: return row.measurable;
    case highlightRole: return row.highlight;
    case tallRole: return row.tall;
    case expandableRole: return row.expandable;
    case expandedRole: return row.expanded;
    case codeRole: return row.kind == Kind::country ? row.country->code : QString();
    case choiceRole: return choiceOf(row);
    case levelRole: return int(row.level);
    case groupRole: return groupName(row.group);
    case firstRole: return row.first;
    case lastRole: return row.last;
    }
    return {};
}

QVariantMap valuesOf(const RegionRow &row)
{
    QVariantMap values;
    const RegionRowTraits traits;
    // Uses the index as the role, which relies on kRoles and Role having the same order.
    for (qsizetype i = 0; i < kRoles.size(); ++i)
        values.insert(kRoles[i], traits.value(row, int(i)));
    return values;
}

} // namespace dorvika

// The regions screen's rows: groups, subtitles, expansions and the search, from a real controller
// that loaded a saved book, measured against loopback ports and connected through the stand-in core.
#include "ui/face/region_rows.h"

#include "face_fixture.h"
#include "qt_printers.h"

using namespace dorvika;
using namespace dorvika::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A row as one line of text: title, " · " and the subtitle if any, then ▴ or ▾ when it expands.
QString shown(const QVariantMap &row)
{
    QString text = row[u"title"_s].toString();
    if (!row[u"subtitle"_s].isNull())
        text += u" · "_s + row[u"subtitle"_s].toString();
    if (row[u"expandable"_s].toBool())
        text += row[u"expanded"_s].toBool() ? u" ▴"_s : u" ▾"_s;
    return text;
}

QStringList shown(const QList<QVariantMap> &rows)
{
    QStringList result;
    for (const QVariantMap &row : rows)
        result.append(shown(row));
    return result;
}

QList<QVariantMap> valuesOf(const QList<RegionRow> &rows)
{
    QList<QVariantMap> result;
    for (const RegionRow &row : rows)
        result.append(dorvika::valuesOf(row));
    return result;
}

// One group's rows of the screen's single list.
QList<QVariantMap> inGroup(const RegionRows &model, const QString &group)
{
    QList<QVariantMap> rows;
    for (const QVariantMap &row : valuesOf(model.rows()->rows())) {
        if (row[u"group"_s] == group)
            rows.append(row);
    }
    return rows;
}

// Where each row stands in its group's card: "o" alone, "(" first, ")" last, "|" between.
QString cardEdges(const RegionRows &model)
{
    QString edges;
    for (const QVariantMap &row : valuesOf(model.rows()->rows())) {
        const bool first = row[u"first"_s].toBool();
        const bool last = row[u"last"_s].toBool();
        edges += first && last ? u'o' : first ? u'(' : last ? u')' : u'|';
    }
    return edges;
}

// A RegionRowSet's rows as QML reads them.
struct RowValues
{
    QList<QVariantMap> smart;
    QList<QVariantMap> places;
    QList<QVariantMap> others;
    QString message;
};

// What a view of the list is told: rows inserted, removed or reset, and the rows changed in place.
struct ModelEventsCount
{
    int structural = 0;
    QSet<int> changed;

    explicit ModelEventsCount(RowListModel &list)
    {
        QObject::connect(&list, &QAbstractItemModel::modelReset, [this] { ++structural; });
        QObject::connect(&list, &QAbstractItemModel::rowsInserted, [this] { ++structural; });
        QObject::connect(&list, &QAbstractItemModel::rowsRemoved, [this] { ++structural; });
        QObject::connect(&list, &QAbstractItemModel::dataChanged, [this](const QModelIndex &from, const QModelIndex &to) {
            for (int row = from.row(); row <= to.row(); ++row)
                changed.insert(row);
        });
    }
};

class RegionRowsTest : public FaceFixture
{
protected:
    RowValues rows(const QString &search = {}, const QSet<QString> &flipped = {}) const
    {
        const RegionRowSet set = regionRowsFor(controller(), search, flipped);
        return {valuesOf(set.smart), valuesOf(set.places), valuesOf(set.others), set.message};
    }
};

TEST_F(RegionRowsTest, GroupsAndSubtitlesFollowTheBook)
{
    const Line tokyo1 = reachable(u"Tokyo-1"_s);
    const Line tokyo2 = unreachable(u"Tokyo-2"_s);
    const Line osaka = reachable(u"Osaka-1"_s);
    const Line hongKong = reachable(u"HK-1"_s);
    const Line atlantis = reachable(u"Atlantis"_s);
    const Line singapore = reachable(u"SG-1"_s);
    struct Case
    {
        const char *name;
        QList<Line> lines;
        Choice choice;
        QStringList places;
        QStringList others;
    };
    const QList<Case> cases{
        // The country of the line a connect would use opens by default.
        {"TokyoOnlyListsItsLinesWithoutACityRow", {tokyo1, tokyo2}, AutoChoice{},
         {u"日本 · 2 台服务器 ▴"_s, u"最快的服务器 · 自动挑日本最快的城市"_s, u"Tokyo-1"_s, u"Tokyo-2"_s}, {}},
        {"TokyoAndOsakaListCitiesWithoutLines", {tokyo1, osaka}, AutoChoice{},
         {u"日本 · 2 个城市 ▴"_s, u"最快的服务器 · 自动挑日本最快的城市"_s, u"东京"_s, u"大阪"_s}, {}},
        {"ACityWithTwoLinesCountsThemAndListsThem", {tokyo1, tokyo2, osaka}, AutoChoice{},
         {u"日本 · 2 个城市 ▴"_s, u"最快的服务器 · 自动挑日本最快的城市"_s, u"东京 · 2 台服务器"_s, u"Tokyo-1"_s,
          u"Tokyo-2"_s, u"大阪"_s},
         {}},
        {"CityStatesShowTheirEnglishName", {hongKong, singapore}, AutoChoice{},
         {u"香港 · Hong Kong"_s, u"新加坡 · Singapore"_s}, {}},
        {"AOneLineCountryShowsItsCity", {osaka}, AutoChoice{}, {u"日本 · 大阪"_s}, {}},
        {"ACountryNotInUseStartsClosed", {hongKong, tokyo1, osaka, atlantis}, CountryChoice{u"HK"_s},
         {u"香港 · Hong Kong"_s, u"日本 · 2 个城市 ▾"_s}, {u"Atlantis · 没认出地区，可在「我的线路」里设置"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        loadWith(c.lines, c.choice);
        const RowValues set = rows();
        EXPECT_EQ(shown(set.smart), QStringList{u"智能选择 · 自动连最快的线路"_s});
        EXPECT_EQ(shown(set.places), c.places);
        EXPECT_EQ(shown(set.others), c.others);
        EXPECT_EQ(set.message, QString());
        for (const QVariantMap &row : set.places)
            EXPECT_EQ(row[u"tall"_s].toBool(), row[u"kind"_s] == u"country"_s) << shown(row).toStdString();
    }
}

// Each row steps in one level below what it belongs to: a country, its cities (and its fastest), a
// city's lines; a country of one city lists its lines one level in.
TEST_F(RegionRowsTest, RowsStepInOneLevelPerCountryCityAndLine)
{
    const auto levels = [](const QList<QVariantMap> &rows) {
        QStringList seen;
        for (const QVariantMap &row : rows)
            seen.append(QString(row[u"level"_s].toInt() * 2, u' ') + row[u"title"_s].toString());
        return seen;
    };
    loadWith({reachable(u"Tokyo-1"_s), reachable(u"Tokyo-2"_s), reachable(u"Osaka-1"_s), reachable(u"Atlantis"_s)},
             CountryChoice{u"JP"_s});
    EXPECT_EQ(levels(rows().places),
              (QStringList{u"日本"_s, u"  最快的服务器"_s, u"  东京"_s, u"    Tokyo-1"_s, u"    Tokyo-2"_s, u"  大阪"_s}));
    EXPECT_EQ(levels(rows().others), QStringList{u"Atlantis"_s});
    EXPECT_EQ(levels(rows().smart), QStringList{u"智能选择"_s});

    loadWith({reachable(u"Tokyo-1"_s), reachable(u"Tokyo-2"_s)}, CountryChoice{u"JP"_s});
    EXPECT_EQ(levels(rows().places), (QStringList{u"日本"_s, u"  最快的服务器"_s, u"  Tokyo-1"_s, u"  Tokyo-2"_s}));
}

TEST_F(RegionRowsTest, TapsChooseWhatTheRowStandsFor)
{
    const Line tokyo1 = reachable(u"Tokyo-1"_s);
    const Line tokyo2 = reachable(u"Tokyo-2"_s);
    loadWith({reachable(u"HK-1"_s), tokyo1, tokyo2, reachable(u"Osaka-1"_s)}, CountryChoice{u"JP"_s});
    QStringList choices;
    for (const QVariantMap &row : rows().smart + rows().places)
        choices.append(row[u"choice"_s].toString());
    // Expandable rows open instead of choosing.
    EXPECT_EQ(choices, (QStringList{u"auto"_s, u"country:HK"_s, QString(), u"country:JP"_s, u"city:jp-tokyo"_s,
                                    u"line:"_s + tokyo1.link, u"line:"_s + tokyo2.link, u"city:jp-osaka"_s}));
    EXPECT_EQ(rows().places[1][u"code"_s], u"JP"_s);
}

TEST_F(RegionRowsTest, GroupsShowTheirBestLatencyAndWhetherAnythingWasMeasured)
{
    const Line tokyo1 = reachable(u"Tokyo-1"_s);
    const Line tokyo2 = unreachable(u"Tokyo-2"_s);
    // QUIC over UDP: no TCP handshake times it, alone in its country.
    const Line seoul{u"Seoul-1"_s, u"hy2://pw@127.0.0.1:9#Seoul-1"_s};
    const Line lost{u"Lost"_s, u"hysteria2://pw@127.0.0.1:9#Lost"_s};
    loadWith({tokyo1, tokyo2, unreachable(u"Osaka-1"_s), unreachable(u"Atlantis"_s), seoul, lost});
    for (const QVariantMap &row : rows().places) {
        EXPECT_FALSE(row[u"measured"_s].toBool()) << shown(row).toStdString();
        EXPECT_TRUE(row[u"latency"_s].isNull());
    }

    runTask(controller().measure());
    const RowValues set = rows();
    const int best = controller().latencyOf(tokyo1).value_or(-1);
    ASSERT_GE(best, 0);
    const auto latency = [](const QVariantMap &row) {
        if (!row[u"measurable"_s].toBool())
            return u"无法测速"_s;
        return row[u"measured"_s].toBool() ? (row[u"latency"_s].isNull() ? u"连不上"_s : row[u"latency"_s].toString())
                                          : u"-"_s;
    };
    QStringList seen;
    for (const QVariantMap &row : set.smart + set.places + set.others) {
        if (!row[u"expandable"_s].toBool())
            seen.append(row[u"title"_s].toString() + u" "_s + latency(row));
    }
    const QString ms = QString::number(best);
    EXPECT_EQ(seen, (QStringList{u"智能选择 "_s + ms, u"最快的服务器 "_s + ms, u"东京 "_s + ms, u"Tokyo-1 "_s + ms,
                                 u"Tokyo-2 连不上"_s, u"大阪 连不上"_s, u"韩国 无法测速"_s, u"Atlantis 连不上"_s, u"Lost 无法测速"_s}));
}

TEST_F(RegionRowsTest, SearchFiltersPlacesAndUnplacedLines)
{
    loadWith({reachable(u"Tokyo-1"_s), reachable(u"Tokyo-2"_s), reachable(u"Osaka-1"_s), reachable(u"HK-1"_s),
              reachable(u"Atlantis"_s)},
             CountryChoice{u"HK"_s});
    const QStringList japanOpen{u"日本 · 2 个城市 ▴"_s, u"最快的服务器 · 自动挑日本最快的城市"_s,
                                u"东京 · 2 台服务器"_s, u"Tokyo-1"_s, u"Tokyo-2"_s};
    struct Case
    {
        QString search;
        bool smart;
        QStringList places;
        QStringList others;
        QString message;
    };
    const QList<Case> cases{
        // Searching opens every matching country, even one closed by default.
        {u"tokyo"_s, false, japanOpen, {}, {}},
        {u"  TOKYO "_s, false, japanOpen, {}, {}},
        {u"日本"_s, false, japanOpen + QStringList{u"大阪"_s}, {}, {}},
        {u"hong"_s, false, {u"香港 · Hong Kong"_s}, {}, {}},
        // A city alias finds its country; an unplaced line is found by its name.
        {u"kix"_s, false, {u"日本 · 2 个城市 ▴"_s, u"最快的服务器 · 自动挑日本最快的城市"_s, u"大阪"_s}, {}, {}},
        {u"lant"_s, false, {}, {u"Atlantis · 没认出地区，可在「我的线路」里设置"_s}, {}},
        {u"   "_s, true, {u"香港 · Hong Kong"_s, u"日本 · 2 个城市 ▾"_s},
         {u"Atlantis · 没认出地区，可在「我的线路」里设置"_s}, {}},
        {u" Paris "_s, false, {}, {}, u"没有找到「Paris」"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        const RowValues set = rows(c.search);
        EXPECT_EQ(set.smart.size(), c.smart ? 1 : 0);
        EXPECT_EQ(shown(set.places), c.places);
        EXPECT_EQ(shown(set.others), c.others);
        EXPECT_EQ(set.message, c.message);
    }
}

// The screen keeps what one keystroke learnt for the next: each keystroke, and a change of the book
// while searching, must still find what a fresh search finds.
TEST_F(RegionRowsTest, EachKeystrokeFindsWhatAFreshSearchFinds)
{
    const Line atlantis = reachable(u"Atlantis"_s);
    loadWith({reachable(u"Tokyo-1"_s), atlantis, reachable(u"ATLAS-2"_s), reachable(u"Lemuria"_s)});
    RegionRows model;
    model.setController(face.get());
    const auto expectFresh = [&](const QString &search) {
        SCOPED_TRACE(search.toStdString());
        model.setSearchText(search);
        const RowValues fresh = rows(search);
        EXPECT_EQ(shown(inGroup(model, u"places"_s)), shown(fresh.places));
        EXPECT_EQ(shown(inGroup(model, u"others"_s)), shown(fresh.others));
        EXPECT_EQ(model.message(), fresh.message);
    };
    for (const QString &search : {u"a"_s, u"at"_s, u"atla"_s, u"atlan"_s, u"atl"_s, u""_s, u"LA"_s, u"mur"_s})
        expectFresh(search);
    EXPECT_EQ(shown(inGroup(model, u"others"_s)), (QStringList{u"Lemuria · 没认出地区，可在「我的线路」里设置"_s}));

    runTask(controller().rename(atlantis, u"Murmansk"_s));
    EXPECT_EQ(inGroup(model, u"others"_s).size(), 2); // found by its new name at once
    expectFresh(u"murm"_s);
    expectFresh(u"atl"_s);
}

TEST_F(RegionRowsTest, AnEmptyBookSaysHowToGetLines)
{
    loadWith({});
    for (const QString &search : {QString(), u"tokyo"_s}) {
        SCOPED_TRACE(search.toStdString());
        const RowValues set = rows(search);
        EXPECT_TRUE(set.places.isEmpty());
        EXPECT_EQ(set.message, u"还没有能用的线路：去「我的」登录或续费，新用户送 7 天免费试用"_s);
    }
}

// The whole screen's model: taps flip expansions against the in-use default, connecting marks
// the rows, and a latency result changes rows in place.
TEST_F(RegionRowsTest, ExpansionsFlipAgainstTheCountriesInUse)
{
    const Line tokyo1 = reachable(u"Tokyo-1"_s);
    const Line tokyo2 = reachable(u"Tokyo-2"_s);
    const Line hongKong = reachable(u"HK-1"_s);
    loadWith({tokyo1, tokyo2, reachable(u"Osaka-1"_s), hongKong, reachable(u"Atlantis"_s)}, CountryChoice{u"JP"_s});
    RegionRows model;
    model.setController(face.get());
    const auto places = [&] { return shown(inGroup(model, u"places"_s)); };
    const auto japan = [&] { return shown(inGroup(model, u"places"_s).value(1)); };
    EXPECT_EQ(japan(), u"日本 · 2 个城市 ▴"_s); // the target's country

    ASSERT_EQ(runTask(controller().choose(CountryChoice{u"JP"_s})), ConnectOutcome::started);
    ASSERT_TRUE(spinUntil([&] { return controller().live(); }));
    const QString connected = controller().state().link.value_or(QString());
    const QString connectedName = connected == tokyo1.link ? tokyo1.name : tokyo2.name;
    EXPECT_EQ(places(), (QStringList{u"香港 · Hong Kong"_s, u"日本 · 已连接 ▴"_s,
                                     u"最快的服务器 · 自动挑日本最快的城市"_s, u"东京 · 已连接"_s,
                                     connectedName == tokyo1.name ? u"Tokyo-1 · 已连接"_s : u"Tokyo-1"_s,
                                     connectedName == tokyo2.name ? u"Tokyo-2 · 已连接"_s : u"Tokyo-2"_s,
                                     u"大阪"_s}));
    for (const QVariantMap &row : inGroup(model, u"places"_s))
        EXPECT_EQ(row[u"highlight"_s].toBool(), shown(row).contains(u"已连接"_s)) << shown(row).toStdString();

    model.toggle(u"JP"_s);
    EXPECT_EQ(japan(), u"日本 · 已连接 ▾"_s);
    model.setSearchText(u"tokyo"_s);
    EXPECT_EQ(inGroup(model, u"places"_s).value(0)[u"expanded"_s], true); // searching shows everything
    model.setSearchText({});

    // Japan stops being in use while it is still flipped: now it opens.
    ASSERT_EQ(runTask(controller().choose(CountryChoice{u"HK"_s})), ConnectOutcome::started);
    ASSERT_TRUE(spinUntil([&] { return controller().state().link == hongKong.link && controller().live(); }));
    EXPECT_EQ(shown(inGroup(model, u"places"_s).value(0)), u"香港 · 已连接"_s);
    EXPECT_EQ(japan(), u"日本 · 2 个城市 ▴"_s);
    model.toggle(u"JP"_s); // closes it, and the code leaves the set: the default again
    EXPECT_EQ(japan(), u"日本 · 2 个城市 ▾"_s);
    // Each group's card closes on its new last row.
    EXPECT_EQ(cardEdges(model), u"o()o"_s);
    model.toggle(u"JP"_s);
    EXPECT_EQ(japan(), u"日本 · 2 个城市 ▴"_s);
}

TEST_F(RegionRowsTest, ALatencyResultChangesRowsInPlace)
{
    loadWith({reachable(u"Tokyo-1"_s), unreachable(u"Tokyo-2"_s), reachable(u"Osaka-1"_s)});
    RegionRows model;
    model.setController(face.get());
    int structural = 0;
    QSet<int> changed;
    RowListModel *list = model.rows();
    QObject::connect(list, &QAbstractItemModel::modelReset, [&] { ++structural; });
    QObject::connect(list, &QAbstractItemModel::rowsInserted, [&] { ++structural; });
    QObject::connect(list, &QAbstractItemModel::rowsRemoved, [&] { ++structural; });
    QObject::connect(list, &QAbstractItemModel::dataChanged, [&](const QModelIndex &from, const QModelIndex &to) {
        for (int row = from.row(); row <= to.row(); ++row)
            changed.insert(row);
    });

    runTask(controller().measure());
    EXPECT_EQ(structural, 0);
    // Every row but the country's (1: a chevron, no latency) now shows a measurement.
    EXPECT_EQ(changed, (QSet<int>{0, 2, 3, 4, 5, 6}));
    EXPECT_EQ(list->get(0)[u"measured"_s], true);
}

// A change of the book makes every row again: a view hears only of the row that shows something else.
TEST_F(RegionRowsTest, ARenameChangesOnlyItsRow)
{
    const Line tokyo2 = reachable(u"Tokyo-2"_s);
    loadWith({reachable(u"Tokyo-1"_s), tokyo2, reachable(u"Osaka-1"_s)});
    RegionRows model;
    model.setController(face.get());
    ModelEventsCount events(*model.rows());
    const QStringList before = shown(valuesOf(model.rows()->rows()));
    const qsizetype renamed = before.indexOf(u"Tokyo-2"_s);
    ASSERT_GE(renamed, 0);

    runTask(controller().rename(tokyo2, u"Tokyo-2 IPLC"_s));
    EXPECT_EQ(events.structural, 0);
    EXPECT_EQ(events.changed, QSet<int>{int(renamed)});
    QStringList after = before;
    after[renamed] = u"Tokyo-2 IPLC"_s;
    EXPECT_EQ(shown(valuesOf(model.rows()->rows())), after);
}

} // namespace

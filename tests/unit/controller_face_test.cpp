// The controller's QML face: lists whose rows change in place, views taken once per notification,
// and QML reading them and awaiting operations. (app_close_test.cpp imports the QML modules for this
// program.)
#include "ui/face/row_list_model.h"

#include "face_fixture.h"
#include "run_task.h"

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace dorvika;
using namespace dorvika::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QVariantMap row(const QString &key, const QVariant &value)
{
    return {{u"key"_s, key}, {u"value"_s, value}};
}

// Makes one row per character, with the character as both key and value. Only the row at index
// valueOf gets `changed` instead; the default -1 matches no row. rowsOf("abcd", 2, 87) gives c the
// value 87 and leaves a, b and d alone.
QList<QVariantMap> rowsOf(const QString &keys, int valueOf = -1, const QVariant &changed = {})
{
    QList<QVariantMap> rows;
    for (qsizetype i = 0; i < keys.size(); ++i)
        rows.append(row(keys.mid(i, 1), i == valueOf ? changed : QVariant(keys.mid(i, 1))));
    return rows;
}

// What a view attached to the model would have been told, and the keys such a view would show
// if it followed each step, reading inserted rows when told.
struct ModelEvents
{
    int resets = 0;
    int inserted = 0;
    int removed = 0;
    int moved = 0;
    QList<int> changedRows;
    QStringList shown;

    explicit ModelEvents(RowListModel &model)
    {
        // Starts from the rows already present, since the signals describe only the steps from
        // here on.
        for (int i = 0; i < model.count(); ++i)
            shown.append(model.get(i).value(u"key"_s).toString());
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++resets; });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [this, &model](const QModelIndex &, int first, int last) {
                             // The bounds are inclusive, so first 2 and last 2 is one row. The
                             // keys are read from the model inside the handler, which requires the
                             // new rows to be readable at the moment of the signal.
                             inserted += last - first + 1;
                             for (int r = first; r <= last; ++r)
                                 shown.insert(r, model.get(r).value(u"key"_s).toString());
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex &, int first, int last) {
                             removed += last - first + 1;
                             // The same inclusive range is dropped from the copy; the model no
                             // longer has to know those rows.
                             shown.remove(first, last - first + 1);
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex &, int first, int last, const QModelIndex &, int to) {
                             // Counts moves reported, not rows moved.
                             ++moved;
                             // Qt gives the destination in indexes from before the move. Going
                             // down, the row's own removal shifts the target by one: row 0 of abcd
                             // with `to` 3 lands at index 2, giving bcad. Going up needs no
                             // correction: row 3 with `to` 0 gives dabc.
                             for (int r = first; r <= last; ++r)
                                 shown.move(r, to > first ? to - 1 : to + (r - first));
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex &from, const QModelIndex &to) {
                             // Ranges are flattened to single rows without removing repeats, so a
                             // row reported twice is listed twice.
                             for (int r = from.row(); r <= to.row(); ++r)
                                 changedRows.append(r);
                         });
    }
};

TEST(RowListModel, NewRowsAreAppliedInPlaceNeverByAReset)
{
    // `before` holds keys only, and the counts and changed rows are what the one update to `after`
    // may report.
    struct Case
    {
        const char *name;
        QString before;
        QList<QVariantMap> after;
        int inserted, removed, moved;
        QList<int> changedRows;
    };
    // In the mixed case c, e and g go, x and y come, and a, b, d, f, h must become h, b, d, f, a.
    // Filling from the front pulls up h, b, d and f in turn, which makes 4 moves, and a is then in
    // place. Reversing abcd takes 3 for the same reason. For aab to baa, one a is removed and
    // another inserted while b moves.
    const Case cases[] = {
        {"one value changes", u"abcd"_s, rowsOf(u"abcd"_s, 2, 87), 0, 0, 0, {2}},
        {"nothing changes", u"abcd"_s, rowsOf(u"abcd"_s), 0, 0, 0, {}},
        {"a row comes in the middle", u"abd"_s, rowsOf(u"abcd"_s), 1, 0, 0, {}},
        {"rows come at both ends", u"bc"_s, rowsOf(u"abcd"_s), 2, 0, 0, {}},
        {"rows go", u"abcde"_s, rowsOf(u"ace"_s), 0, 2, 0, {}},
        {"a row moves to the front", u"abcd"_s, rowsOf(u"dabc"_s), 0, 0, 1, {}},
        {"everything goes", u"abc"_s, {}, 0, 3, 0, {}},
        {"from nothing", QString(), rowsOf(u"ab"_s), 2, 0, 0, {}},
        {"rows come, go and move at once", u"abcdefgh"_s, rowsOf(u"hxbdyfa"_s, 3, 87), 2, 3, 4, {3}},
        {"reversed", u"abcd"_s, rowsOf(u"dcba"_s), 0, 0, 3, {}},
        {"a repeated key is another row", u"aab"_s, rowsOf(u"baa"_s), 1, 1, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MapRowModel model(u"key"_s, {u"key"_s, u"value"_s});
        // The tester checks the model's signals and indexes against each other during every
        // change, and Fatal ends the program at the first contradiction.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setRows(rowsOf(c.before));
        // Attached after the first setRows(), so filling the model is not counted.
        ModelEvents events(model);
        model.setRows(c.after);
        EXPECT_EQ(model.rows(), c.after);
        EXPECT_EQ(model.count(), c.after.size());
        QStringList keys;
        for (const QVariantMap &row : c.after)
            keys.append(row.value(u"key"_s).toString());
        // Replaying the steps must lead to the same keys, which the totals below could not show by
        // themselves.
        EXPECT_EQ(events.shown, keys);
        EXPECT_EQ(events.resets, 0);
        EXPECT_EQ(events.inserted, c.inserted);
        EXPECT_EQ(events.removed, c.removed);
        EXPECT_EQ(events.moved, c.moved);
        EXPECT_EQ(events.changedRows, c.changedRows);
    }
}

// A latency result for every line changes every row: a view is told once per run of changed rows.
TEST(RowListModel, ARunOfChangedRowsIsOneReport)
{
    MapRowModel model(u"key"_s, {u"key"_s, u"value"_s});
    model.setRows(rowsOf(u"abcdef"_s));
    // Keeps the bounds of each report as they came, because flattened rows could not tell one
    // report of three rows from three reports.
    QList<std::pair<int, int>> reports;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex &from, const QModelIndex &to) {
        reports.append({from.row(), to.row()});
    });
    QList<QVariantMap> after = rowsOf(u"abcdef"_s);
    // Rows 1, 2 and 3 touch and make one report. Row 4 stays as it was and ends the run, so row 5
    // gets a report to itself.
    for (const int changed : {1, 2, 3, 5})
        after[changed][u"value"_s] = 87;
    model.setRows(after);
    EXPECT_EQ(reports, (QList<std::pair<int, int>>{{1, 3}, {5, 5}}));
    EXPECT_EQ(model.rows(), after);
}

// The face over a controller that loaded a saved book.
class ControllerFaceTest : public FaceFixture
{
protected:
    // A member of the derived class is destroyed before those of its base, so the engine goes
    // before the face that the fixture holds.
    QQmlEngine engine;

    // A QML object made from `source` over the face installed as the AppController singleton; null
    // (and the test failed) when it does not compile.
    std::unique_ptr<QObject> qmlObject(const char *source)
    {
        engine.addImportPath(u"qrc:/qt/qml"_s);
        // The face has to be installed before the component is created, since the bindings look up
        // AppController at that moment.
        ControllerFace::install(face.get());
        QQmlComponent component(&engine);
        component.setData(source, QUrl());
        std::unique_ptr<QObject> object(component.create());
        // A null object is reported with the QML engine's own message; callers still have to stop
        // on it with ASSERT_TRUE.
        EXPECT_TRUE(object) << component.errorString().toStdString();
        return object;
    }
};

TEST_F(ControllerFaceTest, ALatencyResultChangesItsRowsWithoutResettingTheList)
{
    // Tokyo and Seoul are known places and Atlantis is none, so the last one also appears in the
    // list of unplaced lines.
    const Line tokyo = reachable(u"Tokyo"_s);
    const Line seoul = unreachable(u"Seoul"_s);
    const Line atlantis = reachable(u"Atlantis"_s);
    loadWith({tokyo, seoul, atlantis});
    // Attached after loading, so that only the effects of the measurement are recorded.
    ModelEvents lines(*face->lines());
    ModelEvents unplaced(*face->unplacedLines());
    const int revision = face->revision();

    runTask(face->controller().measure());
    EXPECT_GT(face->revision(), revision);
    EXPECT_EQ(lines.resets + lines.inserted + lines.removed + lines.moved, 0);
    // Compared as a set because the order and number of the reports are left open: a row may
    // change more than once while results come in. What counts is that all three rows were
    // reached.
    EXPECT_EQ(QSet<int>(lines.changedRows.cbegin(), lines.changedRows.cend()), (QSet<int>{0, 1, 2}));
    EXPECT_EQ(unplaced.resets + unplaced.inserted + unplaced.removed, 0);
    const QVariantMap first = face->lines()->get(0);
    EXPECT_TRUE(first[u"measured"_s].toBool());
    // The type is checked rather than the number, which depends on the machine.
    EXPECT_EQ(first[u"latency"_s].typeId(), QMetaType::Int);
    const QVariantMap failed = face->lines()->get(1);
    EXPECT_TRUE(failed[u"measured"_s].toBool());
    EXPECT_EQ(failed[u"latency"_s].typeId(), QMetaType::Nullptr); // unreachable: null, not 0
    EXPECT_EQ(face->unplacedLines()->get(0)[u"name"_s], u"Atlantis"_s);
}

TEST_F(ControllerFaceTest, ARenameChangesOnlyItsRow)
{
    const Line seoul = reachable(u"Seoul"_s);
    loadWith({reachable(u"Tokyo"_s), seoul, reachable(u"Atlantis"_s)});
    ModelEvents lines(*face->lines());
    ModelEvents unplaced(*face->unplacedLines());

    runTask(face->controller().rename(seoul, u"Seoul IPLC"_s));
    EXPECT_EQ(lines.resets + lines.inserted + lines.removed + lines.moved, 0);
    // Compared as a list this time: the renamed row is reported exactly once and its neighbours
    // not at all.
    EXPECT_EQ(lines.changedRows, QList<int>{1});
    EXPECT_EQ(face->lines()->get(1)[u"name"_s], u"Seoul IPLC"_s);
    // Seoul has a place, so the list of unplaced lines must stay silent about the rename.
    EXPECT_EQ(unplaced.changedRows, QList<int>{});
    EXPECT_EQ(face->unplacedLines()->get(0)[u"name"_s], u"Atlantis"_s);
}

TEST_F(ControllerFaceTest, SubscriptionsCountTheirLinesAsTheBookChanges)
{
    // Takes the line by value, so the address is set on a copy and the caller's line stays free of
    // a subscription.
    const auto from = [](Line line, const QString &address) {
        line.subscription = address;
        return line;
    };
    const QString airport = u"https://a.example/sub"_s;
    const QString work = u"https://w.example/sub"_s;
    const Line first = from(reachable(u"Tokyo-1"_s), airport);
    // Two lines belong to the first subscription, one to the second, and Seoul to neither, so the
    // expected counts are 2 and 1.
    loadWith({first, from(reachable(u"Tokyo-2"_s), airport), from(reachable(u"HK-1"_s), work), reachable(u"Seoul"_s)},
             AutoChoice{}, {Subscription{airport, u"机场"_s}, Subscription{work, u"工作"_s}});
    // Reads the counts again at each call, in the order of the subscriptions, so the same helper
    // serves before and after the removal.
    const auto counts = [&] {
        QList<int> result;
        for (int i = 0; i < face->subscriptions()->count(); ++i)
            result.append(face->subscriptions()->get(i)[u"lineCount"_s].toInt());
        return result;
    };
    EXPECT_EQ(counts(), (QList<int>{2, 1}));

    // Removing one Tokyo line lowers the first count from 2 to 1. The second must keep its 1.
    runTask(controller().remove(first));
    EXPECT_EQ(counts(), (QList<int>{1, 1}));
}

TEST_F(ControllerFaceTest, QmlReadsPropertiesListsAndViewsAndAwaitsOperations)
{
    const Line tokyo = reachable(u"Tokyo"_s);
    loadWith({tokyo, unreachable(u"Atlantis"_s)});
    // Measured before the QML object exists, so that its latency binding finds an int at once.
    runTask(face->controller().measure());

    // The bindings cover plain properties, rows fetched from list models, arrays and calls with
    // arguments. C++ then reads the results through property(), so each value has passed through
    // QML.
    const std::unique_ptr<QObject> object = qmlObject(R"(
        import QtQml
        import Dorvika.App
        import Dorvika.Controls
        QtObject {
            property bool ready: AppController.ready
            property bool connected: AppController.status === TunnelStatus.Connected
            property string firstCountry: AppController.countries.get(0).code
            property int countries: AppController.countries.count
            property string focusCity: AppController.focusLine ? AppController.focusLine.cityLabel : ""
            property int unplaced: AppController.unplacedLines.count
            property var latency: AppController.latencyOf(AppController.lines.get(0).link)
            property int pins: AppController.pins.length
            property int cities: AppController.citiesIn("JP").length
            property var said
            function connectJapan() { AppController.chooseAsync("country:JP").then(message => said = message) }
        }
    )");
    ASSERT_TRUE(object);
    EXPECT_TRUE(object->property("ready").toBool());
    EXPECT_FALSE(object->property("connected").toBool());
    EXPECT_EQ(object->property("firstCountry").toString(), u"JP"_s);
    // Only Tokyo has a place; Atlantis adds no country, pin or city and is counted as unplaced
    // instead.
    EXPECT_EQ(object->property("countries").toInt(), 1);
    EXPECT_EQ(object->property("focusCity").toString(), u"东京，日本"_s);
    EXPECT_EQ(object->property("unplaced").toInt(), 1);
    EXPECT_EQ(object->property("latency").typeId(), QMetaType::Int);
    EXPECT_EQ(object->property("pins").toInt(), 1);
    EXPECT_EQ(object->property("cities").toInt(), 1);

    QMetaObject::invokeMethod(object.get(), "connectJapan");
    // `said` is undefined until the promise is fulfilled, and an undefined value arrives here as
    // an invalid QVariant. Even an empty string makes it valid, so this waits for the answer
    // itself, not for a text.
    ASSERT_TRUE(spinUntil([&] { return object->property("said").isValid(); }));
    EXPECT_EQ(object->property("said").toString(), QString()); // started: nothing to say
    // The promise is fulfilled when the connection has been started, so the connected state needs
    // a wait of its own.
    EXPECT_TRUE(spinUntil([&] { return object->property("connected").toBool(); }));
}

} // namespace

TEST_F(ControllerFaceTest, TheNoticeIsAPropertyUntilDismissed)
{
    QDir().mkpath(dataDir);
    QFile file(linesFilePath(dataDir));
    // The broken book must be on disk before load() runs, since the notice arises from reading it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a book");
    file.close();
    // Takes the place of the fixture's face with one that has loaded nothing yet.
    face = std::make_unique<ControllerFace>(std::make_unique<AppController>(std::make_unique<DesktopVpn>(coreDir, dataDir)));
    QSignalSpy changed(face.get(), &ControllerFace::changed);
    runTask(face->controller().load());
    const QString notice = face->property("notice").toString();
    EXPECT_TRUE(notice.contains(u"lines.json.unreadable-"_s)) << notice.toStdString();

    // Forgets the notifications from loading, so that the count of 1 below belongs to the
    // dismissal alone.
    changed.clear();
    // Called by name, the way QML reaches it; this also fails if the method is not invokable.
    ASSERT_TRUE(QMetaObject::invokeMethod(face.get(), "dismissNotice"));
    EXPECT_EQ(face->property("notice").toString(), QString());
    EXPECT_EQ(changed.count(), 1);
}

// A connect whose core cannot be recorded (a folder in the place of core.pid) ends with why, in the
// words the home screen's status line shows.
TEST_F(ControllerFaceTest, ACoreThatCannotBeRecordedReachesTheStatusLine)
{
    loadWith({reachable(u"Tokyo"_s)});
    // Created after loading and before connecting: the folder is in the way only when the core's
    // process is to be recorded.
    ASSERT_TRUE(QDir().mkpath(QDir(dataDir).filePath(u"core.pid"_s)));

    // The status line is a binding over three properties, so it follows each change of state
    // without being asked.
    const std::unique_ptr<QObject> object = qmlObject(R"(
        import QtQml
        import Dorvika.App
        QtObject {
            property string statusLine: Format.statusLine(AppController.status, AppController.message, AppController.resumeAt)
            property var outcome
            function connect() { AppController.toggleAsync().then(o => outcome = o) }
        }
    )");
    ASSERT_TRUE(object);
    QMetaObject::invokeMethod(object.get(), "connect");
    ASSERT_TRUE(spinUntil([&] { return object->property("outcome").isValid(); }));
    // The toggle itself answers with an empty text because the start succeeded. The failure comes
    // later and can be seen only through the status line, hence the second wait.
    EXPECT_EQ(object->property("outcome").toString(), QString()) << "the core started";
    EXPECT_TRUE(spinUntil([&] {
        return object->property("statusLine").toString()
            == u"连接失败：记不下连接内核（core.pid）：那里是一个文件夹（Is a directory）"_s;
    })) << object->property("statusLine").toString().toStdString();
    // The failed connect has to end as disconnected, not stay in a connecting state beside its
    // message.
    EXPECT_EQ(face->status(), int(TunnelStatus::disconnected));
}

// A connect without a core says it was not found and where it belongs, as the controller words it.
TEST_F(ControllerFaceTest, AConnectWithoutACoreSaysWhereItBelongs)
{
    loadWith({reachable(u"Tokyo"_s)});
    // The whole folder of the core is removed after loading, so the saved line is usable and the
    // core is the only thing absent.
    ASSERT_TRUE(QDir(coreDir).removeRecursively());

    const std::unique_ptr<QObject> object = qmlObject(R"(
        import QtQml
        import Dorvika.App
        QtObject {
            property var said
            function connect() { AppController.toggleAsync().then(message => said = message) }
        }
    )");
    ASSERT_TRUE(object);
    QMetaObject::invokeMethod(object.get(), "connect");
    ASSERT_TRUE(spinUntil([&] { return object->property("said").isValid(); }));
    // Here nothing could be started, so the reason comes back as the answer of toggleAsync(),
    // unlike the failure above that follows a successful start. The text names the folder this
    // face was given.
    EXPECT_EQ(object->property("said").toString(), u"没有找到连接内核：请把 xray 放到 %1"_s.arg(coreDir));
}

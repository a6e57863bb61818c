// The controller's derived views over books of 1,000 to 100,000 lines: what the home and regions
// screens read, and one notification as the screens' face takes it (every view and list once).
#include "core/controller.h"
#include "core/desktop_vpn.h"
#include "core/lines_file.h"
#include "ui/face/controller_face.h"
#include "ui/face/region_rows.h"
#include "ui/face/row_list_model.h"

#include <QCoreApplication>

#include <malloc.h>
#include <QEventLoop>

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

using namespace dorvika;
using namespace Qt::StringLiterals;

namespace {

LineBook bookOf(int count)
{
    const QStringList stems{u"Tokyo"_s, u"香港 IPLC"_s, u"SG-"_s, u"美國 LA "_s, u"Seoul"_s, u"Atlanta"_s,
                            u"台北"_s, u"Osaka via Tokyo "_s, u"Frankfurt"_s, u"狮城 "_s};
    QList<Line> lines;
    for (int i = 0; i < count; ++i) {
        const QString name = stems[i % stems.size()] + QString::number(i);
        lines.append(Line{name, u"vless://id@node%1.example.com:443#%2"_s.arg(i).arg(QString::fromLatin1(QUrl::toPercentEncoding(name)))});
    }
    LineBook book = LineBook::empty().copyWith({.lines = lines, .choice = CountryChoice{u"HK"_s}});
    book.recent = {u"SG"_s, u"JP"_s};
    return book;
}

QCoro::Task<> loadThenQuit(AppController &controller, QEventLoop &loop)
{
    co_await controller.load();
    loop.quit();
}

// A controller that has loaded the book, under its QML face; the core is never started.
struct Fixture
{
    QTemporaryDir root;
    ControllerFace face;
    AppController &controller;

    explicit Fixture(int count)
        : face(std::make_unique<AppController>(
              std::make_unique<DesktopVpn>(root.filePath(u"core"_s), root.filePath(u"data"_s))))
        , controller(face.controller())
    {
        writeLinesFile(root.filePath(u"data"_s), bookOf(count).encode());
        QEventLoop loop;
        auto loading = loadThenQuit(controller, loop);
        if (!controller.ready())
            loop.exec();
    }
};

void homeScreenViews(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(fixture.controller.recentCountries());
        benchmark::DoNotOptimize(fixture.controller.focusLine());
        benchmark::DoNotOptimize(fixture.controller.aiElsewhere());
        benchmark::DoNotOptimize(fixture.controller.live());
    }
}

void regionsScreenViews(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    for (auto _ : state) {
        for (const Country *country : fixture.controller.countries()) {
            const QList<Line> lines = fixture.controller.linesInCountry(*country);
            benchmark::DoNotOptimize(fixture.controller.bestLatencyOf(lines));
            for (const City *city : fixture.controller.citiesIn(*country))
                benchmark::DoNotOptimize(fixture.controller.linesInCity(*city));
        }
        benchmark::DoNotOptimize(fixture.controller.unplacedLines());
    }
}

// The regions screen's rows as it builds them at each notification, nothing searched.
void regionRows(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(regionRowsFor(fixture.controller, QString(), {}));
}

// One keystroke in the search box: the rows rebuilt for the longer text and applied to the lists.
void regionSearchKeystroke(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    RegionRows rows;
    rows.setController(&fixture.face);
    bool longer = false;
    for (auto _ : state) {
        rows.setSearchText(longer ? u"tok"_s : u"to"_s);
        longer = !longer;
    }
    benchmark::DoNotOptimize(rows.rows()->count());
}

// A tunnel state or a latency result: the face recomputes its views and applies the rows in place.
void notification(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    for (auto _ : state)
        Q_EMIT fixture.controller.changed();
    benchmark::DoNotOptimize(fixture.face.revision());
}

// The same with the regions screen open: its rows follow the notification too.
void notificationWithRegions(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    RegionRows rows;
    rows.setController(&fixture.face);
    for (auto _ : state)
        Q_EMIT fixture.controller.changed();
    benchmark::DoNotOptimize(rows.rows()->count());
}

// A latency result for every line, as the face applies it to its list of lines: every row's latency
// changed, no row came or went. (A notification that changes neither the book nor the latencies
// leaves the rows alone.)
void lineRowsAfterMeasuring(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    const QList<Line> &lines = fixture.controller.book().lines;
    const QList<const City *> &cities = fixture.controller.bookViews().cityOf;
    const auto measuredAt = [&](int base) {
        QList<LineRow> rows;
        rows.reserve(lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            rows.append(LineRow{&lines[i], cities[i], true, base + int(i % 7)});
        return rows;
    };
    const QList<LineRow> results[] = {measuredAt(50), measuredAt(90)};
    auto &model = static_cast<LineRowModel &>(*fixture.face.lines());
    int turn = 0;
    for (auto _ : state) {
        QList<LineRow> rows = results[turn ^= 1]; // shares the rows; setRows takes its own copy
        model.setRows(std::move(rows));
    }
}

// The heap per line of the book: the loaded book with the face's lists and views, and beyond that
// the regions screen's rows.
void heapPerLine(benchmark::State &state)
{
    const int count = int(state.range(0));
    double perLine = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        {
            Fixture fixture(count);
            const size_t bookOnly = mallinfo2().uordblks;
            RegionRows rows;
            rows.setController(&fixture.face);
            perLine = double(mallinfo2().uordblks - bookOnly) / count;
            state.counters["bookWithFaceBytesPerLine"] = double(bookOnly - before) / count;
        }
    }
    state.counters["regionRowsBytesPerLine"] = perLine;
}

// A list model of n line-like rows taking new rows: the same rows, every row's latency changed,
// every other row gone, a new row after every other one, the last row moved to the front.
QList<QVariantMap> modelRows(int count, int latency, int keep = 1, int skip = 0)
{
    QList<QVariantMap> rows;
    for (int i = 0; i < count; ++i) {
        if (i % keep != skip % keep)
            continue;
        rows.append({{u"link"_s, u"vless://id@node%1.example.com:443#n"_s.arg(i)},
                     {u"name"_s, u"Tokyo %1"_s.arg(i)},
                     {u"measured"_s, true},
                     {u"latency"_s, latency + i % 7}});
    }
    return rows;
}

enum Change { same, latency, halfGone, halfNew, lastToFront };

void listModel(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QList<QVariantMap> before = state.range(1) == halfNew ? modelRows(count, 50, 2) : modelRows(count, 50);
    QList<QVariantMap> after;
    switch (Change(state.range(1))) {
    case same: after = before; break;
    case latency: after = modelRows(count, 90); break;
    case halfGone: after = modelRows(count, 50, 2); break;
    case halfNew: after = modelRows(count, 50); break;
    case lastToFront: after = before; after.prepend(after.takeLast()); break;
    }
    MapRowModel model(u"link"_s, {u"link"_s, u"name"_s, u"measured"_s, u"latency"_s});
    for (auto _ : state) {
        state.PauseTiming();
        model.setRows(before);
        state.ResumeTiming();
        model.setRows(after);
    }
}

// Every view on its own, as a screen asks for it (a place's lines for every country or city of the
// catalogue).
struct View
{
    const char *name;
    void (*read)(const Fixture &);
};

const View kViews[] = {
    {"countries", [](const Fixture &f) { benchmark::DoNotOptimize(f.controller.countries()); }},
    {"citiesIn", [](const Fixture &f) {
         for (const Country &country : Places::countries())
             benchmark::DoNotOptimize(f.controller.citiesIn(country));
     }},
    {"linesInCountry", [](const Fixture &f) {
         for (const Country &country : Places::countries())
             benchmark::DoNotOptimize(f.controller.linesInCountry(country));
     }},
    {"linesInCity", [](const Fixture &f) {
         for (const City &city : Places::cities())
             benchmark::DoNotOptimize(f.controller.linesInCity(city));
     }},
    {"recentCountries", [](const Fixture &f) { benchmark::DoNotOptimize(f.controller.recentCountries()); }},
    {"activeLine", [](const Fixture &f) { benchmark::DoNotOptimize(f.controller.activeLine()); }},
    {"target", [](const Fixture &f) { benchmark::DoNotOptimize(f.controller.target()); }},
    {"focusLine", [](const Fixture &f) { benchmark::DoNotOptimize(f.controller.focusLine()); }},
    {"aiExitLine", [](const Fixture &f) { benchmark::DoNotOptimize(f.controller.aiExitLine()); }},
    {"aiElsewhere", [](const Fixture &f) { benchmark::DoNotOptimize(f.controller.aiElsewhere()); }},
    {"unplacedLines", [](const Fixture &f) { benchmark::DoNotOptimize(f.controller.unplacedLines()); }},
    {"live", [](const Fixture &f) { benchmark::DoNotOptimize(f.controller.live()); }},
};

void view(benchmark::State &state, const View &view)
{
    const Fixture fixture(int(state.range(0)));
    for (auto _ : state)
        view.read(fixture);
}

BENCHMARK(listModel)->ArgsProduct({{1000, 10000}, {same, latency, halfGone, halfNew, lastToFront}})->Unit(benchmark::kMicrosecond);
BENCHMARK(homeScreenViews)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(regionsScreenViews)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(regionRows)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(regionSearchKeystroke)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(notification)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(notificationWithRegions)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(lineRowsAfterMeasuring)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(heapPerLine)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (const View &each : kViews) {
        benchmark::RegisterBenchmark((std::string("view/") + each.name).c_str(), view, each)
            ->Arg(1000)
            ->Arg(10000)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The controller's derived views, computed afresh on every notification, over books of 1,000 and
// 10,000 lines: what one rebuild of the home screen reads, and the line list handed to QML.
#include "core/controller.h"
#include "core/desktop_vpn.h"

#include <QCoreApplication>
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

// A controller holding the book; the core is never started.
struct Fixture
{
    QTemporaryDir root;
    AppController controller;

    explicit Fixture(int count)
        : controller(std::make_unique<DesktopVpn>(root.filePath(u"core"_s), root.filePath(u"data"_s)))
    {
        auto saving = controller._save(bookOf(count)); // completes at once: the file write does not wait
        Q_UNUSED(saving);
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

void lineListForQml(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.controller.lineMaps());
}

BENCHMARK(homeScreenViews)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(regionsScreenViews)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(lineListForQml)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

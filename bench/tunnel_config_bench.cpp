// The work of one connect before the core starts: the plan for a choice, the core configuration and
// its desktop rewrite, for a large book (1,000 lines, 200 of them in the chosen country).
#include "core/desktop_config.h"
#include "core/tunnel_plan.h"
#include "core/xray_config.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using namespace dorvika;

namespace {

constexpr int kLines = 1000;
constexpr int kMainLines = 200;

struct Fixture
{
    LineBook book;
    LatencyTable latency;
    Choice choice = CountryChoice{u"JP"_s};

    Fixture()
    {
        static const QString elsewhere[] = {u"Seoul"_s, u"Singapore"_s, u"LosAngeles"_s, u"HongKong"_s, u"Taipei"_s,
                                            u"Relay"_s};
        // Picked by i % 4, so each form falls on 50 of the first 200 lines.
        static const QString queries[] = {
            u"security=reality&pbk=Zx8kYwz0Q0bQ3fW1cVq2m5n7p9r1t3v5x7z9B1D3F5H&sid=6ba85179&sni=www.example.com&fp=chrome&flow=xtls-rprx-vision"_s,
            u"type=ws&security=tls&sni=cdn.example.com&path=%2Fws%3Fed%3D2048&host=cdn.example.com&alpn=h2%2Chttp%2F1.1"_s,
            u"type=grpc&security=tls&serviceName=grpc-svc&sni=g.example.com"_s,
            u"type=xhttp&security=reality&pbk=Zx8kYwz0Q0bQ3fW1cVq2m5n7p9r1t3v5x7z9B1D3F5H&path=%2Fx&mode=auto"_s,
        };
        QList<Line> lines;
        for (int i = 0; i < kLines; ++i) {
            const QString name = i < kMainLines ? (i % 2 ? u"Tokyo-"_s : u"Osaka-"_s) + QString::number(i)
                                                : elsewhere[i % 6] + u'-' + QString::number(i);
            // The index keeps each link distinct, as latency is keyed by link; i = 300 gives host
            // 10.1.44.1. The last call fills %4 and %5 in one pass: chained calls would take the
            // %2 of an inserted %2F for a place marker.
            const QString link = u"vless://1f4e6a2c-8d1b-4c3e-9a7f-%1@10.%2.%3.1:443?%4#%5"_s.arg(i)
                                     .arg(i / 256)
                                     .arg(i % 256)
                                     .arg(queries[i % 4], name);
            lines.append(Line{name, link, std::nullopt, false});
            // Of every ten lines one has failed, one has no entry and eight have a figure from 30
            // to 429: i = 11 gives 30 + 407 % 400 = 37.
            if (i % 10 == 9)
                latency.insert(link, std::nullopt); // failed
            else if (i % 10 != 8)
                latency.insert(link, 30 + (i * 37) % 400); // else never measured
        }
        book = LineBook::empty().copyWith({.lines = lines});
    }
};

const Fixture &fixture()
{
    // Built on the first call, which each benchmark makes before its timed loop, so the building
    // is not measured.
    static const Fixture f;
    return f;
}

void planForChoice(benchmark::State &state)
{
    const Fixture &f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(planFor(f.choice, f.book, f.latency));
}

void buildConfiguration(benchmark::State &state)
{
    // Planned once outside the loop, so only buildTunnelConfig is timed. The dereference needs the
    // fixture to yield a plan.
    const TunnelPlan plan = *planFor(fixture().choice, fixture().book, fixture().latency);
    for (auto _ : state)
        benchmark::DoNotOptimize(buildTunnelConfig(plan));
}

void rewriteForDesktop(benchmark::State &state)
{
    const QString config = buildTunnelConfig(*planFor(fixture().choice, fixture().book, fixture().latency));
    for (auto _ : state)
        benchmark::DoNotOptimize(desktopConfig(config, 43210));
    state.SetBytesProcessed(state.iterations() * config.size());
}

// Repeats all three steps in each iteration, where the others prepare their input beforehand.
void wholeConnect(benchmark::State &state)
{
    const Fixture &f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(desktopConfig(buildTunnelConfig(*planFor(f.choice, f.book, f.latency)), 43210));
}

} // namespace

BENCHMARK(planForChoice)->Unit(benchmark::kMicrosecond);
BENCHMARK(buildConfiguration)->Unit(benchmark::kMicrosecond);
BENCHMARK(rewriteForDesktop)->Unit(benchmark::kMicrosecond);
BENCHMARK(wholeConnect)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

// Importing a subscription of 10,000 links: reading its base64 body, taking it into a book (first
// time and as an update over the same lines), and the lines.json text that is then written. The
// resident memory the imported lines hold is reported as a counter.
#include "core/subscriptions.h"

#include <cstdio>
#include <unistd.h>

#include <benchmark/benchmark.h>

using namespace dorvika;
using namespace Qt::StringLiterals;

namespace {

QString body(int count)
{
    QString links;
    for (int i = 0; i < count; ++i) {
        links += u"trojan://0b8e6f5c-7d1e-4c36@node%1.example.com:443?security=tls&sni=node%1.example.com&type=ws"
                 u"&path=%2Fray#%E6%97%A5%E6%9C%AC%20%1\n"_s.arg(i);
    }
    return QString::fromLatin1(links.toUtf8().toBase64());
}

// Resident memory now, in kilobytes.
long residentKilobytes()
{
    long pages = 0, resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

const Subscription kSubscription{u"https://sub.example/s?token=1"_s, u"机场"_s};

void BM_DecodeSubscription(benchmark::State &state)
{
    const QString text = body(int(state.range(0)));
    // What the lines of one import hold while they are kept, measured before any other decoding.
    const long before = residentKilobytes();
    const QList<Line> kept = decodeSubscription(text);
    state.counters["linesKB"] = double(residentKilobytes() - before);
    benchmark::DoNotOptimize(kept);
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeSubscription(text));
}
BENCHMARK(BM_DecodeSubscription)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_FirstImport(benchmark::State &state)
{
    const QList<Line> lines = decodeSubscription(body(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(LineBook::empty().withSubscription(kSubscription, lines).encode());
}
BENCHMARK(BM_FirstImport)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_UpdateOverTheSameLines(benchmark::State &state)
{
    const QList<Line> lines = decodeSubscription(body(int(state.range(0))));
    const LineBook book = LineBook::empty().withSubscription(kSubscription, lines);
    for (auto _ : state)
        benchmark::DoNotOptimize(book.withSubscription(kSubscription, lines).encode());
}
BENCHMARK(BM_UpdateOverTheSameLines)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// Saving a book of 1,000 and 10,000 lines: the first write over a file not yet read (its text checked,
// so that text that is no book is kept aside), a later save of the app, and a bare atomic write of the
// same bytes.
#include "core/lines_file.h"

#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace dorvika;
using namespace Qt::StringLiterals;

namespace {

QString bookText(int count)
{
    QList<Line> lines;
    for (int i = 0; i < count; ++i)
        lines.append(Line{u"东京 %1"_s.arg(i), u"vless://0b8e6f5c-7d1e-4c36-9a5a-7c2f1e3d4b00@node%1.example.com:443?type=ws&security=tls#T%1"_s.arg(i)});
    return LineBook::empty().copyWith({.lines = lines}).encode();
}

void BM_WriteLinesFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString text = bookText(int(state.range(0)));
    writeLinesFile(dir.path(), text);
    for (auto _ : state)
        benchmark::DoNotOptimize(writeLinesFile(dir.path(), text));
}
BENCHMARK(BM_WriteLinesFile)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ReplaceLinesFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString text = bookText(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(replaceLinesFile(dir.path(), text));
}
BENCHMARK(BM_ReplaceLinesFile)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_BareAtomicWrite(benchmark::State &state)
{
    QTemporaryDir dir;
    const QByteArray bytes = bookText(int(state.range(0))).toUtf8();
    for (auto _ : state) {
        QSaveFile file(dir.filePath(u"lines.json"_s));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        benchmark::DoNotOptimize(file.commit());
    }
}
BENCHMARK(BM_BareAtomicWrite)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

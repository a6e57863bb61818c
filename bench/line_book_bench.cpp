// The line book's hot paths at 10,000 lines, beside a bare JSON round trip of the same text.
#include "model/choice.h"
#include "model/lines.h"

#include <QUrl>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

using namespace dorvika;
using namespace Qt::StringLiterals;

namespace {

// Times the book's encoding and decoding, link parsing, name matching and ranking on one synthetic
// data set of kLines entries. The builders feed each other: names() supplies the name, shareLink()
// puts it into a link, lines() pairs the two, and bookText() encodes the result. Apart from
// shareLink(), each builder keeps its result in a function-local static, so it is built on first
// use and later calls only return a reference.
constexpr int kLines = 10000;

const QStringList &names()
{
    static const QStringList list = [] {
        const QStringList stems{u"Tokyo"_s, u"香港 IPLC"_s, u"SG-"_s, u"美國 LA "_s, u"Seoul"_s, u"Atlanta"_s,
                                u"台北"_s, u"Osaka via Tokyo "_s, u"Frankfurt"_s, u"狮城 "_s};
        QStringList result;
        // The index makes each name distinct although the ten stems repeat: i = 2 gives SG-2 and i
        // = 12 gives SG-12.
        for (int i = 0; i < kLines; ++i)
            result << stems[i % stems.size()] + QString::number(i);
        return result;
    }();
    return list;
}

// The id ends in i % 100 padded to two digits, so 7 and 107 share the ending 07; the node number
// still keeps the links distinct, as the table in BM_RankLines, keyed by link, needs.
QString shareLink(int i)
{
    return u"vless://%1@node%2.example.com:443?type=ws&security=tls&path=%2Fws#%3"_s.arg(
        u"0b8e6f5c-7d1e-4c36-9a5a-7c2f1e3d4b%1"_s.arg(i % 100, 2, 10, QChar(u'0')), QString::number(i),
        QString::fromLatin1(QUrl::toPercentEncoding(names()[i])));
}

const QList<Line> &lines()
{
    static const QList<Line> list = [] {
        QList<Line> result;
        for (int i = 0; i < kLines; ++i)
            result.append(Line{names()[i], shareLink(i), i % 7 == 0 ? std::optional(u"jp-osaka"_s) : std::nullopt,
                               i % 3 == 0});
        return result;
    }();
    return list;
}

const QString &bookText()
{
    static const QString text = LineBook::empty().copyWith({.lines = lines(), .recent = QStringList{u"JP"_s}}).encode();
    return text;
}

void BM_BookRoundTrip(benchmark::State &state)
{
    // Fetched before the loop, so building and first encoding the book are not timed.
    const QString text = bookText();
    for (auto _ : state)
        benchmark::DoNotOptimize(LineBook::decode(text).encode());
}
BENCHMARK(BM_BookRoundTrip)->Unit(benchmark::kMillisecond);

// The same text through a bare nlohmann parse and dump (UTF-8 in and out, as the file is).
void BM_BareJsonRoundTrip(benchmark::State &state)
{
    const std::string utf8 = bookText().toStdString();
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::ordered_json::parse(utf8).dump());
}
BENCHMARK(BM_BareJsonRoundTrip)->Unit(benchmark::kMillisecond);

void BM_ParseShareLinks(benchmark::State &state)
{
    QStringList links;
    for (int i = 0; i < kLines; ++i)
        links << shareLink(i);
    const QString text = links.join(u'\n');
    for (auto _ : state)
        benchmark::DoNotOptimize(parseShareLinks(text, 1));
}
BENCHMARK(BM_ParseShareLinks)->Unit(benchmark::kMillisecond);

void BM_PlacesMatch(benchmark::State &state)
{
    for (auto _ : state) {
        for (const QString &name : names())
            benchmark::DoNotOptimize(Places::match(name));
    }
}
BENCHMARK(BM_PlacesMatch)->Unit(benchmark::kMillisecond);

void BM_RankLines(benchmark::State &state)
{
    LatencyTable table;
    // Mixes three cases: i = 1 gets an entry without a value, i = 2 gets no entry, and i = 3 gets
    // 23757 % 900 = 357.
    for (int i = 0; i < kLines; ++i) {
        if (i % 5 == 1)
            table.insert(lines()[i].link, std::nullopt);
        else if (i % 5 != 2)
            table.insert(lines()[i].link, (i * 7919) % 900);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(rankLines(lines(), table));
}
BENCHMARK(BM_RankLines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

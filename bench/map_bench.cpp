// World map: decoding the outlines, one land paint, one pin frame (software rendering into an image).
#include "map/land_shapes.h"
#include "map/land_shapes_data.h"
#include "map/world_map.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace dorvika;
using namespace Qt::StringLiterals;

namespace {

// Times three parts of the world map: decoding the outline layers, painting the land and drawing a
// frame of pins. One iteration of decodeAllLayers covers all four texts, so its figure is their
// sum, with the flag true for land and lakes and false for borders and provinces. The two paint
// benchmarks draw into an image in memory, and main() creates the Qt application before any of
// them runs.
void decodeAllLayers(benchmark::State &state)
{
    const QByteArray texts[] = {land_shapes_data::landText(), land_shapes_data::lakesText(),
                                land_shapes_data::bordersText(), land_shapes_data::provincesText()};
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i)
            benchmark::DoNotOptimize(Shapes::_decode(texts[i], i < 2));
    }
}
BENCHMARK(decodeAllLayers)->Unit(benchmark::kMillisecond);

// Args: view height; 0 for the default camera (no internal borders), 1 for Tokyo at span 48.
void landPaint(benchmark::State &state)
{
    const QSize view(430, int(state.range(0)));
    const MapCamera camera = state.range(1) ? MapCamera::focus(35.68, 139.69, 48) : MapCamera();
    const MapColors colors = MapColors::light(QColor(0x3E63F5));
    QImage image(view, QImage::Format_ARGB32_Premultiplied);
    Shapes::instance(); // decoded once, before the first paint is timed
    for (auto _ : state) {
        QPainter painter(&image);
        LandPainter::paint(painter, view, camera, colors);
    }
}
BENCHMARK(landPaint)->Args({389, 0})->Args({860, 0})->Args({389, 1})->Args({860, 1})->Unit(benchmark::kMillisecond);

void pinFrame(benchmark::State &state)
{
    const QSize view(430, 860);
    const MapCamera camera;
    const MapColors colors = MapColors::light(QColor(0x3E63F5));
    const QList<MapPin> pins{
        {u"jp-tokyo"_s, 35.68, 139.69, PinKind::chosen},   {u"hk-hong-kong"_s, 22.32, 114.17, PinKind::live},
        {u"sg-singapore"_s, 1.35, 103.82, PinKind::normal}, {u"kr-seoul"_s, 37.57, 126.98, PinKind::normal},
        {u"tw-taipei"_s, 25.03, 121.57, PinKind::normal},   {u"jp-osaka"_s, 34.69, 135.50, PinKind::normal},
        {u"us-los-angeles"_s, 34.05, -118.24, PinKind::normal}, {u"de-frankfurt"_s, 50.11, 8.68, PinKind::normal},
    };
    QImage image(view, QImage::Format_ARGB32_Premultiplied);
    double pulse = 0;
    for (auto _ : state) {
        // Clears the last frame, over which the new pins would otherwise be blended; the fill is
        // part of the measured time.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // Climbs by 0.01 a frame and returns to 0.01 after reaching 0.99, so the frames cover the
        // whole pulse.
        pulse = pulse >= 0.99 ? 0.01 : pulse + 0.01;
        PinPainter::paint(painter, view, camera, pins, colors, pulse);
    }
}
BENCHMARK(pinFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Has to come before QGuiApplication, which picks its platform plugin on construction. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Removes the options Qt knows from argc and argv, leaving the rest to benchmark::Initialize.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

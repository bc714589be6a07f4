// Loading a 2000 x 1500 colour bitmap and showing it, step by step as the
// window does it: read and decode the file, copy it into the view, compose,
// copy the composition into the view, paint it scaled into a 531 x 375 view.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>
#include <random>

#include "median_reporter.h"
#include "platform/picture_file.h"
#include "platform/qt_picture.h"
#include "workspace/compose.h"
#include "workspace/view_fit.h"

namespace {

// Benchmark functions receive only their state, so the path reaches them through this variable.
// main must set it and write the file before the run.
std::string bitmap_path;

void write_textured_bitmap(const std::string& path)
{
    zorv::picture p(2000, 1500);
    std::mt19937 random(11);
    for (int y = 0; y < p.height(); ++y)
        for (std::size_t i = 0; i < p.row_bytes(); ++i) p.row(y)[i] = static_cast<std::uint8_t>(random());
    zorv::write_bmp_file(path, p);
}

void paint_view(const zorv::picture& view, QImage& surface)
{
    // With the proportions kept, a 2000 x 1500 picture in a 531 x 375 surface is limited by its
    // height: 375 / 1500 = 0.25, so it is drawn 500 x 375.
    const zorv::size drawn = zorv::drawn_size({view.width(), view.height()}, {surface.width(), surface.height()});
    QPainter painter(&surface);
    // Asks for filtered scaling, which costs more than picking the nearest pixel and so belongs in
    // the measured time.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, drawn.width, drawn.height), zorv::as_qimage(view));
}

void read_file(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(zorv::read_picture_file(bitmap_path));
}

void compose_and_view(benchmark::State& state)
{
    // Read once outside the loop, so only the composition and the two copies are timed.
    const zorv::picture source = zorv::read_picture_file(bitmap_path);
    zorv::picture composite;
    for (auto _ : state) {
        // The view is created anew in each round, so its allocation counts as well; composite
        // lives outside the loop and is reused.
        zorv::picture view = source;  // the plain copy shown first
        zorv::channel_offsets offsets{};
        zorv::compose(source, offsets, composite);
        view = composite;
        benchmark::DoNotOptimize(view.row(0));
    }
}

void paint(benchmark::State& state)
{
    const zorv::picture source = zorv::read_picture_file(bitmap_path);
    QImage surface(531, 375, QImage::Format_RGB32);
    // The painter is created and ended inside paint_view, so each round includes its setup and
    // finishing.
    for (auto _ : state) paint_view(source, surface);
}

// Runs the whole chain in each round, reading included, so its figure can be set against the three
// separate steps. Only the surface and the composite are kept between rounds.
void load_and_show(benchmark::State& state)
{
    QImage surface(531, 375, QImage::Format_RGB32);
    zorv::picture composite;
    for (auto _ : state) {
        const zorv::picture source = zorv::read_picture_file(bitmap_path);
        zorv::picture view = source;
        zorv::channel_offsets offsets{};
        zorv::compose(source, offsets, composite);
        view = composite;
        paint_view(view, surface);
    }
}

// These names are the keys main asks for, and without repetitions there would be no median to
// find.
BENCHMARK(read_file)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(compose_and_view)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(paint)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(load_and_show)->Unit(benchmark::kMillisecond)->Repetitions(7);

}  // namespace

int main(int argc, char** argv)
{
    // Goes first so that the library takes its own flags out of argv before Qt sees the arguments.
    benchmark::Initialize(&argc, argv);
    QGuiApplication application(argc, argv);
    // The folder and the bitmap in it are deleted when this object is destroyed, so it has to
    // outlive the benchmarks.
    QTemporaryDir folder;
    bitmap_path = folder.filePath("large.bmp").toStdString();
    write_textured_bitmap(bitmap_path);
    median_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("load 2000x1500: read %s ms, compose and view %s ms, paint %s ms, load and show %s ms\n",
                format_figure(reporter.median_ms("read_file")).c_str(),
                format_figure(reporter.median_ms("compose_and_view")).c_str(),
                format_figure(reporter.median_ms("paint")).c_str(),
                format_figure(reporter.median_ms("load_and_show")).c_str());
    return 0;
}

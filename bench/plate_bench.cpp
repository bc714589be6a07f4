// zorvane-align on a glass plate as archives scan them: three 3072 x 3072
// frames of 16 bits stacked blue, green, red in one TIFF, made from the bundled
// photograph (upscaled) with planted shifts of up to 150 pixels, a gain, a
// level and noise of each frame's own, and dark, uneven borders. It is aligned
// with --plate --radius 150 -o out.tif (total: the whole process). Against it:
// its own reading of the plate and writing of the output alone (io, as it
// reports them with --timing; the least any aligner pays), the same read and
// write done with Qt's own buffers, and scikit-image's phase_cross_correlation
// on the same frame pairs.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

#include "median_reporter.h"

namespace {

constexpr int side = 3072, radius = 150;
struct shift {
    int x, y;
};
// Each frame's content moved from green's; the offsets that undo them are their negatives.
constexpr shift red_moved{131, -97}, blue_moved{-143, 112};

QTemporaryDir& work_folder()
{
    static QTemporaryDir folder;
    if (qEnvironmentVariableIsSet("ZORV_KEEP")) folder.setAutoRemove(false);
    return folder;
}
QString plate_path() { return work_folder().filePath("plate.tif"); }
QString raw_path() { return work_folder().filePath("plate.raw"); }

// The photograph's grey, upscaled to cover a frame and its largest shift.
QImage scene()
{
    const QImage photo = QImage(ZORV_SOURCE_DIR "/Example/green.bmp").convertToFormat(QImage::Format_Grayscale16);
    return photo.scaled(side + 2 * radius + 64, side + 2 * radius + 64, Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

void make_plate()
{
    const QImage content = scene();
    QImage plate(side, 3 * side, QImage::Format_Grayscale16);
    std::mt19937 random(21);
    const struct {
        shift moved;
        double gain, level, noise;
    } frames[3] = {{blue_moved, 0.55, 4000, 300}, {{0, 0}, 0.8, 1500, 200}, {red_moved, 0.45, 9000, 500}};
    for (int k = 0; k < 3; ++k) {
        std::normal_distribution<double> noise(0, frames[k].noise);
        // A border of the plate's own, a little uneven along each edge.
        const int border = 24 + 8 * k;
        for (int y = 0; y < side; ++y) {
            auto* row = reinterpret_cast<std::uint16_t*>(plate.scanLine(k * side + y));
            const auto* from =
                reinterpret_cast<const std::uint16_t*>(content.constScanLine(y - frames[k].moved.y + radius + 32));
            for (int x = 0; x < side; ++x) {
                const int edge = border + int(6 * std::sin((x + y) / 97.0));
                const bool in_border = x < edge || y < edge || x >= side - edge || y >= side - edge;
                const double v =
                    in_border
                        ? 600 + noise(random)
                        : frames[k].level + frames[k].gain * from[x - frames[k].moved.x + radius + 32] + noise(random);
                row[x] = static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, 65535L));
            }
        }
    }
    QImageWriter writer(plate_path(), "tiff");
    if (!writer.write(plate)) std::fprintf(stderr, "cannot write the plate\n");
    QFile raw(raw_path());
    raw.open(QIODevice::WriteOnly);
    for (int y = 0; y < plate.height(); ++y)
        raw.write(reinterpret_cast<const char*>(plate.constScanLine(y)), qsizetype(side) * 2);
}

double since_ms(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

struct cli_run {
    double total = 0, read = 0, search = 0, write = 0;
    bool found = false;
    QString red, blue;  // the offsets found, "X,Y"
};
cli_run last_run;
std::vector<double> io_runs, search_runs;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

QString pair_text(const QJsonValue& v) { return QString("%1,%2").arg(v[0].toInt()).arg(v[1].toInt()); }

cli_run align_plate(const QStringList& more = {})
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    const auto t0 = std::chrono::steady_clock::now();
    const QStringList args{
        "--plate",  "--radius",  QString::number(radius), "-o", work_folder().filePath("out.tif"), "--json", "-q",
        "--timing", plate_path()};
    p.start(ZORVANE_ALIGN, args + more);
    p.waitForFinished(-1);
    cli_run r;
    r.total = since_ms(t0);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    const auto m = QRegularExpression("read ([0-9.]+) ms, search ([0-9.]+) ms, write ([0-9.]+) ms").match(err);
    if (m.hasMatch())
        r.read = m.captured(1).toDouble(), r.search = m.captured(2).toDouble(), r.write = m.captured(3).toDouble();
    const QJsonObject offsets = QJsonDocument::fromJson(p.readAllStandardOutput()).object()["offsets"].toObject();
    r.found = offsets["red"].toArray() == QJsonArray{-red_moved.x, -red_moved.y} &&
              offsets["blue"].toArray() == QJsonArray{-blue_moved.x, -blue_moved.y} &&
              offsets["green"].toArray() == QJsonArray{0, 0};
    r.red = pair_text(offsets["red"]);
    r.blue = pair_text(offsets["blue"]);
    if (p.exitCode() != 0) std::fprintf(stderr, "zorvane-align failed: %s\n", qPrintable(err));
    return r;
}

void total(benchmark::State& state)
{
    for (auto _ : state) {
        last_run = align_plate();
        io_runs.push_back(last_run.read + last_run.write);
        search_runs.push_back(last_run.search);
        state.SetIterationTime(last_run.total / 1000);
    }
}

// Reading and writing as a Qt program does by default: the plate read, and a
// picture of one frame's size written at 16 bits a channel.
void qt_io(benchmark::State& state)
{
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        QImageReader::setAllocationLimit(2048);
        QImage plate = QImageReader(plate_path()).read();
        QImage out(side, side, QImage::Format_RGBX64);
        for (int y = 0; y < side; ++y)
            std::memcpy(out.scanLine(y), plate.constScanLine(y), std::size_t(side) * 2);  // something to write
        QImageWriter(work_folder().filePath("io.tif"), "tiff").write(out);
        state.SetIterationTime(since_ms(t0) / 1000);
    }
}

struct peer_result {
    double ms = -1;
    bool found = false;
};

peer_result skimage()
{
    QProcess p;
    p.start("/usr/bin/python3",
            {ZORV_SOURCE_DIR "/bench/skimage_plate.py", raw_path(), QString::number(side), QString::number(side), "3"});
    p.waitForFinished(-1);
    const QJsonObject r = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    if (r.isEmpty()) return {};
    return {r["ms"].toDouble(), r["red"].toArray() == QJsonArray{-red_moved.x, -red_moved.y} &&
                                    r["blue"].toArray() == QJsonArray{-blue_moved.x, -blue_moved.y}};
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    make_plate();
    benchmark::RegisterBenchmark("plate total", total)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(5)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("plate qt io", qt_io)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(3)
        ->Unit(benchmark::kMillisecond);
    median_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const peer_result peer = skimage();
    const auto t = reporter.median_ms("plate total");
    const std::optional<double> i = io_runs.empty() ? std::nullopt : std::optional(median(io_runs));
    std::printf("plate 3x%dx%d R=%d: total %s ms, io %s ms, search %.2f ms, total/io %s, skimage %s ms\n", side, side,
                radius, format_figure(t).c_str(), format_figure(i).c_str(), median(search_runs),
                format_figure(t && i ? std::optional(*t / *i) : std::nullopt).c_str(),
                format_figure(peer.ms >= 0 ? std::optional(peer.ms) : std::nullopt).c_str());
    std::printf("the same read and write with Qt's own buffers: %s ms\n",
                format_figure(reporter.median_ms("plate qt io")).c_str());
    const cli_run refined = align_plate({"--refine"});
    std::printf(
        "planted red %d,%d blue %d,%d; found: zorvane-align %s (red %s, blue %s), with --refine %s (red %s, "
        "blue %s), skimage %s\n",
        -red_moved.x, -red_moved.y, -blue_moved.x, -blue_moved.y, last_run.found ? "yes" : "NO",
        qPrintable(last_run.red), qPrintable(last_run.blue), refined.found ? "yes" : "NO", qPrintable(refined.red),
        qPrintable(refined.blue),
        peer.ms < 0  ? "not run"
        : peer.found ? "yes"
                     : "NO");
    return 0;
}

// zorvane-align on a glass plate as archives scan them: three 3072 x 3072
// frames of 16 bits stacked blue, green, red in one TIFF, made with libvips
// from the bundled photograph (upscaled) with planted shifts of up to 150
// pixels, a gain, a level and noise of each frame's own, and dark, uneven
// borders. It is aligned with --plate --method window --radius 150 -o out.tif,
// and by the plate engine (--plate -o out.tif, the default) (total: the
// whole process, peak: its largest resident memory). Against it: its own
// reading of the plate and writing of the output alone (io, as it reports them
// with --timing; the least any aligner pays), `vips copy plate.tif out.tif`
// (libvips reading and writing the same file, the floor our io is measured
// against), and scikit-image's phase_cross_correlation on the same frame
// pairs. The three programs run in rounds, one after the other, and each
// figure is the median of its seven runs: on a shared machine whose speed
// drifts, rounds keep the ratios between them honest.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include <vips/vips8>

#include "median_reporter.h"

namespace {

using vips::VImage;
namespace fs = std::filesystem;

constexpr int side = 3072, radius = 150;
struct shift {
    int x, y;
};
// Each frame's content moved from green's; the offsets that undo them are their negatives.
constexpr shift red_moved{131, -97}, blue_moved{-143, 112};

const fs::path& work_folder()
{
    static const fs::path folder = [] {
        std::string name = (fs::temp_directory_path() / "plate_bench.XXXXXX").string();
        if (!::mkdtemp(name.data())) std::perror("plate_bench: cannot make a work folder");
        return fs::path(name);
    }();
    return folder;
}
std::string plate_path() { return (work_folder() / "plate.tif").string(); }
std::string raw_path() { return (work_folder() / "plate.raw").string(); }

// The photograph's green, upscaled to cover a frame and its largest shift, at 16 bits.
std::vector<std::uint16_t> scene(int& scene_side)
{
    scene_side = side + 2 * radius + 64;
    VImage photo = VImage::new_from_file(ZORV_SOURCE_DIR "/Example/green.bmp");
    if (photo.bands() >= 3) photo = photo.extract_band(1);
    const VImage scaled = photo.cast(VIPS_FORMAT_USHORT)
                              .linear(257, 0)
                              .resize(double(scene_side) / photo.width(),
                                      VImage::option()->set("vscale", double(scene_side) / photo.height()))
                              .cast(VIPS_FORMAT_USHORT)
                              .extract_area(0, 0, scene_side, scene_side);
    std::vector<std::uint16_t> samples(std::size_t(scene_side) * scene_side);
    const VImage memory = scaled.copy_memory();
    std::copy_n(static_cast<const std::uint16_t*>(memory.data()), samples.size(), samples.begin());
    return samples;
}

void make_plate()
{
    int scene_side = 0;
    const std::vector<std::uint16_t> content = scene(scene_side);
    std::vector<std::uint16_t> plate(std::size_t(side) * 3 * side);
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
            std::uint16_t* row = plate.data() + (std::size_t(k) * side + y) * side;
            const std::uint16_t* from = content.data() + std::size_t(y - frames[k].moved.y + radius + 32) * scene_side;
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
    VImage::new_from_memory(plate.data(), plate.size() * 2, side, 3 * side, 1, VIPS_FORMAT_USHORT)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_GREY16))
        .tiffsave(plate_path().c_str());
    std::ofstream(raw_path(), std::ios::binary)
        .write(reinterpret_cast<const char*>(plate.data()), std::streamsize(plate.size() * 2));
}

double since_ms(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// A program run to its end: what it printed and what it cost.
struct process_run {
    int status = -1;
    std::string out, err;
    double ms = 0;
    double peak_mib = 0;  // largest resident memory
};

std::string contents(const fs::path& path)
{
    std::ostringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

process_run run(const std::vector<std::string>& command)
{
    const fs::path out = work_folder() / "stdout", err = work_folder() / "stderr";
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(null, STDIN_FILENO), ::dup2(o, STDOUT_FILENO), ::dup2(e, STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    process_run r;
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    r.ms = since_ms(t0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.peak_mib = double(usage.ru_maxrss) / 1024;
    r.out = contents(out), r.err = contents(err);
    return r;
}

struct cli_run {
    double total = 0, read = 0, search = 0, write = 0, peak_mib = 0;
    bool found = false;
    std::string red, blue;  // the offsets found, "X,Y"
};
cli_run last_run;
std::vector<double> io_runs, search_runs;
double peak_mib = 0;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

std::string pair_text(const nlohmann::json& v)
{
    return v.is_array() && v.size() == 2 ? v[0].dump() + "," + v[1].dump() : "-";
}

bool offset_is(const nlohmann::json& v, shift moved)
{
    return v.is_array() && v.size() == 2 && v[0] == -moved.x && v[1] == -moved.y;
}

// The window's search (the default here) or, with `engine`, the plate engine's registration.
cli_run align_plate(const std::vector<std::string>& more = {}, bool engine = false)
{
    std::vector<std::string> command{ZORVANE_ALIGN, "--plate", "-o",      (work_folder() / "out.tif").string(),
                                     "--json",      "-q",      "--timing"};
    if (!engine) command.insert(command.end(), {"--method", "window", "--radius", std::to_string(radius)});
    command.insert(command.end(), more.begin(), more.end());
    command.push_back(plate_path());
    const process_run p = run(command);
    cli_run r;
    r.total = p.ms;
    r.peak_mib = p.peak_mib;
    std::smatch m;
    if (std::regex_search(p.err, m, std::regex("read ([0-9.]+) ms, search ([0-9.]+) ms, write ([0-9.]+) ms")))
        r.read = std::stod(m[1]), r.search = std::stod(m[2]), r.write = std::stod(m[3]);
    const nlohmann::json report = nlohmann::json::parse(p.out, nullptr, false);
    if (report.is_object() && report.contains("offsets")) {
        const nlohmann::json& offsets = report["offsets"];
        r.found = offset_is(offsets["red"], red_moved) && offset_is(offsets["blue"], blue_moved) &&
                  offset_is(offsets["green"], {0, 0});
        r.red = pair_text(offsets["red"]), r.blue = pair_text(offsets["blue"]);
    }
    if (p.status != 0) std::fprintf(stderr, "zorvane-align failed: %s\n", p.err.c_str());
    return r;
}

// One round: the window's search, the plate engine and libvips's copy, one
// after the other, so that a machine slower for a while slows all three alike.
std::vector<double> window_ms, engine_ms, copy_ms;
cli_run engine_run;
std::vector<double> engine_search_runs;
double engine_peak_mib = 0;

void vips_copy_once()
{
    const process_run p = run({VIPS_PROGRAM, "copy", plate_path(), (work_folder() / "copy.tif").string()});
    if (p.status != 0) std::fprintf(stderr, "vips copy failed: %s\n", p.err.c_str());
    copy_ms.push_back(p.ms);
}

void round_of_three(benchmark::State& state)
{
    for (auto _ : state) {
        last_run = align_plate();
        window_ms.push_back(last_run.total);
        io_runs.push_back(last_run.read + last_run.write);
        search_runs.push_back(last_run.search);
        peak_mib = std::max(peak_mib, last_run.peak_mib);
        // The default: the plate engine registers the whole plate, sub-pixel, and resamples it.
        engine_run = align_plate({}, true);
        engine_ms.push_back(engine_run.total);
        engine_search_runs.push_back(engine_run.search);
        engine_peak_mib = std::max(engine_peak_mib, engine_run.peak_mib);
        // libvips reading the plate and writing it again, as its own program does it.
        vips_copy_once();
        state.SetIterationTime((window_ms.back() + engine_ms.back() + copy_ms.back()) / 1000);
    }
}

struct peer_result {
    double ms = -1;
    bool found = false;
};

peer_result skimage()
{
    const process_run p = run({"/usr/bin/python3", ZORV_SOURCE_DIR "/bench/skimage_plate.py", raw_path(),
                               std::to_string(side), std::to_string(side), "3"});
    const nlohmann::json r = nlohmann::json::parse(p.out, nullptr, false);
    if (!r.is_object() || !r.contains("ms")) return {};
    return {r["ms"].get<double>(), offset_is(r["red"], red_moved) && offset_is(r["blue"], blue_moved)};
}

std::optional<double> ratio(std::optional<double> a, std::optional<double> b)
{
    return a && b && *b > 0 ? std::optional(*a / *b) : std::nullopt;
}

}  // namespace

int main(int argc, char** argv)
{
    if (VIPS_INIT(argv[0]) != 0) {
        std::fprintf(stderr, "plate_bench: cannot start libvips\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    make_plate();
    benchmark::RegisterBenchmark("plate round", round_of_three)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(7)
        ->Unit(benchmark::kMillisecond);
    median_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const peer_result peer = skimage();
    const auto t = window_ms.empty() ? std::nullopt : std::optional(median(window_ms));
    const auto copy = copy_ms.empty() ? std::nullopt : std::optional(median(copy_ms));
    const std::optional<double> i = io_runs.empty() ? std::nullopt : std::optional(median(io_runs));
    std::printf(
        "plate 3x%dx%d R=%d: total %s ms, io %s ms, search %.2f ms, total/io %s, vipscopy %s ms, total/vipscopy %s, "
        "peak %s MiB, skimage %s ms\n",
        side, side, radius, format_figure(t).c_str(), format_figure(i).c_str(), median(search_runs),
        format_figure(ratio(t, i)).c_str(), format_figure(copy).c_str(), format_figure(ratio(t, copy)).c_str(),
        format_figure(io_runs.empty() ? std::nullopt : std::optional(peak_mib)).c_str(),
        format_figure(peer.ms >= 0 ? std::optional(peer.ms) : std::nullopt).c_str());
    const auto engine = engine_ms.empty() ? std::nullopt : std::optional(median(engine_ms));
    std::printf(
        "plate 3x%dx%d register: total %s ms, search %.2f ms, total/vipscopy %s, peak %s MiB, skimage %s ms, "
        "found %s (red %s, blue %s)\n",
        side, side, format_figure(engine).c_str(), median(engine_search_runs),
        format_figure(ratio(engine, copy)).c_str(), format_figure(std::optional(engine_peak_mib)).c_str(),
        format_figure(peer.ms >= 0 ? std::optional(peer.ms) : std::nullopt).c_str(), engine_run.found ? "yes" : "NO",
        engine_run.red.c_str(), engine_run.blue.c_str());
    const double decoded_mib = 3.0 * side * side * 2 / (1 << 20);
    std::printf("the decoded plate: %.2f MiB; peak/decoded %s\n", decoded_mib,
                format_figure(io_runs.empty() ? std::nullopt : std::optional(peak_mib / decoded_mib)).c_str());
    const cli_run refined = align_plate({"--refine"});
    std::printf(
        "planted red %d,%d blue %d,%d; found: zorvane-align %s (red %s, blue %s), with --refine %s (red %s, "
        "blue %s), skimage %s\n",
        -red_moved.x, -red_moved.y, -blue_moved.x, -blue_moved.y, last_run.found ? "yes" : "NO", last_run.red.c_str(),
        last_run.blue.c_str(), refined.found ? "yes" : "NO", refined.red.c_str(), refined.blue.c_str(),
        peer.ms < 0  ? "not run"
        : peer.found ? "yes"
                     : "NO");
    if (!std::getenv("ZORV_KEEP")) fs::remove_all(work_folder());
    return 0;
}

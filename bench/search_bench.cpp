// The search of both channels (side by side, as the window searches them) on a 2048 x 1536 textured picture, with the
// frame that a new framing mode puts on its composed view (reference green), at radius 8, 32 and 128: the fast search,
// the reference search written from the rules, and OpenCV's matchTemplate (TM_CCOEFF) over the same search area when
// OpenCV is installed. At radius 8 also the whole accept: the pattern cut, both
// searches and the composition. Radius 500 is timed once.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>

#include "align/frame.h"
#include "align/picture_search.h"
#include "search/align_exact.h"
#include "median_reporter.h"
#include "core/memory_reuse.h"
#include "workspace/compose.h"

#ifdef ZORV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int width = 2048, height = 1536;
constexpr zorv::channel_mask blue{255, 0, 0}, green{0, 255, 0}, red{0, 0, 255};
constexpr int radii[] = {8, 32, 128};

// Soft waves and grain in grey; red moved (3, -2) and blue (-4, 5) from green.
const zorv::picture& textured_source()
{
    static const zorv::picture source = [] {
        std::mt19937 random(7);
        std::vector<std::uint8_t> grey(std::size_t(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const double wave = 60 * std::sin(x / 13.0) * std::cos(y / 17.0) + 30 * std::sin((x + y) / 41.0);
                grey[std::size_t(y) * width + x] =
                    static_cast<std::uint8_t>(std::clamp(128 + wave + int(random() % 61) - 30, 0.0, 255.0));
            }
        auto at = [&](int x, int y) {
            return grey[std::size_t(std::clamp(y, 0, height - 1)) * width + std::clamp(x, 0, width - 1)];
        };
        zorv::picture p(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) p.set_pixel(x, y, {at(x + 4, y - 5), at(x, y), at(x - 3, y + 2)});
        return p;
    }();
    return source;
}

// Where the pattern is cut at `radius` for the frame a first framing mode
// places on the composed view (one pixel smaller each way than the source),
// as the window cuts it; the search starts at its corner.
zorv::rect pattern_cut(int radius)
{
    const zorv::size source{width, height}, view{width - 1, height - 1};
    return zorv::pattern_area(zorv::map_to_source(zorv::placed_frame(view, source), view, source), source, radius);
}

const zorv::picture& pattern(int radius)
{
    static std::map<int, zorv::picture> patterns;
    const auto [at, made] = patterns.try_emplace(radius);
    if (made) at->second = zorv::cut_pattern(textured_source(), pattern_cut(radius), green);
    return at->second;
}

zorv::search_request request(int radius)
{
    return {&textured_source(), &pattern(radius), green, red, radius, pattern_cut(radius).corner()};
}

void fast(benchmark::State& state, int radius)
{
    for (auto _ : state) {
        const zorv::pattern_search search(request(radius));
        benchmark::DoNotOptimize(search.find_both(red, blue));
    }
}

void reference(benchmark::State& state, int radius)
{
    zorv::search_request q = request(radius);
    for (auto _ : state) {
        q.searched_mask = red;
        benchmark::DoNotOptimize(zorv::search_reference(q));
        q.searched_mask = blue;
        benchmark::DoNotOptimize(zorv::search_reference(q));
    }
}

// Everything accepting a frame does: cut, search both, compose.
void whole_accept(benchmark::State& state, int radius)
{
    zorv::picture composed;
    for (auto _ : state) {
        const zorv::rect area = pattern_cut(radius);
        const zorv::picture cut = zorv::cut_pattern(textured_source(), area, green);
        const zorv::pattern_search search({&textured_source(), &cut, green, red, radius, area.corner()});
        const auto [in_red, in_blue] = search.find_both(red, blue);
        zorv::channel_offsets offsets{};
        zorv::set_offset(offsets, zorv::channel::red, zorv::channel_offset_of(area.corner(), in_red));
        zorv::set_offset(offsets, zorv::channel::blue, zorv::channel_offset_of(area.corner(), in_blue));
        zorv::compose(textured_source(), offsets, composed);
        benchmark::DoNotOptimize(composed.row(0));
    }
}

#ifdef ZORV_HAVE_OPENCV
// The same windows as ours, (pw - 1) x (ph - 1), at the offsets -R..R-1 each
// way: matchTemplate over that area of each searched channel.
void opencv(benchmark::State& state, int radius)
{
    const zorv::rect cut = pattern_cut(radius);
    const zorv::picture& source = textured_source();
    const cv::Mat whole(height, width, CV_8UC3, const_cast<std::uint8_t*>(source.row(0)));
    const int tw = cut.width() - 1, th = cut.height() - 1;
    const cv::Rect area(cut.left - radius, cut.top - radius, 2 * radius + tw - 1, 2 * radius + th - 1);
    cv::Mat templ, plane, result;
    cv::extractChannel(whole(cv::Rect(cut.left, cut.top, tw, th)), templ, 1);
    for (auto _ : state)
        for (const int channel : {2, 0}) {
            cv::extractChannel(whole(area), plane, channel);
            cv::matchTemplate(plane, templ, result, cv::TM_CCOEFF);
            benchmark::DoNotOptimize(result.data);
        }
}
#endif

std::string name(const char* what, int radius) { return std::string(what) + " R=" + std::to_string(radius); }

void register_all()
{
    auto in_ms = [](benchmark::internal::Benchmark* b, int repetitions) {
        b->Unit(benchmark::kMillisecond)->Repetitions(repetitions)->ReportAggregatesOnly(false);
    };
    for (const int r : radii) {
        in_ms(benchmark::RegisterBenchmark(name("fast", r).c_str(), fast, r), 9);
        if (r <= 32) in_ms(benchmark::RegisterBenchmark(name("reference", r).c_str(), reference, r)->Iterations(1), 3);
#ifdef ZORV_HAVE_OPENCV
        in_ms(benchmark::RegisterBenchmark(name("opencv", r).c_str(), opencv, r), 9);
#endif
    }
    in_ms(benchmark::RegisterBenchmark(name("whole accept", 8).c_str(), whole_accept, 8), 9);
}

// The fast search must find what the reference finds.
bool fast_matches_reference(int radius)
{
    zorv::search_request q = request(radius);
    for (const auto& mask : {red, blue}) {
        q.searched_mask = mask;
        if (zorv::search_fast(q) != zorv::search_reference(q)) return false;
    }
    return true;
}

double once_ms(int radius)
{
    const auto t0 = std::chrono::steady_clock::now();
    const zorv::pattern_search search(request(radius));
    benchmark::DoNotOptimize(search.find_both(red, blue));
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The exact search on planes wider than a window row (the command line's
// --method window): a 3200 x 3200 picture, the whole frame, at radii around
// and past the point where the FFT no longer fits its memory budget in one
// piece (then it runs in bands of rows). Timed once each.
double large_radius_ms(int radius)
{
    constexpr int side = 3200;
    std::mt19937 random(77);
    zorv::value_plane base{side, side, std::vector<std::int16_t>(std::size_t(side) * side), 255};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            base.values[std::size_t(y) * side + std::size_t(x)] =
                std::int16_t(128 + 60 * std::sin(x / 13.0) * std::cos(y / 17.0) + 30 * std::sin((x + y) / 41.0) +
                             random() % 31 - 15);
    zorv::per_channel<zorv::channel_values> values;
    for (const zorv::channel c : zorv::all_channels)
        values[c] = [&base](const zorv::rect& a) {
            zorv::value_plane out{a.width(), a.height(), std::vector<std::int16_t>(std::size_t(a.width()) * a.height()),
                                  255};
            for (int y = 0; y < a.height(); ++y)
                std::copy_n(base.values.begin() + std::ptrdiff_t(a.top + y) * side + a.left, a.width(),
                            out.values.begin() + std::ptrdiff_t(y) * a.width());
            return out;
        };
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(zorv::align_exact({side, side}, values, zorv::channel::green, radius, {0, 0, side, side}));
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv)
{
    zorv::keep_freed_memory_for_reuse();
    benchmark::Initialize(&argc, argv);
    (void)textured_source();
    register_all();
    median_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const zorv::rect cut = pattern_cut(8);
    std::printf("frame %d,%d to %d,%d in the source; start %d,%d; fast equals reference at R=8: %s\n", cut.left,
                cut.top, cut.right, cut.bottom, cut.left, cut.top, fast_matches_reference(8) ? "yes" : "NO");
    for (const int r : radii) {
        const auto fa = reporter.median_ms(name("fast", r));
        const auto re = reporter.median_ms(name("reference", r));
        const auto cv = reporter.median_ms(name("opencv", r));
        std::printf("search R=%d: fast %s ms, reference %s ms, opencv %s ms, fast/opencv %s\n", r,
                    format_figure(fa).c_str(), format_figure(re).c_str(), format_figure(cv).c_str(),
                    format_figure(fa && cv ? std::optional(*fa / *cv) : std::nullopt).c_str());
    }
    std::printf("accept R=8: %s ms\n", format_figure(reporter.median_ms(name("whole accept", 8))).c_str());
    std::printf("search R=500: fast %.2f ms (one run)\n", once_ms(500));
    for (const int r : {850, 860, 1200})
        std::printf("search 3200x3200 R=%d: %.0f ms (one run)\n", r, large_radius_ms(r));
    return 0;
}

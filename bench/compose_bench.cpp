// The composition of a 2048 x 1536 source with offsets red (-3, 2), green
// (0, 0), blue (4, -1), against a plain copy of as many bytes as the output
// holds and a straightforward per-pixel loop.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "median_reporter.h"
#include "workspace/compose.h"

namespace {

constexpr int source_width = 2048;
constexpr int source_height = 1536;
const zorv::channel_offsets shifted{-3, 2, 0, 0, 4, -1};

// Built on the first call and shared afterwards. The fixed seed gives the benchmarks the same
// bytes in every run, and main calls this before the timing starts so that filling the picture is
// not measured.
const zorv::picture& textured_source()
{
    static const zorv::picture source = [] {
        zorv::picture p(source_width, source_height);
        std::mt19937 random(7);
        for (int y = 0; y < p.height(); ++y)
            for (std::size_t i = 0; i < p.row_bytes(); ++i) p.row(y)[i] = static_cast<std::uint8_t>(random());
        return p;
    }();
    return source;
}

// Every output pixel on its own: three source rows looked up, three bytes copied.
void compose_per_pixel(const zorv::picture& source, zorv::channel_offsets offsets, zorv::picture& out)
{
    const zorv::offset_span sx =
        zorv::normalise_axis(offsets[zorv::red_x], offsets[zorv::green_x], offsets[zorv::blue_x]);
    const zorv::offset_span sy =
        zorv::normalise_axis(offsets[zorv::red_y], offsets[zorv::green_y], offsets[zorv::blue_y]);
    out.set_size(zorv::composed_extent(source.width(), sx), zorv::composed_extent(source.height(), sy));
    // Indexed by the byte's place in a pixel, which is blue, green, red; the offsets are named red
    // first, so the order is turned round here.
    const int xc[3] = {offsets[zorv::blue_x], offsets[zorv::green_x], offsets[zorv::red_x]};
    const int yc[3] = {offsets[zorv::blue_y], offsets[zorv::green_y], offsets[zorv::red_y]};
    // A larger offset reads further left and higher up, which moves that channel right and down in
    // the output. With the offsets above, red's x is 7 below blue's, so red is read 7 columns
    // further right; its y is 3 above, so it is read 3 rows higher.
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            for (int c = 0; c < 3; ++c)
                out.row(y)[3 * x + c] = source.row(y + sy.max - yc[c])[3 * (x + sx.max - xc[c]) + c];
}

void fast(benchmark::State& state)
{
    zorv::picture out;
    for (auto _ : state) {
        // A fresh copy in each round, so that every composition starts from the same offsets
        // whatever compose does with its argument.
        zorv::channel_offsets offsets = shifted;
        zorv::compose(textured_source(), offsets, out);
        benchmark::DoNotOptimize(out.row(0));
    }
}

void memcpy_of_output(benchmark::State& state)
{
    zorv::picture out;
    zorv::channel_offsets offsets = shifted;
    zorv::compose(textured_source(), offsets, out);
    // One untimed composition supplies the byte count. The copy reads that many bytes from the
    // start of the source, so the output must not be the larger of the two; shifted channels
    // overlap only in part, which makes it smaller.
    const std::size_t n = out.bytes().size();
    std::vector<std::uint8_t> to(n);
    for (auto _ : state) {
        std::memcpy(to.data(), textured_source().bytes().data(), n);
        benchmark::DoNotOptimize(to.data());
        // Makes the compiler treat the copied bytes as read; otherwise it could drop the copy.
        benchmark::ClobberMemory();
    }
}

void reference(benchmark::State& state)
{
    zorv::picture out;
    for (auto _ : state) {
        compose_per_pixel(textured_source(), shifted, out);
        benchmark::DoNotOptimize(out.row(0));
    }
}

// The repetitions are what make the library report a median. The function names become the
// benchmark names that main looks up, so a rename must be made there too.
BENCHMARK(fast)->Unit(benchmark::kMillisecond)->Repetitions(15);
BENCHMARK(memcpy_of_output)->Unit(benchmark::kMillisecond)->Repetitions(15);
BENCHMARK(reference)->Unit(benchmark::kMillisecond)->Repetitions(15);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    (void)textured_source();
    median_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto f = reporter.median_ms("fast");
    const auto m = reporter.median_ms("memcpy_of_output");
    const auto n = reporter.median_ms("reference");
    // A benchmark left out by a command-line filter has no median and prints as "-", and so does
    // the ratio if either of its figures is absent. Medians of 6 and 3 ms would give 2.00.
    std::printf("compose %dx%d: fast %s ms, memcpy %s ms, reference %s ms, fast/memcpy %s\n", source_width,
                source_height, format_figure(f).c_str(), format_figure(m).c_str(), format_figure(n).c_str(),
                format_figure(f && m ? std::optional(*f / *m) : std::nullopt).c_str());
    return 0;
}

#pragma once
// Correlation of a small plane of values with every placement inside a larger
// one:
//     C(dx, dy) = Σ_m Σ_i a(i, m) · b(dx + i, dy + m)
// for 0 <= dx < box width, 0 <= dy < box height. Every C is a whole number far
// below 2^53.
//
// Direct: 16-bit products summed in 32-bit SIMD lanes, moved to 64 bits before
// a lane could overflow; exact. FFT (double precision): the products of the
// spectra, transformed back and rounded to the nearest integer, used only
// where an a-priori bound puts the error below a quarter (see correlate.cpp)
// and every result indeed lies within a quarter of an integer. The bound is
// not proven for the transforms FFTW runs, so FFT sums come marked as rounded
// and the search recomputes exactly every sum its decision rests on.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "planes/plane.h"

namespace zorv {

// The sum Σ_m Σ_i a(i, m)·b(dx + i, dy + m) of one placement, exactly; the
// placement must lie inside b.
[[nodiscard]] std::int64_t placement_sum(const value_plane& a, const value_plane& b, int dx, int dy);

struct correlation_sums {
    std::vector<std::int64_t> values;  // C(dx, dy) at [dy * box_width + dx]
    // True: rounded from an FFT, each as close to its exact sum as the FFT's
    // error bound says; the search confirms every sum its decision rests on.
    // False: summed exactly.
    bool rounded = false;
};

// What the FFT may be trusted with: the constant of its a-priori error bound.
// For tests, a fault put into each unrounded output, to show that the checks
// and the search's confirmation catch it.
struct fft_trial {
    double bound_constant = 20;
    std::function<double(int dx, int dy, double value)> distort;
    int band_height = 0;  // box rows per transform; 0: as many as the budget allows
};

// The FFT's buffers and the search's tables are kept within this. Where the
// whole box's transform would not fit, the box is correlated in bands of its
// rows, each with a transform of its own size; only where not even a band of
// one row fits is the direct sum used.
inline constexpr std::size_t fft_memory_budget = std::size_t{512} << 20;
// The two channels searched for one pattern are searched side by side.
inline constexpr int channels_searched_at_once = 2;
[[nodiscard]] bool fft_fits_budget(int a_width, int a_height, int box_width, int box_height);
// The tallest band of box rows whose transform fits the budget (the whole box
// when it fits), or 0 when none does.
[[nodiscard]] int fft_band_height(int a_width, int a_height, int box_width, int box_height);

class window_correlation {
public:
    // `plain` is the direct sum without SIMD, as on a processor without AVX2.
    enum class method { direct, plain, fft };

    // `a` is correlated with planes of (box_width + a.width - 1) x
    // (box_height + a.height - 1). It is kept by reference: it must outlive
    // the correlation (the search holds both).
    window_correlation(const value_plane& a, int box_width, int box_height);
    window_correlation(const value_plane& a, int box_width, int box_height, method forced, fft_trial trial = {});
    ~window_correlation();
    window_correlation(const window_correlation&) = delete;
    window_correlation& operator=(const window_correlation&) = delete;

    [[nodiscard]] correlation_sums operator()(const value_plane& b) const;

private:
    [[nodiscard]] std::vector<std::int64_t> direct(const value_plane& b) const;
    [[nodiscard]] bool by_fft(const value_plane& b, std::vector<std::int64_t>& out) const;

    struct spectrum;
    const value_plane& a_;
    int box_width_, box_height_;
    int band_height_;  // box rows correlated by one transform
    method method_;
    fft_trial trial_;
    std::unique_ptr<spectrum> a_spectrum_;
};

// The correlation summed the slow, obvious way; for tests.
[[nodiscard]] std::vector<std::int64_t> correlate_naive(const value_plane& a, const value_plane& b, int box_width,
                                                        int box_height);

}  // namespace zorv

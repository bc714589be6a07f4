#pragma once
// Exact correlation of a small plane of values with every placement inside a
// larger one:
//     C(dx, dy) = Σ_m Σ_i a(i, m) · b(dx + i, dy + m)
// for 0 <= dx < box width, 0 <= dy < box height. Every C is a whole number far
// below 2^53; both methods give it exactly.
//
// Direct: 16-bit products summed in 32-bit SIMD lanes, moved to 64 bits before
// a lane could overflow. FFT (double precision): the products of the spectra,
// transformed back and rounded to the nearest integer, used only where the
// rounding error is provably below a quarter (see the bound in correlate.cpp)
// and every result indeed lies within a quarter of an integer.

#include <cstdint>
#include <memory>
#include <vector>

namespace zorv {

struct value_plane {
    int width = 0, height = 0;
    std::vector<std::int16_t> values;  // row by row, no padding
    int max_value = 0;                 // no value exceeds it (for the overflow bounds)
};

class exact_correlation {
public:
    // `plain` is the direct sum without SIMD, as on a processor without AVX2.
    enum class method { direct, plain, fft };

    // `a` is correlated with planes of (box_width + a.width - 1) x (box_height + a.height - 1).
    exact_correlation(const value_plane& a, int box_width, int box_height);
    exact_correlation(const value_plane& a, int box_width, int box_height, method forced);
    ~exact_correlation();
    exact_correlation(const exact_correlation&) = delete;
    exact_correlation& operator=(const exact_correlation&) = delete;

    // C(dx, dy) at [dy * box_width + dx].
    [[nodiscard]] std::vector<std::int64_t> operator()(const value_plane& b) const;

    [[nodiscard]] method chosen() const { return method_; }

private:
    [[nodiscard]] std::vector<std::int64_t> direct(const value_plane& b) const;
    [[nodiscard]] bool by_fft(const value_plane& b, std::vector<std::int64_t>& out) const;

    struct spectrum;
    const value_plane& a_;
    int box_width_, box_height_;
    method method_;
    std::unique_ptr<spectrum> a_spectrum_;
};

// The correlation summed the slow, obvious way; for tests.
[[nodiscard]] std::vector<std::int64_t> correlate_naive(const value_plane& a, const value_plane& b, int box_width,
                                                        int box_height);

}  // namespace zorv

#include "search/correlate.h"

#include <fftw3.h>
#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <cstring>
#include <new>
#include <utility>

#include "core/cpu.h"
#include "core/large_memory.h"

namespace zorv {
namespace {

constexpr int lanes = 16;  // 16-bit values per 256-bit vector
constexpr int block = 8;   // neighbouring placements summed together, sharing each load of `a`

int round_up(int n, int m) { return (n + m - 1) / m * m; }

// A plane copied with rows padded by zeros, so that vector loads never leave it.
struct padded_plane {
    int stride;
    std::vector<std::int16_t> values;
    padded_plane(const value_plane& p, int stride_, int rows)
        : stride(stride_), values(static_cast<std::size_t>(stride_) * rows, 0)
    {
        for (int r = 0; r < p.height; ++r)
            std::copy_n(p.values.begin() + static_cast<std::ptrdiff_t>(r) * p.width, p.width,
                        values.begin() + static_cast<std::ptrdiff_t>(r) * stride);
    }
};

// How many rows the 32-bit lanes can take before they must be emptied: one
// madd adds at most 2·max² to a lane, and a row adds `chunks` of them. 0 when
// not even one row fits (rows far wider than any pattern the row limit allows).
int rows_per_flush(int chunks, int max_a, int max_b)
{
    const long long per_row = std::max(1LL, 2LL * max_a * max_b * chunks);
    return static_cast<int>(INT_MAX / per_row);
}

struct direct_job {
    const padded_plane& a;
    int a_width, a_height;
    const padded_plane& b;
    int box_width, box_height;
    int flush_rows;
    std::int64_t* out;
};

void direct_scalar(const direct_job& j)
{
    for (int dy = 0; dy < j.box_height; ++dy)
        for (int dx = 0; dx < j.box_width; ++dx) {
            std::int64_t sum = 0;
            for (int m = 0; m < j.a_height; ++m) {
                const std::int16_t* ra = j.a.values.data() + static_cast<std::ptrdiff_t>(m) * j.a.stride;
                const std::int16_t* rb = j.b.values.data() + static_cast<std::ptrdiff_t>(dy + m) * j.b.stride + dx;
                for (int i = 0; i < j.a_width; ++i) sum += ra[i] * rb[i];
            }
            j.out[static_cast<std::ptrdiff_t>(dy) * j.box_width + dx] = sum;
        }
}

__attribute__((target("avx2"))) std::int64_t lane_total(__m256i v)
{
    alignas(32) std::int32_t l[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(l), v);
    std::int64_t t = 0;
    for (const std::int32_t x : l) t += x;
    return t;
}

// Moves the 32-bit lane sums of a block into its 64-bit totals.
__attribute__((target("avx2"))) void flush(__m256i (&acc)[block], std::int64_t (&total)[block])
{
    for (int k = 0; k < block; ++k) {
        total[k] += lane_total(acc[k]);
        acc[k] = _mm256_setzero_si256();
    }
}

__attribute__((target("avx2"))) void direct_avx2(const direct_job& j)
{
    const int chunks = j.a.stride / lanes;
    for (int dy = 0; dy < j.box_height; ++dy)
        for (int dx0 = 0; dx0 < j.box_width; dx0 += block) {
            __m256i acc[block];
            std::int64_t total[block] = {};
            for (auto& a : acc) a = _mm256_setzero_si256();
            for (int m = 0, since = 0; m < j.a_height; ++m) {
                const std::int16_t* ra = j.a.values.data() + static_cast<std::ptrdiff_t>(m) * j.a.stride;
                const std::int16_t* rb = j.b.values.data() + static_cast<std::ptrdiff_t>(dy + m) * j.b.stride + dx0;
                for (int c = 0; c < chunks; ++c) {
                    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ra) + c);
                    const std::int16_t* pb = rb + c * lanes;
                    for (int k = 0; k < block; ++k)
                        acc[k] = _mm256_add_epi32(
                            acc[k],
                            _mm256_madd_epi16(va, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pb + k))));
                }
                if (++since == j.flush_rows) {
                    flush(acc, total);
                    since = 0;
                }
            }
            flush(acc, total);
            for (int k = 0; k < block && dx0 + k < j.box_width; ++k)
                j.out[static_cast<std::ptrdiff_t>(dy) * j.box_width + dx0 + k] = total[k];
        }
}

std::int64_t placement_sum_scalar(const value_plane& a, const value_plane& b, int dx, int dy, int from_column = 0)
{
    std::int64_t sum = 0;
    for (int m = 0; m < a.height; ++m) {
        const std::int16_t* ra = a.values.data() + static_cast<std::ptrdiff_t>(m) * a.width;
        const std::int16_t* rb = b.values.data() + static_cast<std::ptrdiff_t>(dy + m) * b.width + dx;
        for (int i = from_column; i < a.width; ++i) sum += ra[i] * rb[i];
    }
    return sum;
}

// Whole vectors of each row in 32-bit lanes, emptied into 64 bits after every
// row (the caller has checked that a row cannot overflow a lane); the columns
// past the last whole vector summed plainly.
__attribute__((target("avx2"))) std::int64_t placement_sum_avx2(const value_plane& a, const value_plane& b, int dx,
                                                                int dy)
{
    const int whole = a.width / lanes * lanes;
    std::int64_t sum = 0;
    for (int m = 0; m < a.height; ++m) {
        const std::int16_t* ra = a.values.data() + static_cast<std::ptrdiff_t>(m) * a.width;
        const std::int16_t* rb = b.values.data() + static_cast<std::ptrdiff_t>(dy + m) * b.width + dx;
        __m256i acc = _mm256_setzero_si256();
        for (int i = 0; i < whole; i += lanes)
            acc =
                _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ra + i)),
                                                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rb + i))));
        sum += lane_total(acc);
    }
    return sum + (whole < a.width ? placement_sum_scalar(a, b, dx, dy, whole) : 0);
}

// ---- FFT ----

// Large buffers come from large memory (core/large_memory.h), aligned to
// its pages; smaller ones from FFTW's allocator. Buffers of one size always
// come from the same one, so a plan made on one fits every other.
struct fftw_buffer {
    void* p;
    std::size_t bytes;
    explicit fftw_buffer(std::size_t size)
        : p(size >= large_block ? allocate_large(size) : fftw_malloc(size)), bytes(size)
    {
        if (!p) throw std::bad_alloc();
    }
    fftw_buffer(fftw_buffer&& other) noexcept : p(std::exchange(other.p, nullptr)), bytes(other.bytes) {}
    ~fftw_buffer()
    {
        if (bytes >= large_block)
            release_large(p, bytes);
        else
            fftw_free(p);
    }
    fftw_buffer(const fftw_buffer&) = delete;
    fftw_buffer& operator=(const fftw_buffer&) = delete;
    fftw_buffer& operator=(fftw_buffer&&) = delete;
    double* real() const { return static_cast<double*>(p); }
    fftw_complex* complex() const { return static_cast<fftw_complex*>(p); }
};

struct fftw_plan_holder {
    fftw_plan plan;
    explicit fftw_plan_holder(fftw_plan p) : plan(p)
    {
        if (!plan) throw std::bad_alloc();
    }
    ~fftw_plan_holder() { fftw_destroy_plan(plan); }
    fftw_plan_holder(const fftw_plan_holder&) = delete;
    fftw_plan_holder& operator=(const fftw_plan_holder&) = delete;
};

// The buffers of one correlation. Each thread keeps its pair from one
// correlation to the next: at these sizes the pages of fresh buffers cost more
// than the transform. Pairs larger than `kept_buffer_bytes` are not kept.
class transform_buffers {
public:
    transform_buffers(std::size_t real_bytes, std::size_t complex_bytes)
    {
        thread_local kept_pair kept;
        kept_pair& pair = real_bytes + complex_bytes <= kept_buffer_bytes ? kept : own_;
        if (pair.real_bytes < real_bytes || pair.complex_bytes < complex_bytes) {
            pair = {};
            pair.real = std::make_unique<fftw_buffer>(real_bytes);
            pair.hat = std::make_unique<fftw_buffer>(complex_bytes);
            pair.real_bytes = real_bytes, pair.complex_bytes = complex_bytes;
        }
        real_ = pair.real->real();
        hat_ = pair.hat->complex();
    }
    [[nodiscard]] double* real() const { return real_; }
    [[nodiscard]] fftw_complex* hat() const { return hat_; }

private:
    static constexpr std::size_t kept_buffer_bytes = std::size_t{64} << 20;
    struct kept_pair {
        std::size_t real_bytes = 0, complex_bytes = 0;
        std::unique_ptr<fftw_buffer> real, hat;
    };
    kept_pair own_;
    double* real_;
    fftw_complex* hat_;
};

// The least 2^a·3^b·5^c·7^d not below n: sizes FFTW transforms quickly.
int smooth_size(int n)
{
    for (int m = std::max(n, 1);; ++m) {
        int r = m;
        for (const int f : {2, 3, 5, 7})
            while (r % f == 0) r /= f;
        if (r == 1) return m;
    }
}

// Exact: each square is below 2^20 and a plane holds fewer than 2^40 values.
double norm2(const value_plane& p)
{
    std::int64_t s = 0;
    for (const std::int16_t v : p.values) s += std::int32_t{v} * v;
    return std::sqrt(double(s));
}

// The transform's size for a box and a plane: room for every placement.
struct transform_size {
    int rows, cols;
    transform_size(int a_width, int a_height, int box_width, int box_height)
        : rows(smooth_size(box_height + a_height - 1)), cols(smooth_size(box_width + a_width - 1))
    {}
};

}  // namespace

std::int64_t placement_sum(const value_plane& a, const value_plane& b, int dx, int dy)
{
    const int chunks = (a.width + lanes - 1) / lanes;
    if (cpu_has_avx2() && rows_per_flush(chunks, a.max_value, b.max_value) > 0) return placement_sum_avx2(a, b, dx, dy);
    return placement_sum_scalar(a, b, dx, dy);
}

// Bytes: a's half spectrum (8 per point of the transform) and, for each of
// the channels searched at once, a real buffer and a half spectrum (8 + 8 per
// point) and the search's tables over the searched region: its values (2),
// their summed-area table (8), and per placement the correlation and the
// window sums (8 each).
bool fft_fits_budget(int a_width, int a_height, int box_width, int box_height)
{
    const transform_size t(a_width, a_height, box_width, box_height);
    const double region = (double(box_width) + a_width) * (double(box_height) + a_height);
    const double per_channel = 16.0 * t.rows * t.cols + 10.0 * region + 16.0 * box_width * box_height;
    const double bytes = 8.0 * t.rows * t.cols + channels_searched_at_once * per_channel;
    return bytes <= double(fft_memory_budget);
}

int fft_band_height(int a_width, int a_height, int box_width, int box_height)
{
    if (fft_fits_budget(a_width, a_height, box_width, box_height)) return box_height;
    // Halving until a band fits, then growing it back to the tallest that does.
    int low = 0, high = box_height;
    while (high - low > 1) {
        const int mid = low + (high - low) / 2;
        (fft_fits_budget(a_width, a_height, box_width, mid) ? low : high) = mid;
    }
    return low;
}

// The spectrum of `a`, zero-padded to the transform size, and the plans that
// correlate one `b` at a time. Each correlation transforms in buffers of its
// own, so searches of several channels may share one spectrum at once.
struct window_correlation::spectrum {
    int rows, cols, half_cols;
    double norm_a;
    fftw_buffer a_hat;
    fftw_plan_holder forward, backward;

    spectrum(const value_plane& a, int box_width, int box_height)
        : spectrum(a, transform_size(a.width, a.height, box_width, box_height))
    {}
    spectrum(const value_plane& a, transform_size size)
        : rows(size.rows),
          cols(size.cols),
          half_cols(cols / 2 + 1),
          norm_a(norm2(a)),
          a_hat(complex_bytes()),
          forward(plan_forward()),
          backward(plan_backward())
    {
        const fftw_buffer real = loaded(a);
        fftw_execute_dft_r2c(forward.plan, real.real(), a_hat.complex());
    }

    [[nodiscard]] std::size_t real_bytes() const { return sizeof(double) * rows * cols; }
    [[nodiscard]] std::size_t complex_bytes() const { return sizeof(fftw_complex) * rows * half_cols; }

    // Plans made on buffers of the transform's sizes; FFTW_ESTIMATE leaves
    // them untouched, and every later buffer from fftw_malloc is aligned alike.
    [[nodiscard]] fftw_plan plan_forward() const
    {
        const fftw_buffer real(real_bytes()), hat(complex_bytes());
        return fftw_plan_dft_r2c_2d(rows, cols, real.real(), hat.complex(), FFTW_ESTIMATE);
    }
    [[nodiscard]] fftw_plan plan_backward() const
    {
        const fftw_buffer real(real_bytes()), hat(complex_bytes());
        return fftw_plan_dft_c2r_2d(rows, cols, hat.complex(), real.real(), FFTW_ESTIMATE);
    }

    // Zero-pads a plane to the transform's size in `real`.
    void load(const value_plane& p, double* real) const
    {
        for (int r = 0; r < p.height; ++r) {
            double* row = real + std::size_t(r) * cols;
            std::copy_n(p.values.begin() + std::ptrdiff_t(r) * p.width, p.width, row);
            std::fill(row + p.width, row + cols, 0.0);
        }
        std::fill(real + std::size_t(p.height) * cols, real + std::size_t(rows) * cols, 0.0);
    }
    [[nodiscard]] fftw_buffer loaded(const value_plane& p) const
    {
        fftw_buffer real(real_bytes());
        load(p, real.real());
        return real;
    }

    // Rounding is exact when every output is known to lie within a quarter of
    // its integer. Each output of a convolution computed with three transforms
    // in double precision is off by at most ‖a‖₂‖b‖₂·c·u·log₂N (u = 2^-53; the
    // forward and inverse transforms each contribute O(u log N) relative to
    // the 2-norms, Higham, Accuracy and Stability of Numerical Algorithms,
    // §24.1). c = 20 is far above the constants FFTW attains in practice, but
    // it is not proven for the transforms FFTW runs: the search confirms.
    [[nodiscard]] bool error_bound_allows(const value_plane& b, double c) const
    {
        const double n = double(rows) * cols;
        const double bound = norm_a * norm2(b) * c * std::log2(n) * std::ldexp(1.0, -53);
        return bound < 0.25;
    }

    // The integer nearest to v; false when v strays more than a quarter from it.
    static bool take(double v, std::int64_t& to)
    {
        const double nearest = std::nearbyint(v);
        if (!(std::fabs(v - nearest) <= 0.25)) return false;  // NaN too
        to = static_cast<std::int64_t>(nearest);
        return true;
    }

    // False, leaving `out` unspecified, if any result strays from its integer.
    bool correlate(const value_plane& b, int box_width, int box_height, const fft_trial& trial,
                   std::vector<std::int64_t>& out) const
    {
        const transform_buffers buffers(real_bytes(), complex_bytes());
        double* const real = buffers.real();
        load(b, real);
        fftw_execute_dft_r2c(forward.plan, real, buffers.hat());
        // Correlation is the product with the conjugate of a's spectrum.
        double* h = buffers.hat()[0];
        const double* ah = a_hat.complex()[0];
        for (std::size_t k = 0, n = 2 * std::size_t(rows) * half_cols; k < n; k += 2) {
            const double re = h[k] * ah[k] + h[k + 1] * ah[k + 1];
            const double im = h[k + 1] * ah[k] - h[k] * ah[k + 1];
            h[k] = re, h[k + 1] = im;
        }
        fftw_execute_dft_c2r(backward.plan, buffers.hat(), real);
        const double scale = 1.0 / (double(rows) * cols);
        out.resize(std::size_t(box_width) * box_height);
        bool near_integers = true;
        for (int dy = 0; dy < box_height; ++dy) {
            const double* from = real + std::size_t(dy) * cols;
            std::int64_t* to = out.data() + std::size_t(dy) * box_width;
            if (trial.distort)
                for (int dx = 0; dx < box_width; ++dx)
                    near_integers &= take(trial.distort(dx, dy, from[dx] * scale), to[dx]);
            else
                for (int dx = 0; dx < box_width; ++dx) near_integers &= take(from[dx] * scale, to[dx]);
        }
        return near_integers;
    }
};

namespace {

// Rough costs: the direct sum's 16-lane madd steps against three times the
// transform's n·log₂n. Measured on a 2048 x 1536 picture with a 407 x 307
// pattern, a madd step costs about three times one unit of n·log₂n, so the
// factor leans toward the direct sum where the two are close (radius 8 is
// summed directly, 32 and beyond by FFT).
window_correlation::method cheaper_method(const value_plane& a, int box_width, int box_height)
{
    const bool simd = cpu_has_avx2();
    // Without SIMD every step is about sixteen times the work.
    const double direct =
        double(box_width) * box_height * a.height * (round_up(a.width, lanes) / lanes) * (simd ? 1 : lanes);
    const auto direct_method = simd ? window_correlation::method::direct : window_correlation::method::plain;
    const int band = fft_band_height(a.width, a.height, box_width, box_height);
    if (band == 0) return direct_method;
    const transform_size t(a.width, a.height, box_width, band);
    const double n = double(t.rows) * t.cols, bands = std::ceil(double(box_height) / band);
    const double fft = 3.0 * bands * n * std::log2(std::max(n, 2.0));
    return fft < direct ? window_correlation::method::fft : direct_method;
}

}  // namespace

window_correlation::window_correlation(const value_plane& a, int box_width, int box_height)
    : window_correlation(a, box_width, box_height, cheaper_method(a, box_width, box_height))
{}

window_correlation::window_correlation(const value_plane& a, int box_width, int box_height, method forced,
                                       fft_trial trial)
    : a_(a),
      box_width_(box_width),
      box_height_(box_height),
      band_height_(box_height),
      method_(forced),
      trial_(std::move(trial))
{
    if (method_ != method::fft) return;
    const int band =
        trial_.band_height > 0 ? trial_.band_height : fft_band_height(a.width, a.height, box_width, box_height);
    band_height_ = std::max(1, std::min(box_height, band));
    a_spectrum_ = std::make_unique<spectrum>(a, box_width, band_height_);
}

window_correlation::~window_correlation() = default;

correlation_sums window_correlation::operator()(const value_plane& b) const
{
    correlation_sums out;
    if (box_width_ <= 0 || box_height_ <= 0) return out;
    if (method_ == method::fft && by_fft(b, out.values)) {
        out.rounded = true;
        return out;
    }
    out.values = direct(b);
    return out;
}

// Either check failing sends the whole plane to the direct sum. In bands, each
// band reads the rows of `b` its placements reach; the last band is moved up to
// end with the box (its first rows repeat the band before), so that every band
// uses the one transform. The error bound taken for the whole of `b` holds for
// any part of it.
bool window_correlation::by_fft(const value_plane& b, std::vector<std::int64_t>& out) const
{
    if (!a_spectrum_->error_bound_allows(b, trial_.bound_constant)) return false;
    if (band_height_ >= box_height_) return a_spectrum_->correlate(b, box_width_, box_height_, trial_, out);
    out.assign(std::size_t(box_width_) * box_height_, 0);
    const int rows_read = band_height_ + a_.height - 1;
    std::vector<std::int64_t> band;
    for (int y0 = 0; y0 < box_height_; y0 += band_height_) {
        const int start = std::min(y0, box_height_ - band_height_);
        value_plane part{b.width, rows_read,
                         std::vector<std::int16_t>(b.values.begin() + std::ptrdiff_t(start) * b.width,
                                                   b.values.begin() + std::ptrdiff_t(start + rows_read) * b.width),
                         b.max_value};
        fft_trial shifted = trial_;
        if (trial_.distort)
            shifted.distort = [&, start](int dx, int dy, double v) { return trial_.distort(dx, dy + start, v); };
        if (!a_spectrum_->correlate(part, box_width_, band_height_, shifted, band)) return false;
        const int first = y0 - start;
        std::copy(band.begin() + std::ptrdiff_t(first) * box_width_, band.end(),
                  out.begin() + std::ptrdiff_t(y0) * box_width_);
    }
    return true;
}

std::vector<std::int64_t> window_correlation::direct(const value_plane& b) const
{
    std::vector<std::int64_t> out(std::size_t(box_width_) * box_height_, 0);
    if (a_.width <= 0 || a_.height <= 0) return out;
    const padded_plane pa(a_, round_up(a_.width, lanes), a_.height);
    // Placements are summed `block` at a time, each reading a whole padded row of `a`.
    const padded_plane pb(b, round_up(box_width_, block) + pa.stride + lanes, b.height);
    const direct_job job{pa,
                         a_.width,
                         a_.height,
                         pb,
                         box_width_,
                         box_height_,
                         rows_per_flush(pa.stride / lanes, a_.max_value, b.max_value),
                         out.data()};
    if (method_ != method::plain && job.flush_rows > 0 && cpu_has_avx2())
        direct_avx2(job);
    else
        direct_scalar(job);
    return out;
}

std::vector<std::int64_t> correlate_naive(const value_plane& a, const value_plane& b, int box_width, int box_height)
{
    std::vector<std::int64_t> out(std::size_t(std::max(box_width, 0)) * std::max(box_height, 0), 0);
    for (int dy = 0; dy < box_height; ++dy)
        for (int dx = 0; dx < box_width; ++dx) {
            std::int64_t s = 0;
            for (int m = 0; m < a.height; ++m)
                for (int i = 0; i < a.width; ++i)
                    s += std::int64_t{a.values[std::size_t(m) * a.width + i]} *
                         b.values[std::size_t(dy + m) * b.width + dx + i];
            out[std::size_t(dy) * box_width + dx] = s;
        }
    return out;
}

}  // namespace zorv

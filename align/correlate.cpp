#include "align/correlate.h"

#include <fftw3.h>
#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <cstring>
#include <new>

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
                            acc[k], _mm256_madd_epi16(va, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pb + k))));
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

// ---- FFT ----

struct fftw_buffer {
    void* p;
    explicit fftw_buffer(std::size_t bytes) : p(fftw_malloc(bytes))
    {
        if (!p) throw std::bad_alloc();
    }
    ~fftw_buffer() { fftw_free(p); }
    fftw_buffer(const fftw_buffer&) = delete;
    fftw_buffer& operator=(const fftw_buffer&) = delete;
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

double norm2(const value_plane& p)
{
    double s = 0;
    for (const std::int16_t v : p.values) s += double(v) * v;
    return std::sqrt(s);
}

// Planes beyond this many transform points are correlated directly; it keeps
// the FFT's buffers within a few hundred megabytes.
constexpr long long fft_point_limit = 1LL << 25;

}  // namespace

// The spectrum of `a`, zero-padded to the transform size, with the buffers
// and plans that correlate one `b` at a time.
struct exact_correlation::spectrum {
    int rows, cols, half_cols;
    double norm_a;
    fftw_buffer a_hat, real, hat;
    fftw_plan_holder forward, backward;

    spectrum(const value_plane& a, int box_width, int box_height)
        : rows(smooth_size(box_height + a.height - 1)),
          cols(smooth_size(box_width + a.width - 1)),
          half_cols(cols / 2 + 1),
          norm_a(norm2(a)),
          a_hat(sizeof(fftw_complex) * rows * half_cols),
          real(sizeof(double) * rows * cols),
          hat(sizeof(fftw_complex) * rows * half_cols),
          forward(fftw_plan_dft_r2c_2d(rows, cols, real.real(), hat.complex(), FFTW_ESTIMATE)),
          backward(fftw_plan_dft_c2r_2d(rows, cols, hat.complex(), real.real(), FFTW_ESTIMATE))
    {
        load(a);
        fftw_execute(forward.plan);
        std::memcpy(a_hat.p, hat.p, sizeof(fftw_complex) * rows * half_cols);
    }

    void load(const value_plane& p) const
    {
        std::fill_n(real.real(), std::size_t(rows) * cols, 0.0);
        for (int r = 0; r < p.height; ++r)
            for (int c = 0; c < p.width; ++c)
                real.real()[std::size_t(r) * cols + c] = p.values[std::size_t(r) * p.width + c];
    }

    // Rounding is exact when every output is known to lie within a quarter of
    // its integer. Each output of a convolution computed with three transforms
    // in double precision is off by at most ‖a‖₂‖b‖₂·c·u·log₂N (u = 2^-53; the
    // forward and inverse transforms each contribute O(u log N) relative to
    // the 2-norms, Higham, Accuracy and Stability of Numerical Algorithms,
    // §24.1); c = 20 is far above the constants FFTW attains.
    [[nodiscard]] bool error_bound_allows(const value_plane& b) const
    {
        const double n = double(rows) * cols;
        const double bound = norm_a * norm2(b) * 20.0 * std::log2(n) * std::ldexp(1.0, -53);
        return bound < 0.25;
    }

    // False, leaving `out` unspecified, if any result strays from its integer.
    bool correlate(const value_plane& b, int box_width, int box_height, std::vector<std::int64_t>& out) const
    {
        load(b);
        fftw_execute(forward.plan);
        // Correlation is the product with the conjugate of a's spectrum.
        auto* h = reinterpret_cast<std::complex<double>*>(hat.complex());
        const auto* ah = reinterpret_cast<const std::complex<double>*>(a_hat.complex());
        for (std::size_t k = 0, n = std::size_t(rows) * half_cols; k < n; ++k) h[k] *= std::conj(ah[k]);
        fftw_execute(backward.plan);
        const double scale = 1.0 / (double(rows) * cols);
        out.resize(std::size_t(box_width) * box_height);
        for (int dy = 0; dy < box_height; ++dy)
            for (int dx = 0; dx < box_width; ++dx) {
                const double v = real.real()[std::size_t(dy) * cols + dx] * scale;
                const double nearest = std::nearbyint(v);
                if (std::fabs(v - nearest) > 0.25) return false;
                out[std::size_t(dy) * box_width + dx] = static_cast<std::int64_t>(nearest);
            }
        return true;
    }
};

namespace {

// Rough costs: the direct sum's 16-lane madd steps against three times the
// transform's n·log₂n. Measured on a 2048 x 1536 picture with a 407 x 307
// pattern, a madd step costs about three times one unit of n·log₂n, so the
// factor leans toward the direct sum where the two are close (radius 8 is
// summed directly, 32 and beyond by FFT).
exact_correlation::method cheaper_method(const value_plane& a, int box_width, int box_height)
{
    const bool simd = __builtin_cpu_supports("avx2");
    // Without SIMD every step is about sixteen times the work.
    const double direct =
        double(box_width) * box_height * a.height * (round_up(a.width, lanes) / lanes) * (simd ? 1 : lanes);
    const double rows = smooth_size(box_height + a.height - 1), cols = smooth_size(box_width + a.width - 1);
    const double n = rows * cols;
    const double fft = 3.0 * n * std::log2(std::max(n, 2.0));
    const auto direct_method = simd ? exact_correlation::method::direct : exact_correlation::method::plain;
    if (n > double(fft_point_limit)) return direct_method;
    return fft < direct ? exact_correlation::method::fft : direct_method;
}

}  // namespace

exact_correlation::exact_correlation(const value_plane& a, int box_width, int box_height)
    : exact_correlation(a, box_width, box_height, cheaper_method(a, box_width, box_height))
{
}

exact_correlation::exact_correlation(const value_plane& a, int box_width, int box_height, method forced)
    : a_(a), box_width_(box_width), box_height_(box_height), method_(forced)
{
    if (method_ == method::fft) a_spectrum_ = std::make_unique<spectrum>(a, box_width, box_height);
}

exact_correlation::~exact_correlation() = default;

std::vector<std::int64_t> exact_correlation::operator()(const value_plane& b) const
{
    std::vector<std::int64_t> out;
    if (box_width_ <= 0 || box_height_ <= 0) return out;
    if (method_ == method::fft && by_fft(b, out)) return out;
    return direct(b);
}

bool exact_correlation::by_fft(const value_plane& b, std::vector<std::int64_t>& out) const
{
    return a_spectrum_->error_bound_allows(b) && a_spectrum_->correlate(b, box_width_, box_height_, out);
}

std::vector<std::int64_t> exact_correlation::direct(const value_plane& b) const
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
    if (method_ != method::plain && job.flush_rows > 0 && __builtin_cpu_supports("avx2"))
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

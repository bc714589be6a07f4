#pragma once
// The fast pattern search on planes of values, for pictures of any width: the
// rules of search/score.h, with exact sums from a correlation (direct SIMD or
// FFT, whichever is cheaper) and a summed-area table, the scores formed in
// double exactly as the rules form them, in walk order. The window's search
// and the command line's both run through it.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "search/correlate.h"
#include "search/score.h"
#include "search/walk.h"
#include "core/geometry.h"

namespace zorv {

// For tests and benchmarks: the correlation forced to one method, and the
// FFT's trial settings.
struct search_tuning {
    std::optional<window_correlation::method> method;
    fft_trial fft;
};

// How far an offset found may be trusted.
struct search_confidence {
    // Pearson's coefficient of the pattern and the best window over the pixels
    // the score uses, from exact sums; none when either is flat.
    std::optional<double> correlation;
    // (best score - rival) / |best score|, the rival being the best score of
    // the offsets at least rival_distance from the best (the larger of the two
    // coordinate differences); 0 when the best score is 0, none when no offset
    // lies that far. Scores are often below 0: their divisor is less than the
    // number of pixels summed, which weighs against bright windows.
    std::optional<double> margin;
    // Some of the 8 offsets around the best was not scored because the search
    // area (the radius or the picture's edge) ended there: the true offset may
    // lie beyond what was searched.
    bool on_border = false;
    // The top-left corner (searched picture's pixels) of the window where
    // Pearson's coefficient peaks: uphill from the best window among the
    // scored neighbours until none correlates better; the best window itself
    // when it is that peak. The score (a covariance) can peak beside the best
    // correlation where the picture is smooth and its contrast varies, most
    // of all in upscaled or unsharp scans.
    point peak_window;
    std::optional<double> correlation_at_peak;
};
inline constexpr int rival_distance = 3;

struct judged_result {
    search_result best;
    search_confidence confidence;
};

class plane_search {
public:
    // `pattern` holds the pattern's values, g.pattern in size and at least
    // min_pattern_size each way; its last row and column are never scored.
    plane_search(const search_geometry& g, const value_plane& pattern, const search_tuning& tuning = {});
    ~plane_search();
    plane_search(const plane_search&) = delete;
    plane_search& operator=(const plane_search&) = delete;

    // The part of the searched picture whose values the search reads: every
    // scored window lies inside it. Empty when no offset is scored.
    [[nodiscard]] rect region() const;

    // `values`: the searched channel's values over region(). Const and free
    // of shared buffers: channels may be searched on several threads at once.
    [[nodiscard]] search_result find(const value_plane& values) const;
    [[nodiscard]] judged_result find_judged(const value_plane& values) const;

private:
    struct prepared;
    struct channel_sums;
    [[nodiscard]] channel_sums sums_of(const value_plane& values) const;
    [[nodiscard]] search_result best_of(const channel_sums& s) const;
    template <class Keep>
    [[nodiscard]] std::optional<double> top_exact_score(const channel_sums& s, Keep keep) const;
    [[nodiscard]] search_confidence confidence_of(const channel_sums& s, const search_result& best) const;
    [[nodiscard]] std::optional<double> correlation_at(const channel_sums& s, std::int64_t dx, std::int64_t dy) const;
    [[nodiscard]] point correlation_peak_from(const channel_sums& s, const std::vector<bool>& scored, std::int64_t bx,
                                              std::int64_t by, std::optional<double>& here) const;
    std::unique_ptr<prepared> p_;
};

}  // namespace zorv

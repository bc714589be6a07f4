#pragma once
// The rules of the pattern search, shared by every way of computing it.
//
// Coordinates are the searched picture's pixels, (0, 0) its top-left corner.
// A usable window with its top-left corner at (L, T) is scored over the
// pattern's pixels (i, m) for i < pw - 1 and m < ph - 1 (its last row and
// column never take part), with a the pattern's value and b the picture's
// value at (L + i, T + m):
//     score = Σab - Σa·Σb / n,   n = (ph - 2)(pw - 2).
// The highest score wins; of equal scores the first in walk order
// (search/walk.h).

#include "core/checked.h"
#include "core/errors.h"
#include "core/geometry.h"

namespace zorv {

struct search_result {
    bool found = false;  // false: the start was not scored and nothing scored above 0
    int x = 0, y = 0;    // the best window's top-left corner in the searched picture
    friend bool operator==(const search_result&, const search_result&) = default;
};

// The smallest pattern whose score is defined: its divisor (w - 2)(h - 2) is not 0.
inline constexpr int min_pattern_size = 3;

// n = (ph - 2)(pw - 2): the divisor of every score of a pattern of `pattern` pixels.
[[nodiscard]] inline int score_divisor(size pattern) { return checked_mul(pattern.height - 2, pattern.width - 2); }

// Σab - Σa·Σb / n, failing as the floating-point unit does when n is 0.
[[nodiscard]] inline double score_of(double sum_a, double sum_b, double sum_ab, int n)
{
    if (n == 0) fail(sum_a * sum_b == 0 ? invalid_floating_operation : division_by_zero);
    return sum_ab - (sum_a * sum_b) / n;
}

// Keeps the best score; of equal scores, the first offered. The start is
// offered first and taken whatever it scores.
struct best_so_far {
    search_result result;
    double score = 0;
    void offer_start(double s, int x, int y)
    {
        score = s;
        result = {true, x, y};
    }
    void offer(double s, int x, int y)
    {
        if (s > score) offer_start(s, x, y);
    }
};

}  // namespace zorv

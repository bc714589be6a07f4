#pragma once
// The score of a window and the choice of the best one, shared by every search
// (align/search.h states the rules).

#include "align/plane_search.h"
#include "platform/errors.h"

namespace zorv {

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

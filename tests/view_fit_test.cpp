#include "workspace/view_fit.h"

#include <gtest/gtest.h>

namespace zorv {
namespace {

struct fit_case {
    extent picture, client, drawn;
};

class view_fit : public testing::TestWithParam<fit_case> {};

TEST_P(view_fit, drawn_size)
{
    const fit_case& c = GetParam();
    EXPECT_EQ(drawn_size(c.picture, c.client), c.drawn);
}

INSTANTIATE_TEST_SUITE_P(
    table, view_fit,
    testing::Values(fit_case{{531, 375}, {531, 375}, {531, 375}},     // fits exactly
                    fit_case{{10, 400}, {531, 375}, {9, 375}},        // portrait, too high
                    fit_case{{2000, 1500}, {531, 375}, {500, 375}},   // landscape limited by height
                    fit_case{{2000, 1000}, {531, 375}, {531, 265}},   // landscape limited by width
                    fit_case{{600, 600}, {531, 375}, {375, 375}},     // square counts as portrait
                    fit_case{{300, 700}, {100, 375}, {100, 233}},     // portrait limited by width
                    fit_case{{0, 900}, {531, 375}, {0, 0}},           // nothing to draw
                    fit_case{{40, 30}, {-2, -2}, {0, 0}}));           // a view with no room

}  // namespace
}  // namespace zorv

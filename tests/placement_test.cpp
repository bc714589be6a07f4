/*
 * Checks which monitor is chosen for the window and where the window ends up. Each table row goes
 * through choose_placement, which gives a monitor and a default place; the local place function
 * then fills in the stored coordinates and calls move_onto_monitor, so the two steps are checked
 * together. A separate test gives monitor_holding windows that straddle, miss or tie between two
 * monitors.
 */
#include "app/placement.h"

#include <gtest/gtest.h>

#include <limits>

namespace zorv {
namespace {

const monitor full_hd{{0, 0, 1920, 1080}, true};
const monitor right_of_it{{1920, 0, 3200, 1024}, false};

struct placement_case {
    const char* name;
    std::vector<monitor> monitors;
    std::int32_t stored_index;
    // Each axis falls back to the default by itself: with no left and a top of -20, the window
    // starts from 693, -20 and ends at 693, 0.
    std::optional<std::int32_t> stored_left, stored_top;
    size window;
    std::optional<std::size_t> chosen;
    // Centred from the sizes alone, without the monitor's own left and top: on right_of_it (1280 -
    // 533) / 2 gives 373, which the move then brings to 1920. Halves are cut toward zero, so (799
    // - 1000) / 2 is -100.
    point default_place;
    point final_place;
};

// The window is placed as the settings step places it: the stored left and
// top, else the defaults, then moved onto the chosen monitor.
point place(const placement_case& c, const placement& p)
{
    const point stored{c.stored_left.value_or(p.default_place.x), c.stored_top.value_or(p.default_place.y)};
    // Without a chosen monitor there are no bounds to move onto, so even a left of -5000 stays.
    if (!p.monitor) return stored;
    return move_onto_monitor(stored, c.window, c.monitors[*p.monitor].bounds);
}

constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();

// clang-format off
const placement_case placement_cases[] = {
    {"first_run_centres_on_the_primary", {full_hd}, -1, {}, {}, {533, 463}, 0, {693, 308}, {693, 308}},
    {"stored_place_kept_when_on_the_monitor", {full_hd}, 0, 100, 50, {533, 463}, 0, {693, 308}, {100, 50}},
    {"second_monitor_default_counts_from_the_desktop_origin",
     {full_hd, right_of_it}, 1, {}, {}, {533, 463}, 1, {373, 280}, {1920, 280}},
    {"left_far_off_lands_on_the_monitors_left_edge",
     {full_hd, right_of_it}, 1, -5000, 100, {533, 463}, 1, {373, 280}, {1920, 100}},
    {"unknown_index_uses_the_primary_and_keeps_stored_place_moved_onto_it",
     {full_hd, right_of_it}, 5, 3000, 900, {533, 463}, 0, {693, 308}, {1387, 617}},
    {"negative_index_uses_the_primary", {full_hd, right_of_it}, -3, {}, -20, {533, 463}, 0, {693, 308}, {693, 0}},
    {"primary_need_not_come_first",
     {{{-1280, 0, 0, 1024}, false}, full_hd}, -1, {}, {}, {533, 463}, 1, {693, 308}, {693, 308}},
    {"no_primary_centres_by_the_screen_and_moves_nothing",
     {{{0, 0, 1280, 1024}, false}}, -1, -5000, {}, {533, 463}, std::nullopt, {245, 152}, {-5000, 152}},
    {"wider_than_the_monitor_from_the_left_ends_on_its_left_edge",
     {{{0, 0, 799, 600}, true}}, 0, -50, {}, {1000, 700}, 0, {-100, -50}, {0, 0}},
    {"wider_than_the_monitor_otherwise_ends_on_its_right_edge",
     {{{0, 0, 799, 600}, true}}, 0, 100, 10, {1000, 700}, 0, {-100, -50}, {-201, -100}},
    {"extreme_stored_values_do_not_overflow",
     {full_hd}, 0, int_max, int_min, {533, 463}, 0, {693, 308}, {1387, 0}},
};
// clang-format on

class placement_table : public testing::TestWithParam<placement_case> {};

TEST_P(placement_table, chooses_the_monitor_and_places_the_window_on_it)
{
    const placement_case& c = GetParam();
    // The screen size 1024x768 shows in the result when no monitor is chosen: (1024 - 533) / 2 =
    // 245 and (768 - 463) / 2 = 152.
    const placement p = choose_placement(c.monitors, c.stored_index, 1024, 768, c.window.width, c.window.height);
    EXPECT_EQ(p.monitor, c.chosen);
    EXPECT_EQ(p.default_place, c.default_place);
    EXPECT_EQ(place(c, p), c.final_place);
}

// GoogleTest needs these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(cases, placement_table, testing::ValuesIn(placement_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(monitor_holding, largest_share_then_nearest)
{
    const std::vector<monitor> two{full_hd, right_of_it};
    // At 1800 the window has 120 columns on the left monitor and 413 on the right. From int_min
    // with a size of int_max it ends at -1, touching neither monitor, so the nearer one wins.
    // Adding 533 to int_max would overflow 32 bits.
    const std::tuple<point, size, std::optional<std::size_t>> cases[] = {
        {{100, 100}, {533, 463}, 0},         {{1800, 100}, {533, 463}, 1},  // more of it on the right monitor
        {{1920 - 200, 0}, {400, 100}, 0},                                   // equal shares: the first
        {{5000, 100}, {533, 463}, 1},                                       // beyond the right monitor
        {{-900, 2000}, {533, 463}, 0},                                      // below and left of both
        {{int_max, int_max}, {533, 463}, 1}, {{int_min, int_min}, {int_max, int_max}, 0},
    };
    for (const auto& [place, window, expected] : cases) {
        SCOPED_TRACE(testing::Message() << place.x << ", " << place.y);
        EXPECT_EQ(monitor_holding(place, window, two), expected);
    }
    EXPECT_EQ(monitor_holding({0, 0}, {10, 10}, {}), std::nullopt);
}

}  // namespace
}  // namespace zorv

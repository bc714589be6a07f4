/*
 * Checks the order and the end of the search's walk over offsets, and that its two forms agree.
 * walk_naively records each offset walk_every_offset hands out, while scored_by_runs spreads the
 * runs of walk_scored_runs back into single offsets. The tests compare the two lists as sequences,
 * so a right set in a wrong order fails too.
 */
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "search/walk.h"

namespace zorv {
namespace {

using offset = std::pair<std::int64_t, std::int64_t>;

struct walk_record {
    std::vector<offset> visited, scored;
    offset last{};
};

// The last offset is kept whatever its judgement, since the walk can end on one that is not
// scored.
walk_record walk_naively(const search_geometry& g)
{
    walk_record w;
    walk_every_offset(g, [&](std::int64_t dx, std::int64_t dy, judgement j) {
        w.visited.emplace_back(dx, dy);
        if (j == judgement::scored) w.scored.emplace_back(dx, dy);
        w.last = {dx, dy};
    });
    return w;
}

std::vector<offset> scored_by_runs(const search_geometry& g)
{
    std::vector<offset> scored;
    walk_scored_runs(g, [&](const offset_run& run) {
        for (std::int64_t k = 0; k < run.count; ++k)
            scored.emplace_back(run.dx + run.step_x * k, run.dy + run.step_y * k);
    });
    return scored;
}

// A 1000 x 800 picture, a 20 x 10 pattern, radius 8: usable windows at
// 0 <= L <= 978 and 0 <= T <= 788.
search_geometry at(int sx, int sy) { return {1000, 800, 20, 10, 8, sx, sy}; }

TEST(walk, visits_the_rings_in_their_order)
{
    // Rings 0, 1 and 2 hold 1 + 8 + 16 offsets. Each starts at the middle of its left side and
    // goes up, right, down and back left.
    const std::vector<offset> first_25 = {{0, 0},  {-1, 0}, {-1, -1}, {0, -1},  {1, -1},  {1, 0},   {1, 1},
                                          {0, 1},  {-1, 1}, {-2, 0},  {-2, -1}, {-2, -2}, {-1, -2}, {0, -2},
                                          {1, -2}, {2, -2}, {2, -1},  {2, 0},   {2, 1},   {2, 2},   {1, 2},
                                          {0, 2},  {-1, 2}, {-2, 2},  {-2, 1}};
    const walk_record w = walk_naively(at(500, 400));
    EXPECT_EQ(std::vector<offset>(w.visited.begin(), w.visited.begin() + 25), first_25);
    EXPECT_EQ(std::vector<offset>(w.visited.begin() + 25, w.visited.begin() + 30),
              (std::vector<offset>{{-3, 0}, {-3, -1}, {-3, -2}, {-3, -3}, {-2, -3}}));
}

TEST(walk, ends_where_the_rules_say)
{
    struct walk_case {
        const char* name;
        search_geometry g;
        std::size_t visited, scored;
        offset last;
    };
    // Far from the edges, rings 0 to 7 give 15 x 15 = 225 offsets and ring 8 adds 41 up to its
    // corner (8, 8), 266 in all. Of those 41 the 24 left of dx = 8 are scored, hence 249.
    const walk_case cases[] = {
        {"far from the edges", at(500, 400), 266, 249, {8, 8}},
        {"top-left corner", at(0, 0), 3, 1, {-1, -1}},
        {"three from the corner", at(3, 3), 49 + 5, 49, {-4, -4}},
        {"top row", at(500, 0), 250, 121, {8, -8}},
        {"left column", at(0, 400), 266, 128, {8, 8}},
        {"last usable corner", at(978, 788), 7, 4, {1, 1}},
        {"first column out at the right", at(979, 400), 266, 8 * 15 + 1, {8, 8}},
        {"radius 40", {1000, 800, 20, 10, 40, 500, 400}, 4 * 1600 + 40 + 2, 79 * 79 + 120, {40, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const walk_record w = walk_naively(c.g);
        EXPECT_EQ(w.visited.size(), c.visited);
        EXPECT_EQ(w.scored.size(), c.scored);
        EXPECT_EQ(w.last, c.last);
        EXPECT_EQ(scored_by_runs(c.g), w.scored);
    }
}

TEST(walk, runs_score_exactly_the_offsets_of_the_naive_walk)
{
    std::mt19937 random(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int trial = 0; trial < 3000; ++trial) {
        // The ranges include patterns larger than the picture, negative radii and starts outside
        // it. Braces evaluate the picks from left to right, so the fixed seed fills the fields in
        // a set order.
        const search_geometry g{pick(1, 70),  pick(1, 70),    pick(1, 40),   pick(1, 40),
                                pick(-2, 50), pick(-80, 110), pick(-80, 110)};
        SCOPED_TRACE(testing::Message() << g.picture.width << "x" << g.picture.height << " pattern " << g.pattern.width
                                        << "x" << g.pattern.height << " R=" << g.radius << " start " << g.start.x << ","
                                        << g.start.y);
        ASSERT_EQ(scored_by_runs(g), walk_naively(g).scored);
    }
}

// The walk ends at the first offset whose window is out both ways: here
// (129, -129), on the ring that first passes both the right and top limits.
TEST(walk, a_huge_radius_ends_at_the_pictures_edges)
{
    // The last usable left edge is 300 - 20 - 2 = 278, so from 150 a dx of 129 is the first one
    // out. Without this end the rings would run on to the radius, some 1.6 x 10^19 offsets.
    const search_geometry g{300, 200, 20, 10, 2'000'000'000, 150, 100};
    const walk_record w = walk_naively(g);
    EXPECT_EQ(w.last, (offset{129, -129}));
    EXPECT_EQ(scored_by_runs(g), w.scored);
}

}  // namespace
}  // namespace zorv

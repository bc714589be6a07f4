// The plate engine on planted transforms: the map it reports from output to
// channel pixels agrees with the planted one, its sign and units are pinned,
// and frames it cannot register come back suspect; and the robust model fit
// beneath it.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <utility>

#include "core/errors.h"
#include "register/common_area.h"
#include "register/doubts.h"
#include "register/models.h"
#include "register/prepare.h"
#include "register/registration.h"
#include "register/suspect_limits.h"
#include "register/tiles.h"

namespace zorv::reg {
namespace {

// A scene defined everywhere, so that every frame samples it exactly: waves
// of many lengths and directions, like the detail of a photograph.
struct scene {
    struct wave {
        double fx, fy, phase, amplitude;
    };
    std::vector<wave> waves;
    explicit scene(unsigned seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> angle(0, 2 * 3.14159265358979), unit(0, 1);
        for (int k = 0; k < 40; ++k) {
            const double length = 6 * std::pow(40.0, unit(random)), a = angle(random);
            waves.push_back({std::cos(a) / length, std::sin(a) / length, angle(random), 1 / std::sqrt(length)});
        }
    }
    [[nodiscard]] double at(double x, double y) const
    {
        double v = 0;
        for (const wave& w : waves) v += w.amplitude * std::sin(2 * 3.14159265358979 * (w.fx * x + w.fy * y) + w.phase);
        return v;
    }
};

// The frame whose pixel T(q) shows the scene at q: T maps the reference's
// frame pixels to this frame's (x' = m0 x + m1 y + m2, y' = m3 x + m4 y + m5).
plane<float> frame_of(const scene& s, size d, const affine_map& t, double gain = 1)
{
    const auto& m = t.m;
    const double det = m[0] * m[4] - m[1] * m[3];
    plane<float> p(d);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            const double u = x - m[2], v = y - m[5];
            p.row(y)[x] = float(gain * s.at((m[4] * u - m[1] * v) / det, (-m[3] * u + m[0] * v) / det));
        }
    return p;
}

affine_map rotated_scaled(double degrees, double scale, point_d shift, point_d centre)
{
    const double a = degrees * 3.14159265358979 / 180, c = scale * std::cos(a), s = scale * std::sin(a);
    // About the centre: x' = R (x - centre) + centre + shift.
    return {{c, -s, centre.x - c * centre.x + s * centre.y + shift.x, s, c,
             centre.y - s * centre.x - c * centre.y + shift.y}};
}

// The largest distance between the reported and the planted place of the
// channel's content over the output's corners and centre, pixels.
double worst_error(const registration& r, channel c, const affine_map& planted)
{
    double worst = 0;
    const double w = r.output_area.width() - 1, h = r.output_area.height() - 1;
    for (const point_d p : {point_d{0, 0}, point_d{w, 0}, point_d{0, h}, point_d{w, h}, point_d{w / 2, h / 2}}) {
        const point_d q = r.transform[channel::green](p), want = planted(q), got = r.transform[c](p);
        worst = std::max(worst, std::hypot(got.x - want.x, got.y - want.y));
    }
    return worst;
}

TEST(register_frames, planted_transforms_are_recovered_within_a_fraction_of_a_pixel)
{
    const size d{640, 520};
    const point_d centre{320, 260};
    const struct {
        const char* name;
        affine_map red, blue;
    } cases[] = {
        {"sub-pixel shifts", rotated_scaled(0, 1, {12.3, -7.6}, centre), rotated_scaled(0, 1, {-30.45, 21.2}, centre)},
        {"rotation and scale", rotated_scaled(0.6, 1.004, {5.5, 3.25}, centre),
         rotated_scaled(-0.4, 0.995, {-8.2, 2.7}, centre)},
        {"shear", affine_map{{1.002, 0.004, 3.3, 0.0, 0.998, -4.1}}, rotated_scaled(0, 1, {60.2, -44.7}, centre)},
    };
    const scene s(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        per_channel<plane<float>> frames;
        frames[channel::green] = frame_of(s, d, {});
        frames[channel::red] = frame_of(s, d, c.red, 0.7);
        frames[channel::blue] = frame_of(s, d, c.blue, -1.3);  // inverted contrast
        const registration r = register_frames(frames, {});
        EXPECT_LT(worst_error(r, channel::red, c.red), 0.25);
        EXPECT_LT(worst_error(r, channel::blue, c.blue), 0.25);
        EXPECT_FALSE(r.suspect) << (r.why.empty() ? "" : r.why.front());
        EXPECT_LT(r.residual.p95, 0.25);
    }
}

// A smooth scene's tiles: a few sharp matches, and many weak ones (a ramp,
// grain) scattered by pixels. The weak ones must not set how far a tile may
// lie from the fit: they would all count, and pull the map with them. Weak
// ones within a pixel (records a little unlike) still count, and so do all
// where too few are sharp.
TEST(fit_model, the_sharp_matches_set_how_far_a_tile_may_lie_from_the_fit)
{
    const size frame{3000, 2400};
    const affine_map planted = rotated_scaled(0.2, 1.002, {5, -3}, {1500, 1200});
    const struct {
        int sharp, weak;
        double weak_from, weak_to;  // how far weak matches lie from the truth, pixels
        double most_off;            // the fit's largest error at the frame's corners, pixels
        int least_counted;
    } cases[] = {{24, 36, 1.2, 6, 0.1, 24}, {24, 36, 0.15, 0.6, 0.3, 55}, {5, 36, 0.5, 2, 0.6, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sharp) + " sharp, weak up to " + std::to_string(c.weak_to) + " px");
        std::mt19937 random(7);
        std::uniform_real_distribution<double> unit(0, 1);
        std::vector<point_pair> pairs;
        for (int k = 0; k < c.sharp + c.weak; ++k) {
            const point_d from{100 + 2800 * unit(random), 100 + 2200 * unit(random)};
            const bool sharp = k < c.sharp;
            const double off = sharp ? 0.05 * unit(random) : c.weak_from + (c.weak_to - c.weak_from) * unit(random);
            const double way = 6.283185307 * unit(random);
            const point_d to = planted(from);
            pairs.push_back({from, {to.x + off * std::cos(way), to.y + off * std::sin(way)}, sharp});
        }
        const auto fit = fit_model(model_kind::similarity, pairs, frame);
        ASSERT_TRUE(fit);
        EXPECT_GE(fit->inliers, c.least_counted);
        for (const point_d p : {point_d{0, 0}, point_d{2999, 0}, point_d{0, 2399}, point_d{2999, 2399}}) {
            const point_d got = fit->map(p), want = planted(p);
            EXPECT_LT(std::hypot(got.x - want.x, got.y - want.y), c.most_off) << p.x << "," << p.y;
        }
    }
}

// The map refitted without the tiles nearest a corner: tiles that scatter
// about a rigid map, even with one of them far out, say nothing; tiles
// gathered in the left of the frame over a bend that steepens to the right
// say the right corners are in doubt, as the fit they make alone would miss
// them by pixels.
TEST(miss_beyond_held_out_tiles, tiles_that_bend_together_toward_a_corner_put_it_in_doubt)
{
    const size frame{600, 480};
    const rect output{0, 0, 600, 480};
    const affine_map planted = rotated_scaled(0.3, 1.004, {4, -2}, {300, 240});
    auto bend = [](point_d p) { return p.x > 200 ? 2.5e-5 * (p.x - 200) * (p.x - 200) : 0.0; };
    const struct {
        const char* name;
        double right;       // how far right tiles reach, frame pixels
        bool bent;          // whether the channel bends as `bend` says
        bool far_out_tile;  // whether one tile near a corner lies 2 px off
        bool in_doubt;
    } cases[] = {{"even tiles, rigid", 560, false, false, false},
                 {"even tiles, one far out", 560, false, true, false},
                 {"tiles gathered left, rigid", 380, false, false, false},
                 {"tiles gathered left, bent", 380, true, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(11);
        std::normal_distribution<double> noise(0, 0.15);
        std::vector<point_pair> used;
        for (double y = 40; y <= 440; y += 40)
            for (double x = 40; x <= c.right; x += 40) {
                point_d to = planted({x, y});
                to.x += noise(random) + (c.bent ? bend({x, y}) : 0), to.y += noise(random);
                used.push_back({{x, y}, to});
            }
        if (c.far_out_tile) used.front().to.x += 2;
        const held_out_miss h = miss_beyond_held_out_tiles(model_kind::similarity, used, output, frame);
        EXPECT_EQ(h.at_corner > held_out_limit, c.in_doubt) << h.at_corner;
        if (c.in_doubt) {
            EXPECT_GT(h.corner.x, 300);
        }
    }
}

// Blank pixels of a float file (NaN, as FITS writes them) are left out, not
// spread: the shift is found from the rest.
TEST(register_frames, blank_float_pixels_are_left_out)
{
    const scene s(9);
    const size d{400, 300};
    const affine_map moved{{1, 0, 6.5, 0, 1, -3.25}};
    per_channel<plane<float>> frames;
    frames[channel::green] = frame_of(s, d, {});
    frames[channel::blue] = frame_of(s, d, {});
    frames[channel::red] = frame_of(s, d, moved);
    for (int y = 20; y < 90; ++y)
        for (int x = 30; x < 150; ++x) frames[channel::red].row(y)[x] = std::numeric_limits<float>::quiet_NaN();
    const registration r = register_frames(frames, {});
    EXPECT_LT(worst_error(r, channel::red, moved), 0.25);
    EXPECT_FALSE(r.suspect) << (r.why.empty() ? "" : r.why.front());
}

// The transform maps output pixels to the channel's frame pixels: a red
// frame whose content lies 10 px further right reads red at x + 10.
TEST(register_frames, the_transform_points_from_output_to_channel_pixels)
{
    const scene s(3);
    const size d{400, 300};
    per_channel<plane<float>> frames;
    frames[channel::green] = frame_of(s, d, {});
    frames[channel::red] = frame_of(s, d, {{1, 0, 10, 0, 1, 0}});
    frames[channel::blue] = frame_of(s, d, {});
    registration_options o;
    o.model = model_kind::translation;
    const registration r = register_frames(frames, o);
    const point_d origin = r.transform[channel::green]({0, 0});
    EXPECT_EQ(origin, (point_d{double(r.output_area.left), double(r.output_area.top)}));
    const point_d red = r.transform[channel::red]({0, 0});
    EXPECT_NEAR(red.x - origin.x, 10, 0.05);
    EXPECT_NEAR(red.y - origin.y, 0, 0.05);
    EXPECT_LE(r.output_area.width(), d.width - 10);
}

// The output is cropped to what all three channels show and no more: each
// side as far out as the maps allow (a corner outside two channels' frames
// was once moved in for each side it lies on, and a whole-pixel shift lost a
// row and a column to rounding: an 8 px shift cropped 24 px).
TEST(common_area, each_side_lies_as_far_out_as_every_channel_allows)
{
    const size frame{400, 300};
    auto shifted = [](double x, double y) {
        fitted_map m;
        m.global = {{1, 0, x, 0, 1, y}};
        return m;
    };
    struct {
        const char* what;
        fitted_map red, blue;
        rect want;
    } cases[] = {
        {"whole pixels", shifted(10, 0), shifted(-7, 5), {7, 0, 390, 295}},
        {"fractions", shifted(4.8, -3), shifted(-3.93, 6), {4, 3, 395, 294}},
        {"one channel each way", shifted(-8, -6), shifted(0, 0), {8, 6, 400, 300}},
        {"beyond the frame", shifted(401, 0), shifted(0, 0), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const rect got = common_area({{c.blue, fitted_map{}, c.red}}, frame);
        EXPECT_EQ(got.left, c.want.left);
        EXPECT_EQ(got.top, c.want.top);
        EXPECT_EQ(got.right, c.want.right);
        EXPECT_EQ(got.bottom, c.want.bottom);
    }

    // Turned and scaled the other way (a plate's records at their worst): every
    // corner lies within both frames, and a side a pixel further out would not.
    fitted_map red, blue;
    red.global = {{0.99, 0.012, -39, -0.017, 0.991, -30}};
    blue.global = {{1.0086, -0.0152, 44, 0.0185, 1.0106, 20}};
    const per_channel<fitted_map> maps{{blue, fitted_map{}, red}};
    const rect area = common_area(maps, frame);
    auto inside = [&](const rect& a) {
        for (const fitted_map& m : {red, blue})
            for (const double x : {double(a.left), a.right - 1.0})
                for (const double y : {double(a.top), a.bottom - 1.0}) {
                    const point_d q = m({x, y});
                    if (q.x < -1e-6 || q.y < -1e-6 || q.x > frame.width - 1 + 1e-6 || q.y > frame.height - 1 + 1e-6)
                        return false;
                }
        return true;
    };
    ASSERT_GT(area.width(), 300);
    ASSERT_GT(area.height(), 200);
    EXPECT_TRUE(inside(area));
    EXPECT_FALSE(inside({area.left - 1, area.top, area.right, area.bottom}));
    EXPECT_FALSE(inside({area.left, area.top - 1, area.right, area.bottom}));
    EXPECT_FALSE(inside({area.left, area.top, area.right + 1, area.bottom}));
    EXPECT_FALSE(inside({area.left, area.top, area.right, area.bottom + 1}));

    // A local field bends at its nodes: a dip of 3 px at a node between any
    // even spacing of points along the left side still holds that side in.
    fitted_map warped;
    warped.model = model_kind::local;
    warped.global = {{1, 0, -10.6, 0, 1, 0}};
    warped.field = {{7, 7}, {0, 0}, {(frame.width - 1) / 6.0, (frame.height - 1) / 6.0}, {}};
    warped.field.d.assign(49, point_d{});
    warped.field.d[2 * 7] = {-3, 0};  // node (0, 2), at y = 99.67
    const rect bent = common_area({{fitted_map{}, fitted_map{}, warped}}, frame);
    auto lowest_x = [&](int column) {
        double lowest = 1e300;
        for (double y = bent.top; y <= bent.bottom - 1; y += 0.01)
            lowest = std::min(lowest, warped({double(column), y}).x);
        return lowest;
    };
    EXPECT_EQ(bent.left, 14);
    EXPECT_GE(lowest_x(bent.left), -1e-6);
    EXPECT_LT(lowest_x(bent.left - 1), 0);
}

// Each output sample is its channel read at transform(output pixel): cubic
// interpolation of a smooth scene comes within a hundredth of its value, for
// float and 16-bit frames alike; a whole-pixel shift copies samples exactly.
TEST(resample, reads_each_channel_where_its_transform_points)
{
    const size d{120, 90};
    plane<float> smooth(d);
    plane<std::uint16_t> deep(d);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            smooth.row(y)[x] = float(std::sin(x / 9.0) * std::cos(y / 7.0));
            deep.row(y)[x] = std::uint16_t(30000 + 20000 * smooth.row(y)[x]);
        }
    registration r;
    r.output_area = {5, 4, 105, 80};
    r.transform[channel::green].global = {{1, 0, 5, 0, 1, 4}};           // whole pixels: copied
    r.transform[channel::red].global = {{1, 0.01, 7.3, -0.01, 1, 4.6}};  // a turn and a fraction
    r.transform[channel::blue].global = {{0.99, 0, 6.5, 0, 1.01, 3.25}};
    per_channel<plane<float>> floats{{smooth, smooth, smooth}};
    per_channel<plane<std::uint16_t>> integers{{deep, deep, deep}};
    const per_channel<plane<float>> out = resample(floats, r);
    const per_channel<plane<std::uint16_t>> out16 = resample(integers, r, 65535);
    for (const channel c : all_channels) {
        SCOPED_TRACE(int(c));
        ASSERT_EQ(out[c].dims, (size{100, 76}));
        for (int y = 0; y < 76; ++y)
            for (int x = 0; x < 100; ++x) {
                const point_d p = r.transform[c]({double(x), double(y)});
                const double want = std::sin(p.x / 9.0) * std::cos(p.y / 7.0);
                ASSERT_NEAR(out[c].row(y)[x], want, 0.01) << x << "," << y;
                ASSERT_NEAR(out16[c].row(y)[x], 30000 + 20000 * want, 200) << x << "," << y;
            }
    }
    for (int y = 0; y < 76; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(out16[channel::green].row(y)[x], deep.row(y + 4)[x + 5]);
    // Frames handed over give the same picture, and are released.
    const per_channel<plane<float>> taken = resample(std::move(floats), r);
    const per_channel<plane<std::uint16_t>> taken16 = resample(std::move(integers), r, 65535);
    for (const channel c : all_channels) {
        EXPECT_EQ(taken[c].samples, out[c].samples);
        EXPECT_EQ(taken16[c].samples, out16[c].samples);
        EXPECT_TRUE(floats[c].samples.empty() && integers[c].samples.empty());
    }
}

// A frame of absurd shape is refused at once, not searched for hours.
TEST(register_frames, a_long_narrow_frame_is_refused)
{
    const size d{64, 40000};
    per_channel<plane<float>> frames;
    for (const channel c : all_channels) frames[c] = plane<float>(d);
    try {
        (void)register_frames(frames, {});
        ADD_FAILURE() << "registered";
    } catch (const error& e) {
        EXPECT_NE(std::string(e.what()).find("too long and narrow"), std::string::npos) << e.what();
    }
}

TEST(register_frames, frames_without_common_detail_are_suspect)
{
    const size d{400, 300};
    const scene s(5);
    std::mt19937 random(1);
    std::normal_distribution<float> grain;
    plane<float> noise(d), blank(d);
    for (float& v : noise.samples) v = grain(random);
    const struct {
        const char* name;
        plane<float> red;
    } cases[] = {{"blank", blank}, {"noise", noise}, {"unrelated", frame_of(scene(11), d, {})}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        per_channel<plane<float>> frames;
        frames[channel::green] = frame_of(s, d, {});
        frames[channel::blue] = frame_of(s, d, {});
        frames[channel::red] = c.red;
        const registration r = register_frames(frames, {});
        EXPECT_TRUE(r.suspect);
    }
}

// A scene that repeats itself (a wallpaper, a fabric, a brick wall over the
// whole plate) has several shifts that fit; whichever the search settles on,
// a wrong one must be flagged, even one the refinement walked to beyond the
// shifts searched.
TEST(register_frames, a_repeating_scene_is_registered_right_or_flagged)
{
    const size d{1200, 900};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> grain(-0.3f, 0.3f);
    plane<float> texture({d.width + 64, d.height + 64});
    for (float& v : texture.samples) v = grain(random);
    auto frame = [&](point shift) {
        plane<float> p(d);
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x) {
                const double u = x - shift.x, v = y - shift.y;
                p.row(y)[x] = float(std::sin(u / 11) * std::cos(v / 15) + 0.5 * std::sin((u + 2 * v) / 37)) +
                              texture.row(y - shift.y + 32)[x - shift.x + 32];
            }
        return p;
    };
    per_channel<plane<float>> frames;
    frames[channel::green] = frame({0, 0});
    frames[channel::red] = frame({4, -3});
    frames[channel::blue] = frame({-5, 2});
    for (const double max_shift : {0.04, 0.08, 0.15}) {
        SCOPED_TRACE(max_shift);
        registration_options o;
        o.max_shift = max_shift;
        const registration r = register_frames(frames, o);
        const double red = worst_error(r, channel::red, rotated_scaled(0, 1, {4, -3}, {})),
                     blue = worst_error(r, channel::blue, rotated_scaled(0, 1, {-5, 2}, {}));
        EXPECT_TRUE((red <= 0.5 && blue <= 0.5) || r.suspect) << "red off " << red << ", blue off " << blue;
    }
}

// A tile whose content repeats every few pixels across it matches several
// places alike: it says nothing sure, where the same tile without the repeat
// places itself. (Such a tile, a detail the records show differently, once
// read 1.7 px off in one survey and 0.2 px in the next on a plate of no shift.)
TEST(survey_tiles, a_tile_that_matches_two_places_alike_is_not_sure)
{
    const size d{240, 240};
    std::mt19937 random(5);
    std::uniform_real_distribution<float> step(-1, 1);
    std::vector<float> across(std::size_t(d.width)), down(std::size_t(d.height));
    float walk = 0;
    for (float& v : across) v = walk += step(random);
    walk = 0;
    for (float& v : down) v = walk += step(random);
    // Columns of a profile that repeats every 3 pixels, or of a random walk; rows of a random walk.
    auto frame = [&](bool repeating) {
        plane<float> p(d);
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x)
                p.row(y)[x] = (repeating ? std::array<float, 3>{0, 6, 3}[std::size_t(x % 3)] : across[std::size_t(x)]) +
                              down[std::size_t(y)];
        return p;
    };
    for (const bool repeating : {false, true}) {
        SCOPED_TRACE(repeating ? "repeating" : "not repeating");
        const plane<float> f = frame(repeating);
        tile_request q;
        q.reference = q.channel = normalised_view(f);
        q.reference_usable = q.channel_usable = [](point_d) { return true; };
        q.map = [](point_d p) { return p; };
        q.tile = 32;
        q.across = 4;
        q.frame = d;
        const tile_survey s = survey_tiles(q);
        EXPECT_EQ(s.tried, 16);
        EXPECT_EQ(s.shifts.size(), repeating ? 0u : 16u);
        for (const tile_shift& t : s.shifts) EXPECT_LT(std::hypot(t.left.x, t.left.y), 0.05);
    }
}

// Dust on the scanner's glass lies still in every frame while the picture
// moves: on the coarse level its specks outscore the picture and put the best
// fit at no shift (before, 49 px off). The next level's tiles, none of which
// find a match there, overrule it for the place most of them agree on.
TEST(register_frames, specks_that_lie_still_in_every_frame_do_not_decide_the_shift)
{
    const size d{640, 520};
    const scene s(3);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> across(40, 600), down(40, 480);
    std::vector<point_d> specks;
    for (int k = 0; k < 25; ++k) specks.push_back({across(random), down(random)});
    auto with_dust = [&](plane<float> p) {
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x)
                for (const point_d& c : specks)
                    p.row(y)[x] -= float(4 * std::exp(-((x - c.x) * (x - c.x) + (y - c.y) * (y - c.y)) / 72));
        return p;
    };
    const affine_map red = rotated_scaled(0, 1, {41.3, 26.6}, {}), blue = rotated_scaled(0, 1, {-38.2, -29.5}, {});
    per_channel<plane<float>> frames;
    frames[channel::green] = with_dust(frame_of(s, d, {}));
    frames[channel::red] = with_dust(frame_of(s, d, red));
    frames[channel::blue] = with_dust(frame_of(s, d, blue));
    const registration r = register_frames(frames, {});
    EXPECT_LT(worst_error(r, channel::red, red), 0.5);
    EXPECT_LT(worst_error(r, channel::blue, blue), 0.5);
    EXPECT_FALSE(r.suspect) << (r.why.empty() ? "" : r.why.front());
}

// A dark plate border whose edge the scan has blurred, its last row a little
// above black: the edge is left out with the border, so that no usable pixel's
// gradient (3 x 3) reaches it; it lies still in every frame while the picture
// moves, and on a coarse level it outscored the picture (82 px off on a plate).
TEST(usable_area, a_borders_blurred_edge_is_left_out_with_the_border)
{
    image level({48, 48});
    std::mt19937 random(3);
    std::uniform_real_distribution<float> detail(0.3f, 0.7f);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) level.row(y)[x] = y < 4 ? 0.0f : y == 4 ? 0.045f : detail(random);
    const mask m = usable_area(level, 2, 2);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 48; ++x) EXPECT_FALSE(m.row(y)[x]) << x << ", " << y;
    for (int x = 3; x < 45; ++x) EXPECT_TRUE(m.row(8)[x]) << x;
}

// Each frame is read over its own range: its 0.5th percentile at 0 and its
// 99.5th at 1, from one sample (of at most about 2^18 values; this frame's
// 40000 are all taken), whatever order the values lie in.
TEST(normalised_view, the_frames_range_runs_from_its_low_to_its_high_percentile)
{
    plane<std::uint16_t> frame({200, 200});
    for (std::size_t k = 0; k < frame.samples.size(); ++k) frame.samples[k] = std::uint16_t(k);
    std::shuffle(frame.samples.begin(), frame.samples.end(), std::mt19937(7));
    const level_view v = normalised_view(frame);
    // Sorted, the values are their own places: the quantiles lie at 0.005 and 0.995 of 39999.
    EXPECT_EQ(v.low, 199);
    EXPECT_FLOAT_EQ(v.scale, 1.0f / (39799 - 199));
    EXPECT_FLOAT_EQ(v.normalised(39799), 1);
}

}  // namespace
}  // namespace zorv::reg

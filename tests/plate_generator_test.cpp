// The plate study's own checks: the planted truth points the way the engine's
// transforms point, and the measure reads 0 for a registration that holds the
// truth.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "bench/plate_study.h"

namespace zorv::study {
namespace {

using reg::registration;

// A plate of one scene in all three records, without defects.
planted_case bare_case(size frame, planted_transform blue, planted_transform red)
{
    planted_case pc;
    pc.frame = frame;
    pc.scene.seed = 7;
    pc.scene.identical_records = true;
    pc.truth[channel::blue] = blue;
    pc.truth[channel::red] = red;
    pc.defects.bits = 0;
    return pc;
}

// A registration whose transforms are the planted maps exactly (without the
// warp): output pixel p shows the reference's frame at p + origin, and channel
// c at its truth for the same point of the scene.
registration holding_truth(const planted_case& pc, point_d origin, channel reference = channel::green)
{
    registration r;
    r.reference = reference;
    r.output_area = {int(origin.x), int(origin.y), pc.frame.width - 10, pc.frame.height - 10};
    for (channel c : all_channels) {
        // truth is affine without a warp: three points give it.
        auto at = [&](double x, double y) {
            return truth_at(pc, c, truth_inverse(pc, reference, {x + origin.x, y + origin.y}));
        };
        const point_d o = at(0, 0), ex = at(1, 0), ey = at(0, 1);
        r.transform[c].global.m = {ex.x - o.x, ey.x - o.x, o.x, ex.y - o.y, ey.y - o.y, o.y};
    }
    return r;
}

double cubic_sample(const plane<float>& p, point_d q)
{
    auto w = [](double t) {
        double t2 = t * t, t3 = t2 * t;
        return std::array<double, 4>{(-t3 + 2 * t2 - t) / 2, (3 * t3 - 5 * t2 + 2) / 2, (-3 * t3 + 4 * t2 + t) / 2,
                                     (t3 - t2) / 2};
    };
    const double fx = std::floor(q.x), fy = std::floor(q.y);
    const auto kx = w(q.x - fx), ky = w(q.y - fy);
    double v = 0;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) v += ky[j] * kx[i] * p.row(int(fy) - 1 + j)[int(fx) - 1 + i];
    return v;
}

TEST(PlateGenerator, SameCaseSameFramesAndValuesWithinRange)
{
    const planted_case pc = study_cases(200)[33].planted;  // every defect, every transform term
    const study_plate a = make_case(pc), b = make_case(pc);
    for (channel c : all_channels) {
        EXPECT_EQ(a.frames[c].dims, pc.frame);
        EXPECT_TRUE(a.frames[c].samples == b.frames[c].samples);
        for (float v : a.frames[c].samples) ASSERT_TRUE(v >= 0 && v <= 1) << v;
    }
    const plane<float> photo = make_photograph(3, {300, 200});
    double sum = 0, sum2 = 0;
    for (float v : photo.samples) sum += v, sum2 += double(v) * v;
    const double mean = sum / photo.samples.size(), sd = std::sqrt(sum2 / photo.samples.size() - mean * mean);
    EXPECT_GT(sd, 0.05) << "a photograph has contrast";
    EXPECT_GT(mean, 0.15);
    EXPECT_LT(mean, 0.85);
}

// Channel c's frame shows at truth(c, q) what green shows at q: for a whole
// shift, sample for sample; for a rotation with a warp, to interpolation's accuracy.
TEST(PlateGenerator, ChannelShowsGreensContentAtTheTruth)
{
    planted_transform shift;
    shift.shift = {7, -5};
    const planted_case pc = bare_case({160, 120}, shift, {});
    const study_plate plate = make_case(pc);
    for (int y = 10; y < 110; ++y)
        for (int x = 10; x < 150; ++x)
            ASSERT_NEAR(plate.frames[channel::blue].row(y - 5)[x + 7], plate.frames[channel::green].row(y)[x], 1e-6)
                << x << "," << y;

    planted_transform turned;
    turned.rotation_deg = 1, turned.scale = 0.01, turned.shear = 0.004, turned.warp_px = 2, turned.warp_seed = 3;
    turned.shift = {3.3, -2.6};
    const planted_case tc = bare_case({400, 300}, turned, {});
    const study_plate tp = make_case(tc);
    double right = 0, wrong = 0;
    int n = 0;
    for (int y = 30; y < 270; y += 3)
        for (int x = 30; x < 370; x += 3, ++n) {
            const point_d q{double(x), double(y)};
            const double green = tp.frames[channel::green].row(y)[x];
            right += std::abs(cubic_sample(tp.frames[channel::blue], truth_at(tc, channel::blue, q)) - green);
            wrong += std::abs(cubic_sample(tp.frames[channel::blue], truth_inverse(tc, channel::blue, q)) - green);
        }
    EXPECT_LT(right / n, 0.004);
    EXPECT_GT(wrong / n, 5 * right / n);
}

TEST(PlateGenerator, InverseUndoesTheTruth)
{
    for (const named_case& nc : study_cases(600))
        for (channel c : all_channels)
            for (point_d q : {point_d{0, 0}, point_d{599, 0}, point_d{300, 240}, point_d{17.5, 470.25}}) {
                const point_d back = truth_inverse(nc.planted, c, truth_at(nc.planted, c, q));
                ASSERT_NEAR(back.x, q.x, 1e-8) << nc.name;
                ASSERT_NEAR(back.y, q.y, 1e-8) << nc.name;
            }
}

TEST(PlateStudyMeasure, ZeroForTheTruthAndTheOffsetOtherwise)
{
    planted_transform blue, red;
    blue.shift = {41.25, -17.5};
    red.shift = {-12.0, 33.75};
    red.rotation_deg = 0.7, red.scale = -0.006, red.shear = 0.002;
    const study_plate plate{{}, bare_case({600, 480}, blue, red)};

    for (channel reference : all_channels)
        EXPECT_LT(measure(plate, holding_truth(plate.planted, {5, 9}, reference)).max_over_grid, 1e-9);
    registration r = holding_truth(plate.planted, {5, 9});
    case_error e;

    r.transform[channel::red].global.m[2] += 0.3;  // red read 0.3 px to the right everywhere
    r.transform[channel::red].global.m[5] += 0.4;
    e = measure(plate, r);
    EXPECT_NEAR(e.centre, 0.5, 1e-9);
    EXPECT_NEAR(e.corner_max, 0.5, 1e-9);
    EXPECT_NEAR(e.max_over_grid, 0.5, 1e-9);

    // A field the registration does not hold shows as error, at most its size.
    planted_case warped = plate.planted;
    warped.truth[channel::blue].warp_px = 2;
    warped.truth[channel::blue].warp_seed = 11;
    e = measure({{}, warped}, holding_truth(plate.planted, {5, 9}));
    EXPECT_GT(e.max_over_grid, 0.5);
    EXPECT_LE(e.max_over_grid, 2.0 + 1e-9);
}

TEST(PlateStudyMeasure, FieldReadBilinearlyBetweenNodes)
{
    reg::channel_transform t;
    t.global.m = {1, 0, 2, 0, 1, -1};
    t.field = reg::displacement_grid{{2, 2}, {0, 0}, {100, 50}, {{0, 0}, {1, 0}, {0, 2}, {1, 2}}};
    const point_d mid = evaluate(t, {50, 25});
    EXPECT_DOUBLE_EQ(mid.x, 50 + 2 + 0.5);
    EXPECT_DOUBLE_EQ(mid.y, 25 - 1 + 1.0);
    const point_d beyond = evaluate(t, {250, -10});  // nodes clamped beyond the grid
    EXPECT_DOUBLE_EQ(beyond.x, 250 + 2 + 1);
    EXPECT_DOUBLE_EQ(beyond.y, -10 - 1 + 0);
}

TEST(PlateStudyCases, NamedOnceWithinTheAxesAndAThirdForTuning)
{
    const auto cases = study_cases(bench_frame_px);
    std::set<std::string> names;
    int tuning = 0;
    for (const named_case& nc : cases) {
        EXPECT_TRUE(names.insert(nc.name).second) << nc.name;
        tuning += nc.tuning;
        const planted_case& pc = nc.planted;
        for (channel c : {channel::blue, channel::red}) {
            const planted_transform& t = pc.truth[c];
            EXPECT_LE(std::abs(t.shift.x), 0.15 * pc.frame.width) << nc.name;
            EXPECT_LE(std::abs(t.shift.y), 0.15 * pc.frame.height) << nc.name;
            EXPECT_LE(std::abs(t.rotation_deg), 1.0) << nc.name;
            EXPECT_LE(std::abs(t.scale), 0.01) << nc.name;
            EXPECT_LE(t.warp_px, 2.0) << nc.name;
        }
    }
    EXPECT_GE(cases.size(), 30u);
    EXPECT_GE(tuning * 4, int(cases.size()));
    EXPECT_LE(tuning * 2, int(cases.size()));
    for (const named_unusable& u : unusable_cases()) {
        const study_plate p = make_unusable(u.kind, {200, 160}, u.seed);
        for (channel c : all_channels) EXPECT_EQ(p.frames[c].dims, (size{200, 160})) << u.name;
    }
}

}  // namespace
}  // namespace zorv::study

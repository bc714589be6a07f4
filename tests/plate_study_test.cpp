// The registration on small planted plates of the study: each model recovered
// to within a quarter pixel at the centre and half a pixel at the corners, and
// plates that cannot be registered said to be suspect. Tuning cases are checked
// here, the judging cases staying unseen by whoever adjusts the engine, but for
// plates of theirs once found silently off, kept so that they stay flagged.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "bench/plate_study.h"

namespace zorv::study {
namespace {

const named_case& study_case(const std::vector<named_case>& cases, const std::string& name)
{
    auto found = std::find_if(cases.begin(), cases.end(), [&](const named_case& c) { return c.name == name; });
    if (found == cases.end()) throw std::invalid_argument("no study case " + name);
    return *found;
}

// A case of the full-size study (3000-pixel plates).
const named_case& full_size(const std::string& name)
{
    static const std::vector<named_case> cases = study_cases(bench_frame_px);
    return study_case(cases, name);
}

// A case of the study on plates of 600 or 3000 pixels.
const named_case& sized_case(int frame_px, const std::string& name)
{
    if (frame_px == bench_frame_px) return full_size(name);
    if (frame_px != small_frame_px) throw std::invalid_argument("no study of " + std::to_string(frame_px) + " px");
    static const std::vector<named_case> cases = study_cases(small_frame_px);
    return study_case(cases, name);
}

// A study case's plate through the registration with its default options,
// and how far the result lands from the planted truth.
struct registered_case {
    reg::registration r;
    case_error e;
};
registered_case registered(const named_case& c, const reg::registration_options& options = {})
{
    const study_plate plate = make_case(c.planted);
    reg::registration r = reg::register_frames(plate.frames, options);
    const case_error e = measure(plate, r);
    return {std::move(r), e};
}

// Whether one of the reasons a registration gives matches `pattern`.
bool says(const reg::registration& r, const std::string& pattern)
{
    const std::regex wanted(pattern);
    return std::any_of(r.why.begin(), r.why.end(), [&](const std::string& w) { return std::regex_search(w, wanted); });
}

TEST(PlateStudy, PlantedModelRecoveredOnSmallPlates)
{
    const std::vector<named_case> cases = study_cases(small_frame_px);
    for (const char* name :
         {"shift-2pct", "rotate-1", "shear", "affine", "vignetting", "blown-patch", "inverted-red"}) {
        SCOPED_TRACE(name);
        const named_case& c = study_case(cases, name);
        ASSERT_TRUE(c.tuning);
        const auto [r, e] = registered(c);
        EXPECT_LE(e.centre, 0.25);
        EXPECT_LE(e.corner_max, 0.5);
        EXPECT_FALSE(r.suspect);
    }
}

// A warped plate: its corners, where a local field is least sure, are either
// within half a pixel or the result is said to be suspect; never silently off.
TEST(PlateStudy, WarpedPlatesAreRightOrSuspect)
{
    const std::vector<named_case> cases = study_cases(small_frame_px);
    const named_case& c = study_case(cases, "warp-2px");
    ASSERT_TRUE(c.tuning);
    const auto [r, e] = registered(c);
    EXPECT_EQ(r.model, reg::model_kind::local);
    EXPECT_LE(e.centre, 0.25);
    EXPECT_TRUE(e.corner_max <= 0.5 || r.suspect) << e.corner_max;
}

// A scene without fine detail on a full-size plate: its tiles are few and
// imprecise, so every model fits them about as loosely, yet the rotation and
// scale they show are significant and must not be dropped for a translation
// that misses the corners by pixels.
TEST(PlateStudy, ASoftScenesRotationIsKept)
{
    const auto [r, e] = registered(full_size("smooth-scene"));
    EXPECT_NE(r.model, reg::model_kind::translation);
    EXPECT_LE(e.max_over_grid, 2.5);
    EXPECT_TRUE(e.max_over_grid <= 1 || r.suspect) << e.max_over_grid;
}

// A warped plate with too few tiles for its local field: the best model its
// tiles trust (affine) is kept, not a translation pixels off at the corners.
TEST(PlateStudy, AFieldTooFewTilesTrustFallsBackToTheBestTrustedModel)
{
    const named_case& c = full_size("warp-affine-tuned");
    ASSERT_TRUE(c.tuning);
    const auto [r, e] = registered(c);
    EXPECT_LE(e.max_over_grid, 2.5);
    EXPECT_TRUE(e.max_over_grid <= 1 || r.suspect) << e.max_over_grid;
}

// Red's coarse level fits three places almost alike and the truth only third
// best: the next level's tiles, which find their match around the truth and
// hardly anywhere else, settle it (before, 97 px off, flagged).
TEST(PlateStudy, TheNextLevelSettlesBetweenCoarsePeaks)
{
    const named_case& c = full_size("border-dark-tuned");
    ASSERT_TRUE(c.tuning);
    const auto [r, e] = registered(c);
    EXPECT_LE(e.max_over_grid, 0.5);
    EXPECT_FALSE(r.suspect);
}

// Warped plates over scenes whose tiles leave parts of the output far from any
// of them: the map carried there is a guess, so the plate is right to a pixel
// or said to be suspect. (Of these, warp-2px drawn with 1000 was off by 1.25 px
// at an edge with nothing said.)
TEST(PlateStudy, WarpedPlatesCarriedBeyondTheirTilesAreRightOrSuspect)
{
    const std::vector<named_case> cases = study_cases(small_frame_px);
    for (const char* name : {"warp-2px", "warp-affine-tuned", "defects-warp-tuned"})
        for (const std::uint64_t by : {1000u, 2000u}) {
            SCOPED_TRACE(std::string(name) + " drawn with " + std::to_string(by));
            const named_case& c = study_case(cases, name);
            ASSERT_TRUE(c.tuning);
            const auto [r, e] = registered(reseeded(c, by));
            EXPECT_TRUE(e.max_over_grid <= 1 || r.suspect) << e.max_over_grid;
        }
}

// Full-size plates whose final tiles lie on a coarse level, each tile's shift
// scattering by a third of a pixel or more: a grainy plate whose map is right
// to 0.16 px is not called suspect for that scatter (its tiles' p95 was 0.70,
// their neighbourhoods' 0.26), while a warped one 2.0 px off at a corner, whose
// residual at the tiles says as little, is flagged because its tiles are too
// imprecise to show a warp at all.
TEST(PlateStudy, ScatteredTilesAreReadTogetherAndTheWarpTheyHideIsSaid)
{
    {
        SCOPED_TRACE("grain-heavy drawn with 1000");
        const auto [r, e] = registered(reseeded(full_size("grain-heavy"), 1000));
        EXPECT_LE(e.max_over_grid, 0.5);
        EXPECT_FALSE(r.suspect) << r.why.front();
    }
    {
        SCOPED_TRACE("defects-warp-tuned drawn with 1000");
        const auto [r, e] = registered(reseeded(full_size("defects-warp-tuned"), 1000));
        EXPECT_TRUE(e.max_over_grid <= 1 || r.suspect) << e.max_over_grid;
        if (e.max_over_grid > 1) {
            EXPECT_TRUE(says(r, R"(^blue: its tiles, [0-9]+ of them [0-9.]+ px imprecise apiece, would not show a )"
                                R"(warp under [0-9.]+ px \(few sure tiles, grain or a soft scan\)$)"));
        }
    }
}

// Plates each once off by more than a pixel with nothing said, and the reason
// that now says so.
struct once_missed {
    const char* name;
    int frame_px;
    std::uint64_t drawn_with;
    const char* reason;  // a pattern the reason's text matches
    const char* why;     // what went unseen
};

// The reason a warp hidden among tiles gathered in part of the output gives.
constexpr const char* carried_warp =
    R"(^(red|blue): a warp too faint for its tiles to fit \(up to [0-9.]+ px over them, [0-9]+ of them [0-9.]+ px )"
    R"(imprecise apiece\) could reach [0-9.]+ px at the output's (top|bottom) (left|right) corner, far from where )"
    R"(they lie$)";

// Either reason about a warp the tiles could hide: carried beyond them, or
// over them (tiles too few or too imprecise to show one).
constexpr const char* unseen_warp =
    R"(^(red|blue): (a warp too faint for its tiles to fit|its tiles, [0-9]+ of them [0-9.]+ px imprecise apiece, )"
    R"(would not show a warp under))";

// The reason of a local field carried farther from its tiles than its nodes lie apart.
constexpr const char* local_field_carried =
    R"(^(red|blue): the local field is carried [0-9]+ px beyond its nearest tile at the [a-z ]+ of the output, )"
    R"(farther than its nodes lie apart \([0-9]+ px\): how it bends there is not measured$)";

// The reason a map refitted without the tiles nearest a corner gives.
constexpr const char* held_out =
    R"(^(red|blue): the map fitted without the tiles nearest the output's (top|bottom) (left|right) corner misses )"
    R"(them together by [0-9.]+ px beyond what their imprecision explains: carried to the corner, [0-9.]+ times )"
    R"(as far from the tiles as they lay from the rest, that is [0-9.]+ px$)";

// The reason of the held-out miss and the faint warp, each under its limit, together.
constexpr const char* two_signs =
    R"(^(red|blue): two signs of a warp, each under its limit but together beyond what they allow: the map )"
    R"(fitted without the tiles nearest the output's (top|bottom) (left|right) corner, carried to it, is [0-9.]+ )"
    R"(px off \([0-9.]+ of its limit\), and a warp too faint for its tiles to fit could reach [0-9.]+ px at )"
    R"(the output's (top|bottom) (left|right) corner \([0-9.]+ of its limit\): [0-9.]+ together, above )"
    R"(1\.7$)";

const once_missed missed_plates[] = {
    {"defects-warp-tuned", small_frame_px, 1000, carried_warp,
     "every defect at once leaves no sure tile in the right third (smooth hills, a scratch, a dark border): the "
     "right edge lies 350 px from the nearest tile, and the map carried there was 2.7 px off, which neither the "
     "residual nor the field the tiles show could see (tiles of weaker peaks, kept since, reach nearer the "
     "corner, and the warp they could hide is said)"},
    {"grain-heavy", small_frame_px, 12000,
     R"(^red: an affine model fits the tiles better \(F [0-9.]+\) and lies [0-9.]+ px from the translation model )"
     R"(at the output's top left corner \(try --model affine\)$)",
     "heavy grain leaves sure tiles only at a quarter of the resolution, 16 of them: too few and too imprecise "
     "to choose a record's rotation (0.15 degrees, 1.16 px at a corner) over a translation, while the residual "
     "at the tiles stays under its limit"},
    {"all-defects-warp", small_frame_px, 15000, "a local field departs",
     "a warp of 1.5 px under every defect: the field the model was chosen on departs 0.59 px from it at a tile, "
     "but the tiles surveyed again around the model's predictions lean toward them and show only 0.498 px; a "
     "corner was 2.0 px off"},
    {"worst", bench_frame_px, 21000, "^red: the map may be off by [0-9.]+ px at the",
     "every transform term at its largest and every defect: 25 sure tiles, too few to fit a local field on, "
     "though one fits them far better (F 36) than the affine map; the map is right to 0.4 px at them, but the "
     "output's corner, 900 px from the nearest, was 1.43 px off (the field they show, carried on from the "
     "nearest tile, puts the map 0.76 px off there, which is said since the corner's distance alone no longer is)"},
    {"worst", small_frame_px, 17000, unseen_warp,
     "every transform term and defect at its largest: 24 and 30 sure tiles gathered in the middle, too few to fit "
     "a local field on and imprecise enough to hide a warp over them (0.45 px, just within the limit), which "
     "carried to a corner left it 3.0 px off; a local field fitted them better with F 5.3 only, under 8 (blue "
     "keeps its coarser level's affine map since, and its tiles are said to hide a warp over them)"},
    {"worst", small_frame_px, 41000, carried_warp,
     "the same plate drawn afresh: 26 and 35 sure tiles, every corner beyond them, one 3.1 px off"},
    {"worst", bench_frame_px, 40000, carried_warp,
     "the same plate full size: blue keeps 26 sure tiles of 54, a local field fits them no better than the "
     "affine map (F 1.4), and the output's bottom right corner, 1000 px from the nearest tile, was 2.9 px off "
     "with only 9 % of the output beyond the tiles' reach"},
    {"defects-warp-tuned", small_frame_px, 49000, held_out,
     "red's 41 tiles, 0.28 px imprecise apiece, gather away from the output's top right corner (226 px from the "
     "nearest) and show its 2 px warp too faintly for any check (a local field fits them better with F 4.0; the "
     "warp they could hide, 0.46 px, carried there, 0.68 px, each just under its limit): the corner was 3.2 px "
     "off, unflagged; fitted without the tiles nearest it, the map misses them together, and carried on, by 1.2 px "
     "(and the faint warp the tiles show, counted with the one they could hide since, carries to 0.8 px)"},
    {"all-defects-warp", small_frame_px, 67000, carried_warp,
     "warps of 2 and 1.5 px under every defect: 38 and 33 sure tiles in a band across the middle, the bottom "
     "corners 228 px from the nearest; a local field fitted them better with F 5.0 and 4.8 only, under 8, the warp "
     "they could hide, carried to a corner, came to 0.64 and 0.68 px and the maps refitted without the tiles "
     "nearest a corner missed by 0.94 and 0.75 px, each under its limit: both channels 2.2 and 2.5 px off, "
     "unflagged (the warp the tiles show faintly is counted with the one they could hide since: 0.80 and 0.85 px)"},
    {"all-defects-warp", small_frame_px, 92000, two_signs,
     "warps of 2 and 1.5 px under every defect, both maps global: refitted without the tiles nearest a corner, "
     "they missed them by 1.18 and 0.96 px carried to it (limit 1.2), and the faint warp carried to a corner came "
     "to 0.65 and 0.64 px (limit 0.7); each just under its limit, both channels 1.7 px off, unflagged"},
    {"worst", bench_frame_px, 45000, "^red: the map may be off by [0-9.]+ px at the",
     "drawn afresh again, full size: red keeps 31 sure tiles, none within 840 px of the output's top right "
     "corner, and a warp hidden among them, carried there, reached 0.66 px, just under its limit: the corner was "
     "3.1 px off, unflagged; tiles of weaker peaks, kept since, show the warp and where the map may be off"},
    {"defects-warp-tuned", small_frame_px, 118000, local_field_carried,
     "a local map whose field levels off beyond its last tiles: red's tile nearest the output's top left corner "
     "lies 136 px from it, more than the field's nodes lie apart, and the warp bent on to leave the corner 1.65 "
     "px off, while the tiles, held out or not, said nothing"},
};

TEST(PlateStudy, PlatesOnceMissedAreRightOrSaidToBeSuspect)
{
    for (const once_missed& m : missed_plates) {
        SCOPED_TRACE(std::string(m.name) + " drawn with " + std::to_string(m.drawn_with) + ": " + m.why);
        const auto [r, e] = registered(reseeded(sized_case(m.frame_px, m.name), m.drawn_with));
        EXPECT_TRUE(e.max_over_grid <= 1 || r.suspect) << e.max_over_grid;
        if (e.max_over_grid > 1) {
            EXPECT_TRUE(says(r, m.reason));
        }
        // The readable line joins the reasons with "; ": none may hold one of its own.
        for (const std::string& w : r.why) EXPECT_EQ(w.find("; "), std::string::npos) << w;
    }
}

// A model forced on a plate it cannot follow leaves its tiles far from the
// map: that is the model's misfit, said by the residual and by the affine map
// the tiles favour (as a rival of a model chosen would be; not under
// --integer, whose rounding alone moves the map), not the tiles' imprecision.
// Tiles that are imprecise (low contrast) are still said to be so.
TEST(PlateStudy, AForcedModelsMisfitIsNotBlamedOnTheTiles)
{
    const std::vector<named_case> cases = study_cases(small_frame_px);
    const auto translation = [](bool integer) {
        reg::registration_options o;
        o.model = reg::model_kind::translation;
        o.integer = integer;
        return o;
    };
    reg::registration_options similarity;
    similarity.model = reg::model_kind::similarity;
    const struct {
        const char* name;
        reg::registration_options options;
        bool imprecise;  // whether the tiles are said to be imprecise
        bool rival;      // whether an affine map is said to fit them better
    } forced[] = {{"rotate-1", translation(false), false, true},
                  {"rotate-1", translation(true), false, false},
                  {"vignetting", translation(false), false, true},
                  {"shear", similarity, false, true},
                  {"low-contrast", similarity, true, false}};
    for (const auto& f : forced) {
        SCOPED_TRACE(std::string(f.name) + (f.options.integer ? " --integer" : ""));
        const auto [r, e] = registered(study_case(cases, f.name), f.options);
        EXPECT_TRUE(r.suspect);
        EXPECT_EQ(says(r, "px imprecise apiece"), f.imprecise);
        EXPECT_EQ(says(r, ": an affine model fits the tiles better \\(F [0-9.]+\\) and lies [0-9.]+ px from the " +
                              std::string(reg::model_name(*f.options.model)) + " model at the output's"),
                  f.rival);
        if (!f.imprecise) {
            EXPECT_TRUE(says(r, "residual p95"));
        }
    }
}

// A local field forced on a plate too soft for its few sure tiles to carry
// one: each channel gets the widest model they do carry, and the readable
// line says so. It fell back to a translation, which left the scene's small
// rotation and scale 1.3 px off at a corner. (Drawn with 6000: on the first
// drawing red's tiles, surveyed around a coarser level's affine map since,
// carry a local field of their own, which leaves its corners unmeasured and
// says so.)
TEST(PlateStudy, AForcedModelTooFewTilesCarryGivesWayToTheWidestTheyDo)
{
    reg::registration_options local;
    local.model = reg::model_kind::local;
    const named_case& soft = sized_case(small_frame_px, "smooth-scene");
    {
        const auto [r, e] = registered(soft, local);
        EXPECT_TRUE(e.max_over_grid <= 0.5 || r.suspect) << e.max_over_grid;
    }
    const auto [r, e] = registered(reseeded(soft, 6000), local);
    EXPECT_LE(e.max_over_grid, 0.5);
    EXPECT_EQ(r.model, reg::model_kind::affine);
    for (const channel c : {channel::red, channel::blue}) {
        EXPECT_FALSE(r.transform[c].field.has_value());
        const std::string said = std::string(channel_name(c)) +
                                 ": the local model needs 40 tiles that agree on it, and [0-9]+ did \\(an affine one "
                                 "was fitted\\)";
        EXPECT_TRUE(says(r, said)) << said;
    }
}

// Plates once grossly off (more than 2.5 px somewhere on the output), what
// had taken them there, and how close they must now be.
struct once_gross {
    const char* name;
    int frame_px;
    std::uint64_t drawn_with;
    double within;  // pixels, anywhere on the output
    const char* why;
    const char* reason = nullptr;  // a pattern a reason matches, where one must be given
};

const once_gross gross_plates[] = {
    {"border-dark", bench_frame_px, 35000, 0.5,
     "the dark border's blurred edge, a few pixels in on the coarse level, lay in the usable area there: a "
     "straight edge lying still in every frame outscored the picture, and red was 82 px off"},
    {"warp-2px-affine", bench_frame_px, 36000, 2.5,
     "grain left 31 sure tiles at full resolution, too few to fit a local field on, so a similarity was fitted "
     "over the 2 px warp the tiles of the level above had shown: 4.5 px off at a corner"},
    {"worst", small_frame_px, 42000, 3.0,
     "blue, far shifted and grainy, kept 8 sure tiles on the second level, enough for its 1 degree rotation and "
     "1 % scale, and 3 on the next: a translation fitted to those 3 replaced the similarity, and the output was "
     "8 px off at its centre and 13 px at a corner (the warp of 2 px left it 2.6 px off, said to be suspect)",
     "^blue: its tiles carry only a translation \\([0-9]+ of [0-9]+ agree on it\\): a similarity map measured on "
     "coarser tiles was kept$"},
};

TEST(PlateStudy, PlatesOnceGrosslyOffAreNoLonger)
{
    for (const once_gross& g : gross_plates) {
        SCOPED_TRACE(std::string(g.name) + " drawn with " + std::to_string(g.drawn_with) + ": " + g.why);
        const auto [r, e] = registered(reseeded(sized_case(g.frame_px, g.name), g.drawn_with));
        EXPECT_LE(e.max_over_grid, g.within);
        if (g.reason) {
            EXPECT_TRUE(says(r, g.reason)) << g.reason;
        }
        // Each channel still more than a pixel off is named.
        for (const channel c : {channel::red, channel::blue})
            if (e.channel_max[c] > 1) {
                EXPECT_TRUE(says(r, std::string("^") + channel_name(c) + ": ")) << channel_name(c);
            }
    }
}

TEST(PlateStudy, UnusablePlatesAreSuspect)
{
    for (const named_unusable& u : unusable_cases()) {
        SCOPED_TRACE(u.name);
        const study_plate plate = make_unusable(u.kind, {small_frame_px, small_frame_px * 4 / 5}, u.seed);
        const reg::registration r = reg::register_frames(plate.frames, {});
        EXPECT_TRUE(r.suspect);
        EXPECT_FALSE(r.why.empty());
    }
}

}  // namespace
}  // namespace zorv::study

// plate_study: every planted plate of the study through the registration with
// its default options (or a forced model), and how far the output lands from
// the planted truth.
//
//   plate_study [--small] [--case TEXT] [--set tuning|judging] [--reseed N] [--model M]
//
// --small runs the 600-pixel plates instead of the 3000-pixel ones; --case
// keeps the cases whose name holds TEXT; --set keeps one set; --reseed N
// draws every case's scene, defects and warp afresh (seed + N), the same
// transforms otherwise: plates no setting was tuned on; --model forces a
// model (translation, similarity, affine, local, or integer: whole-pixel
// translations), as zorvane-align's --model and --integer do.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bench/plate_study.h"

namespace {

using namespace zorv;
using namespace zorv::study;

struct outcome {
    bool tuning = false;
    case_error error;
    bool suspect = false;
    double ms = 0;
    int channels_off = 0;    // channels more than a pixel off somewhere
    int channels_named = 0;  // of those, the ones a reason names
};

// Whether a reason names the channel: a plate flagged for its other channel
// alone would leave this one trusted.
bool named(const reg::registration& r, channel c)
{
    const std::string prefix = std::string(channel_name(c)) + ":";
    return std::any_of(r.why.begin(), r.why.end(), [&](const std::string& w) { return w.rfind(prefix, 0) == 0; });
}

bool good(const case_error& e) { return e.centre <= 0.25 && e.corner_max <= 0.5; }

std::string joined(const std::vector<std::string>& why)
{
    std::string out;
    for (const std::string& w : why) {
        if (!out.empty()) out.append("; ");
        out.append(w);
    }
    return out;
}

// The largest difference between the engine's own evaluation of its
// transforms and the study's reading of registration.h, over the output.
double evaluation_gap(const reg::registration& r)
{
    const double w = std::max(r.output_area.width(), 1), h = std::max(r.output_area.height(), 1);
    double gap = 0;
    for (int j = 0; j <= 8; ++j)
        for (int i = 0; i <= 8; ++i) {
            const reg::point_d p{(w - 1) * i / 8, (h - 1) * j / 8};
            for (channel c : all_channels) {
                const reg::point_d a = r.transform[c](p), b = evaluate(r.transform[c], p);
                gap = std::max(gap, std::hypot(a.x - b.x, a.y - b.y));
            }
        }
    return gap;
}

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The summary of some outcomes, in the study's words.
std::string summary(const char* label, const std::vector<outcome>& all)
{
    int gross = 0, good_count = 0, off = 0, off_flagged = 0, good_flagged = 0, channels_off = 0, channels_named = 0;
    std::vector<double> times;
    for (const outcome& o : all) {
        channels_off += o.channels_off, channels_named += o.channels_named;
        gross += o.error.max_over_grid > 2.5;
        if (good(o.error)) good_count += 1, good_flagged += o.suspect;
        if (o.error.max_over_grid > 1) off += 1, off_flagged += o.suspect;
        times.push_back(o.ms);
    }
    const int n = int(all.size());
    char text[400];
    std::snprintf(text, sizeof text,
                  "%s %d cases: gross (>2.5 px) %d, centre<=0.25 & corners<=0.5: %d/%d, off>1px flagged: %d/%d, good "
                  "flagged: %d/%d, channels off>1px named: %d/%d, median time %.0f ms",
                  label, n, gross, good_count, n, off_flagged, off, good_flagged, good_count, channels_named,
                  channels_off, median(times));
    return text;
}

// A forced model by name into the registration's options; false for an unknown name.
bool forced(const std::string& name, reg::registration_options& options)
{
    if (const std::optional<reg::model_kind> m = reg::model_named(name)) {
        options.model = m;
        return true;
    }
    if (name != "integer") return false;
    options.model = reg::model_kind::translation;
    options.integer = true;
    return true;
}

double milliseconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    int frame_px = bench_frame_px;
    std::string only, set;
    std::uint64_t reseed = 0;
    reg::registration_options options;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--small"))
            frame_px = small_frame_px;
        else if (!std::strcmp(argv[i], "--case") && i + 1 < argc)
            only = argv[++i];
        else if (!std::strcmp(argv[i], "--set") && i + 1 < argc)
            set = argv[++i];
        else if (!std::strcmp(argv[i], "--reseed") && i + 1 < argc)
            reseed = std::strtoull(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--model") && i + 1 < argc && forced(argv[++i], options))
            continue;
        else {
            std::fprintf(stderr,
                         "usage: plate_study [--small] [--case TEXT] [--set tuning|judging] [--reseed N] "
                         "[--model translation|similarity|affine|local|integer]\n");
            return 2;
        }
    }

    std::vector<named_case> cases = study_cases(frame_px);
    for (named_case& c : cases) c = reseeded(c, reseed);
    std::erase_if(cases, [&](const named_case& c) {
        return c.name.find(only) == std::string::npos || (set == "tuning" && !c.tuning) ||
               (set == "judging" && c.tuning);
    });
    std::size_t planted_width = 7;
    for (const named_case& c : cases) planted_width = std::max(planted_width, describe(c.planted).size());

    std::printf("plates of %d pixels; error in pixels of the output against the planted truth\n", frame_px);
    std::printf("%-18s %-7s %-*s %-11s %-7s %7s %7s %7s %7s %7s %7s  %s\n", "case", "set", int(planted_width),
                "planted", "model", "suspect", "centre", "corner", "max", "p95", "true95", "ms", "why");
    std::vector<outcome> outcomes;
    for (const named_case& c : cases) {
        const study_plate plate = make_case(c.planted);
        const auto start = std::chrono::steady_clock::now();
        const reg::registration r = reg::register_frames(plate.frames, options);
        outcome o{c.tuning, measure(plate, r), r.suspect, milliseconds_since(start)};
        for (const channel ch : all_channels)
            if (ch != r.reference && o.error.channel_max[ch] > 1) o.channels_off += 1, o.channels_named += named(r, ch);
        outcomes.push_back(o);
        std::printf("%-18s %-7s %-*s %-11s %-7s %7.3f %7.3f %7.3f %7.3f %7.3f %7.0f  %s\n", c.name.c_str(),
                    c.tuning ? "tuning" : "judging", int(planted_width), describe(c.planted).c_str(),
                    reg::model_name(r.model), r.suspect ? "yes" : "no", o.error.centre, o.error.corner_max,
                    o.error.max_over_grid, r.residual.p95, o.error.at_tiles_p95, o.ms, joined(r.why).c_str());
        if (const double gap = evaluation_gap(r); gap > 1e-6)
            std::printf("  note: the engine's transform differs from registration.h's reading by %.3g px\n", gap);
        std::fflush(stdout);
    }

    // Plates no registration should trust: a blank frame, pure noise, a frame of another scene.
    int unusable_flagged = 0, unusable_run = 0;
    if (only.empty() && set.empty())
        for (const named_unusable& u : unusable_cases()) {
            const study_plate plate = make_unusable(u.kind, {frame_px, frame_px * 4 / 5}, u.seed);
            const reg::registration r = reg::register_frames(plate.frames, options);
            unusable_run += 1, unusable_flagged += r.suspect;
            std::printf("%-18s %-7s %-*s %-11s %-7s %7s %7s %7s %7.3f %7s %7s  %s\n", u.name.c_str(), "bad",
                        int(planted_width), "(no truth)", reg::model_name(r.model), r.suspect ? "yes" : "no", "-", "-",
                        "-", r.residual.p95, "-", "-", joined(r.why).c_str());
        }

    std::vector<outcome> tuning, judging;
    for (const outcome& o : outcomes) (o.tuning ? tuning : judging).push_back(o);
    if (!tuning.empty() && !judging.empty()) {
        std::printf("%s\n", summary("  tuning", tuning).c_str());
        std::printf("%s\n", summary("  judging", judging).c_str());
    }
    std::printf("%s", summary("study", outcomes).c_str());
    if (unusable_run > 0) std::printf(", unusable plates flagged: %d/%d", unusable_flagged, unusable_run);
    std::printf("\n");
    return 0;
}

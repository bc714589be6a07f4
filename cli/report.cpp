/*
 * Turns the outcome of one input into a single line of text, either JSON or readable. Both public
 * line builders first look for a registration in the outcome: with one, the transforms, residual
 * and tile counts are told; without one, the offsets are told with either the search's confidences
 * or a note that they were given. JSON is built in ordered objects, so keys come out in the order
 * they are assigned, and is flattened by one_line as the last step. No state is kept between
 * calls.
 */
#include "cli/report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "cli/options.h"

namespace zorv::cli {
namespace {

using nlohmann::ordered_json;

std::string pair(std::int32_t a, std::int32_t b) { return std::to_string(a) + "," + std::to_string(b); }

// A missing value is written as null, so its key stays in the line.
ordered_json number_or_null(const std::optional<double>& v) { return v ? ordered_json(*v) : ordered_json(nullptr); }

ordered_json xy(point p) { return ordered_json::array({p.x, p.y}); }

// A refined outcome takes its offset where the correlation peaks, so the figure shown must come
// from that peak. The JSON and readable lines both ask here and so agree.
std::optional<double> correlation_of(const outcome& o, const offset_confidence& k)
{
    return o.refined ? k.correlation_at_peak : k.correlation;
}

// One line, with a space after every comma and colon between items: the
// library's indented form, its line breaks (never inside a string, where
// they are escaped) taken out.
std::string one_line(const ordered_json& value)
{
    // Indent 0 gives line breaks without leading spaces. The replace handler puts a substitute
    // character for bytes that are not UTF-8, where the default would throw; a file name in
    // another encoding still gets its line, though not byte for byte.
    const std::string indented = value.dump(0, ' ', false, ordered_json::error_handler_t::replace);
    std::string line;
    line.reserve(indented.size());
    for (std::size_t k = 0; k < indented.size(); ++k) {
        // A break after a comma becomes a space, the others vanish: an object with the array 3, 4
        // under "size", dumped over several lines, ends as {"size": [3, 4]}.
        if (indented[k] != '\n')
            line += indented[k];
        else if (k > 0 && indented[k - 1] == ',')
            line += ' ';
    }
    return line;
}

ordered_json confidence_of(const outcome& o)
{
    ordered_json all = ordered_json::object();
    for (const channel c : {channel::red, channel::green, channel::blue}) {
        const std::optional<offset_confidence>& k = o.confidence[c];
        // A channel without a confidence gets no key at all, rather than a null.
        if (!k) continue;
        all[channel_name(c)] = {{"correlation", number_or_null(correlation_of(o, *k))},
                                {"margin", number_or_null(k->margin)},
                                {"on_border", k->on_border},
                                {"peak", xy(k->peak)}};
    }
    return all;
}

// To a tenth of a thousandth: what is below says nothing.
double four_places(double v) { return std::round(v * 1e4) / 1e4; }

ordered_json transform_json(const reg::channel_transform& t)
{
    // Written unrounded, unlike the displacements below: m[0], m[1], m[3] and m[4] multiply pixel
    // coordinates, so an error of 0.00005 in one of them moves a point 10,000 pixels out by half a
    // pixel.
    const auto& m = t.global.m;
    ordered_json out;
    out["matrix"] = {{m[0], m[1], m[2]}, {m[3], m[4], m[5]}};
    if (t.field) {
        ordered_json displacement = ordered_json::array();
        // One [x, y] pair per node, in the field's own storage order; a reader needs "nodes" to
        // lay them out as a grid.
        for (const reg::point_d& d : t.field->d) displacement.push_back({four_places(d.x), four_places(d.y)});
        out["field"] = {{"nodes", {t.field->nodes.width, t.field->nodes.height}},
                        {"origin", {t.field->origin.x, t.field->origin.y}},
                        {"step", {t.field->step.x, t.field->step.y}},
                        {"displacement", displacement}};
    }
    return out;
}

ordered_json previews_json(const preview_files& p)
{
    ordered_json out;
    out["thumbnail"] = p.thumbnail;
    for (const char* kind : {"after", "before"}) {
        const auto& files = std::string(kind) == "after" ? p.after : p.before;
        out[kind] = ordered_json::object();
        // Names and files are matched by index alone, so both arrays must keep the order of
        // crop_places.
        for (std::size_t k = 0; k < crop_places.size(); ++k) out[kind][crop_places[k]] = files[k];
    }
    if (!p.residual.empty()) out["residual"] = p.residual;
    return out;
}

// What a batch records: the previews, the input files as they were, the options, the time taken.
void add_batch_facts(const outcome& o, ordered_json& line)
{
    // Previews can be present without a batch record, so they go in before the early return. The
    // stamp further down needs both.
    if (o.previews) line["previews"] = previews_json(*o.previews);
    if (!o.batch) return;
    auto record = [](const file_record& f) {
        return ordered_json{{"path", f.path}, {"bytes", f.bytes}, {"modified_ns", f.modified_ns}, {"hash", f.hash}};
    };
    line["source"] = ordered_json::array();
    for (const file_record& f : o.batch->sources) line["source"].push_back(record(f));
    if (o.batch->output_file) line["output_file"] = record(*o.batch->output_file);
    if (o.previews) line["previews_stamp"] = o.batch->previews_stamp;
    line["options"] = o.batch->options;
    // Kept to the millisecond: 1.23456 becomes 1.235.
    line["seconds"] = std::round(o.batch->seconds * 1000) / 1000;
    line["finished"] = o.batch->finished;
}

// The registration must be present, since it is dereferenced unchecked; json_line tests for it
// before calling. The "method" key is written only here, which sets these lines apart from the
// window's.
std::string registered_json_line(const outcome& o)
{
    const reg::registration& r = *o.registration;
    ordered_json line;
    line["input"] = o.input;
    line["output"] = o.output ? ordered_json(*o.output) : ordered_json(nullptr);
    line["reference"] = channel_name(o.reference);
    line["method"] = "register";
    line["model"] = reg::model_name(r.model);
    line["size"] = {o.dims.width, o.dims.height};
    line["crop"] = {r.output_area.left, r.output_area.top, r.output_area.width(), r.output_area.height()};
    line["offsets"] = ordered_json::object();
    line["transform"] = ordered_json::object();
    for (const channel c : {channel::red, channel::green, channel::blue}) {
        line["offsets"][channel_name(c)] = xy(o.offsets[c]);
        line["transform"][channel_name(c)] = transform_json(r.transform[c]);
    }
    line["residual"] = {{"p50", four_places(r.residual.p50)},
                        {"p95", four_places(r.residual.p95)},
                        {"max", four_places(r.residual.max)}};
    line["tiles"] = {{"used", r.tiles_used}, {"tried", r.tiles_tried}};
    line["suspect"] = r.suspect;
    line["why"] = r.why;
    add_batch_facts(o, line);
    return one_line(line);
}

// A channel's transform in words: where its content lies at the output's
// centre, in its frame's pixels from where the reference's lies (right and
// down positive: the opposite of its offset), its rotation and its change
// of scale against the reference.
std::string transform_in_words(const reg::registration& r, channel c)
{
    // The middle of pixel indices that run from 0 to width - 1: a width of 5 gives 2, a width of 4
    // gives 1.5.
    const reg::point_d centre{(r.output_area.width() - 1) / 2.0, (r.output_area.height() - 1) / 2.0};
    const reg::point_d here = r.transform[c](centre), ref = r.transform[r.reference](centre);
    const auto& m = r.transform[c].global.m;
    const double degrees = rotation_degrees(m), scale = scale_percent(m);
    return std::string(channel_name(c)) + " content at " + fixed(here.x - ref.x, 2) + "," + fixed(here.y - ref.y, 2) +
           " px of the " + channel_name(r.reference) + "'s," + " rotation " + fixed(degrees, 3) + " deg scale " +
           (scale >= 0 ? "+" : "") + fixed(scale, 3) + " %";
}

std::string registered_readable_line(const outcome& o)
{
    const reg::registration& r = *o.registration;
    std::string s = o.input + ": " + reg::model_name(r.model);
    for (const channel c : searched_channels(o.reference)) s += ", " + transform_in_words(r, c);
    s += "; residual p50 " + fixed(r.residual.p50, 3) + " p95 " + fixed(r.residual.p95, 3) + " max " +
         fixed(r.residual.max, 3) + " px, tiles " + std::to_string(r.tiles_used) + "/" + std::to_string(r.tiles_tried);
    if (o.output) s += " -> " + *o.output;
    if (r.suspect) {
        s += "; SUSPECT:";
        const char* separator = " ";
        // The comma operator changes the separator after the first reason, so reasons a and b read
        // "SUSPECT: a; b".
        for (const std::string& why : r.why) s += separator + why, separator = "; ";
        // A local model asked for, or fitted to both channels, is no remedy to suggest.
        bool local = r.asked.model == reg::model_kind::local;
        if (!local) {
            local = true;
            // One searched channel without a field is enough to make this false and keep the
            // --model local hint.
            for (const channel c : searched_channels(o.reference)) local &= r.transform[c].field.has_value();
        }
        s += std::string("; check the output's corners, or try ") + (local ? "" : "--model local, ") +
             "a larger --max-shift or --method window";
    }
    return s;
}

}  // namespace

// std::to_chars ignores the locale, so the decimal mark stays a dot. It writes no terminator,
// hence the string built from two pointers. A value too long for the buffer, such as 1e60, gives
// "?".
std::string fixed(double v, int decimals)
{
    char text[48];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
    return ec == std::errc{} ? std::string(text, end) : "?";
}

// For a rotation by t with uniform scale k, the two arguments are 2k sin t and 2k cos t, so the
// scale cancels out. With m[3] = 1, m[1] = -1 and zeros on the diagonal, atan2(2, 0) gives 90
// degrees.
double rotation_degrees(const std::array<double, 6>& m)
{
    return std::atan2(m[3] - m[1], m[0] + m[4]) * 180 / 3.14159265358979323846;
}

// The determinant is the change of area, its root the change of length: 1.02 on both diagonal
// places gives 1.0404, then 1.02, so 2 %. The absolute value keeps the root real for a mirroring
// matrix, whose flip does not show in the result.
double scale_percent(const std::array<double, 6>& m)
{
    return (std::sqrt(std::fabs(m[0] * m[4] - m[1] * m[3])) - 1) * 100;
}

std::string json_string(const std::string& text) { return one_line(ordered_json(text)); }

std::string json_line(const outcome& o)
{
    if (o.registration) return registered_json_line(o);
    ordered_json line;
    line["input"] = o.input;
    line["output"] = o.output ? ordered_json(*o.output) : ordered_json(nullptr);
    line["reference"] = channel_name(o.reference);
    line["radius"] = o.radius;
    line["frame"] = {o.frame.left, o.frame.top, o.frame.width(), o.frame.height()};
    line["size"] = {o.dims.width, o.dims.height};
    line["offsets"] = ordered_json::object();
    for (const channel c : {channel::red, channel::green, channel::blue})
        line["offsets"][channel_name(c)] = xy(o.offsets[c]);
    // Offsets that were given have no search behind them, so the key is left out.
    if (o.searched) line["confidence"] = confidence_of(o);
    add_batch_facts(o, line);
    return one_line(line);
}

std::string json_error_line(const std::string& input, const std::string& error, const std::string& finished)
{
    ordered_json line{{"input", input}, {"error", error}};
    // An empty time leaves the key out.
    if (!finished.empty()) line["finished"] = finished;
    return one_line(line);
}

// Returns an empty text when there is nothing to doubt, which readable_line takes as no warning.
// Values exactly at a threshold pass.
std::string doubts(const offset_confidence& c, point offset, bool refined)
{
    std::string s;
    auto add = [&](const std::string& what) { s += (s.empty() ? "" : ", ") + what; };
    if (!c.correlation)
        add("no correlation (a flat pattern or window)");
    else if (*c.correlation < weak_correlation)
        add("correlation " + fixed(*c.correlation, 3) + " below " + fixed(weak_correlation, 1));
    if (!c.margin)
        add("no rival offset to compare with");
    else if (*c.margin < weak_margin)
        add("margin " + fixed(*c.margin, 4) + " below " + fixed(weak_margin, 2));
    if (c.on_border) add("best offset on the border of the search");
    // Widened to 64 bits before subtracting, as the difference of two 32-bit coordinates may not
    // fit in 32.
    const std::int64_t away_x = std::int64_t{offset.x} - c.peak.x, away_y = std::int64_t{offset.y} - c.peak.y;
    // The distance told is the larger of the two axes: offset 3,-2 with its peak at 1,4 is 2 and 6
    // away, so "6 px". A refined offset already follows the peak, so the remark is dropped.
    if (!refined && (away_x != 0 || away_y != 0))
        add("the pattern correlates better " + std::to_string(std::max(std::abs(away_x), std::abs(away_y))) +
            " px away (smooth content; --refine takes that offset)");
    return s;
}

std::string readable_line(const outcome& o)
{
    if (o.registration) return registered_readable_line(o);
    std::string s = o.input + ":";
    // Collected apart from the figures and appended last, after the output path.
    std::string warnings;
    const auto red = o.offsets[channel::red], green = o.offsets[channel::green], blue = o.offsets[channel::blue];
    if (!o.searched) {
        s += " offsets given: red " + pair(red.x, red.y) + ", green " + pair(green.x, green.y) + ", blue " +
             pair(blue.x, blue.y);
    } else {
        const char* separator = " ";
        for (const channel c : {channel::red, channel::green, channel::blue}) {
            const std::optional<offset_confidence>& k = o.confidence[c];
            if (!k) continue;
            const point p = o.offsets[c];
            const std::optional<double> r = correlation_of(o, *k);
            s += separator + std::string(channel_name(c)) + " " + pair(p.x, p.y) + " (correlation " +
                 (r ? fixed(*r, 3) : "none") + ", margin " + (k->margin ? fixed(*k->margin, 3) : "none") +
                 (k->on_border ? ", on the border" : "") + ")";
            // Changed only once a channel has been written, so a skipped first channel leaves no
            // stray comma.
            separator = ", ";
            const std::string d = doubts(*k, p, o.refined);
            if (!d.empty()) warnings += (warnings.empty() ? "" : "; ") + std::string(channel_name(c)) + ": " + d;
        }
        // The frame is printed as left, top, width, height, the same order --frame reads.
        s += "; reference " + std::string(channel_name(o.reference)) + ", radius " + std::to_string(o.radius) +
             ", frame " + pair(o.frame.left, o.frame.top) + "," + pair(o.frame.width(), o.frame.height());
    }
    if (o.output) s += " -> " + *o.output;
    if (!warnings.empty())
        s += "; WARNING " + warnings + "; the offset may be wrong: try a larger --radius or another --frame";
    return s;
}

}  // namespace zorv::cli

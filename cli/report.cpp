#include "cli/report.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "cli/options.h"

namespace zorv::cli {
namespace {

using nlohmann::ordered_json;

std::string fixed(double v, int decimals)
{
    char text[48];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
    return ec == std::errc{} ? std::string(text, end) : "?";
}

std::string pair(std::int32_t a, std::int32_t b) { return std::to_string(a) + "," + std::to_string(b); }

ordered_json number_or_null(const std::optional<double>& v) { return v ? ordered_json(*v) : ordered_json(nullptr); }

ordered_json xy(point p) { return ordered_json::array({p.x, p.y}); }

std::optional<double> correlation_of(const outcome& o, const offset_confidence& k)
{
    return o.refined ? k.correlation_at_peak : k.correlation;
}

// One line, with a space after every comma and colon between items: the
// library's indented form, its line breaks (never inside a string, where
// they are escaped) taken out.
std::string one_line(const ordered_json& value)
{
    const std::string indented = value.dump(0, ' ', false, ordered_json::error_handler_t::replace);
    std::string line;
    line.reserve(indented.size());
    for (std::size_t k = 0; k < indented.size(); ++k) {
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
        if (!k) continue;
        all[channel_name(c)] = {{"correlation", number_or_null(correlation_of(o, *k))},
                                {"margin", number_or_null(k->margin)},
                                {"on_border", k->on_border},
                                {"peak", xy(k->peak)}};
    }
    return all;
}

}  // namespace

std::string json_string(const std::string& text) { return one_line(ordered_json(text)); }

std::string json_line(const outcome& o)
{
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
    if (o.searched) line["confidence"] = confidence_of(o);
    return one_line(line);
}

std::string json_error_line(const std::string& input, const std::string& error)
{
    return one_line(ordered_json{{"input", input}, {"error", error}});
}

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
    const point away{offset.x - c.peak.x, offset.y - c.peak.y};
    if (!refined && away != point{})
        add("the pattern correlates better " + std::to_string(std::max(std::abs(away.x), std::abs(away.y))) +
            " px away (smooth content; --refine takes that offset)");
    return s;
}

std::string readable_line(const outcome& o)
{
    std::string s = o.input + ":";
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
            separator = ", ";
            const std::string d = doubts(*k, p, o.refined);
            if (!d.empty()) warnings += (warnings.empty() ? "" : "; ") + std::string(channel_name(c)) + ": " + d;
        }
        s += "; reference " + std::string(channel_name(o.reference)) + ", radius " + std::to_string(o.radius) +
             ", frame " + pair(o.frame.left, o.frame.top) + "," + pair(o.frame.width(), o.frame.height());
    }
    if (o.output) s += " -> " + *o.output;
    if (!warnings.empty())
        s += "; WARNING " + warnings + "; the offset may be wrong: try a larger --radius or another --frame";
    return s;
}

}  // namespace zorv::cli

#include "cli/report.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstdio>

#include "cli/options.h"

namespace zorv::cli {
namespace {

// Numbers never depend on the locale: a decimal point, always.
std::string number(double v)
{
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    return ec == std::errc{} ? std::string(text, end) : "null";
}

std::string fixed(double v, int decimals)
{
    char text[48];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
    return ec == std::errc{} ? std::string(text, end) : "?";
}

std::string json_number(const std::optional<double>& v) { return v ? number(*v) : "null"; }

std::string pair(std::int32_t a, std::int32_t b) { return std::to_string(a) + "," + std::to_string(b); }

point offset_of(const channel_offsets& o, channel c) { return {o[x_slot(c)], o[y_slot(c)]}; }

// The offset at the correlation's peak: the reported one once refined to it.
point peak_of(const outcome& o, channel c, const search_confidence& k)
{
    const point p = offset_of(o.offsets, c);
    return o.refined ? p : point{p.x - k.correlation_peak.x, p.y - k.correlation_peak.y};
}

std::optional<double> correlation_of(const outcome& o, const search_confidence& k)
{
    return o.refined ? k.correlation_at_peak : k.correlation;
}

// The length of the valid UTF-8 sequence at text[k], or 0.
std::size_t utf8_length(const std::string& text, std::size_t k)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(k);
    std::size_t n = 0;
    unsigned low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF)
        n = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        n = 3, low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
    else if (lead >= 0xF0 && lead <= 0xF4)
        n = 4, low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
    if (n == 0 || k + n > text.size()) return 0;
    if (byte(k + 1) < low || byte(k + 1) > high) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (byte(k + i) < 0x80 || byte(k + i) > 0xBF) return 0;
    return n;
}

}  // namespace

std::string json_string(const std::string& text)
{
    std::string out = "\"";
    for (std::size_t k = 0; k < text.size();) {
        const auto c = static_cast<unsigned char>(text[k]);
        if (c >= 0x80) {
            const std::size_t n = utf8_length(text, k);
            out += n ? text.substr(k, n) : "\xEF\xBF\xBD";
            k += n ? n : 1;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
        ++k;
    }
    return out + "\"";
}

std::string json_line(const outcome& o)
{
    std::string s = "{\"input\": " + json_string(o.input);
    s += ", \"output\": " + (o.output ? json_string(*o.output) : "null");
    s += ", \"reference\": \"" + std::string(channel_name(o.reference)) + "\"";
    s += ", \"radius\": " + std::to_string(o.radius);
    s += ", \"frame\": [" + std::to_string(o.frame.left) + ", " + std::to_string(o.frame.top) + ", " +
         std::to_string(o.frame.width()) + ", " + std::to_string(o.frame.height()) + "]";
    s += ", \"size\": [" + std::to_string(o.dims.width) + ", " + std::to_string(o.dims.height) + "]";
    s += ", \"offsets\": {";
    const char* separator = "";
    for (const channel c : {channel::red, channel::green, channel::blue}) {
        const point p = offset_of(o.offsets, c);
        s += separator + std::string("\"") + channel_name(c) + "\": [" + std::to_string(p.x) + ", " +
             std::to_string(p.y) + "]";
        separator = ", ";
    }
    s += "}";
    if (o.searched) {
        s += ", \"confidence\": {";
        separator = "";
        for (const channel c : {channel::red, channel::green, channel::blue}) {
            const std::optional<search_confidence>& k = o.confidence[index_of(c)];
            if (!k) continue;
            const point peak = peak_of(o, c, *k);
            s += separator + std::string("\"") + channel_name(c) +
                 "\": {\"correlation\": " + json_number(correlation_of(o, *k)) +
                 ", \"margin\": " + json_number(k->margin) + ", \"on_border\": " + (k->on_border ? "true" : "false") +
                 ", \"peak\": [" + std::to_string(peak.x) + ", " + std::to_string(peak.y) + "]}";
            separator = ", ";
        }
        s += "}";
    }
    return s + "}";
}

std::string json_error_line(const std::string& input, const std::string& error)
{
    return "{\"input\": " + json_string(input) + ", \"error\": " + json_string(error) + "}";
}

std::string doubts(const search_confidence& c, bool refined)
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
    const point d = c.correlation_peak;
    if (!refined && d != point{})
        add("the pattern correlates better " + std::to_string(std::max(std::abs(d.x), std::abs(d.y))) +
            " px away (smooth content; --refine takes that offset)");
    return s;
}

std::string readable_line(const outcome& o)
{
    std::string s = o.input + ":";
    std::string warnings;
    if (!o.searched) {
        s += " offsets given: red " + pair(o.offsets[red_x], o.offsets[red_y]) + ", green " +
             pair(o.offsets[green_x], o.offsets[green_y]) + ", blue " + pair(o.offsets[blue_x], o.offsets[blue_y]);
    } else {
        const char* separator = " ";
        for (const channel c : {channel::red, channel::green, channel::blue}) {
            const std::optional<search_confidence>& k = o.confidence[index_of(c)];
            if (!k) continue;
            const point p = offset_of(o.offsets, c);
            const std::optional<double> r = correlation_of(o, *k);
            s += separator + std::string(channel_name(c)) + " " + pair(p.x, p.y) + " (correlation " +
                 (r ? fixed(*r, 3) : "none") + ", margin " + (k->margin ? fixed(*k->margin, 3) : "none") +
                 (k->on_border ? ", on the border" : "") + ")";
            separator = ", ";
            const std::string d = doubts(*k, o.refined);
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

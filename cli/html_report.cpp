/*
 * Builds one HTML page from a batch's log lines and writes it to a folder as index.html.
 * write_html_report makes the folder absolute; report_page parses each line, row_of gives it a
 * verdict, and the sorted rows go through summary_html and row_html. Small readers such as
 * text_at, object_at and point_of stand between the JSON and the markup, giving an empty or
 * default value where a key is missing or holds another type. The verdicts, the class names, the
 * style and the script rely on each other's exact words, so they have to change together.
 */
#include "cli/html_report.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/errors.h"
#include "cli/batch_log.h"
#include "cli/report.h"
#include "core/posix_file.h"
#include "register/registration.h"

namespace zorv::cli {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The order matters twice: sort_rows puts smaller values first, and row_html uses the value as an
// index into its class names. A new verdict needs a place in that array and a rule in the style.
enum class verdict { failed, suspect, good };

// One input's line with what the page derives from it. row_of fills everything but `files`, which
// report_page sets afterwards from what is on disk.
struct row {
    json line;
    verdict kind = verdict::good;
    double p95 = 0;       // pixels; 0 without a residual
    still_written files;  // whether its output and previews are still the ones it wrote
};

// Serves text and quoted attributes alike, hence both kinds of quote. Text must pass through once
// only: a second pass would turn "&lt;" into "&amp;lt;". Bytes beyond ASCII stay as they are,
// since the page declares UTF-8.
std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// Empty also stands for a missing key or a value that is not a string, which callers treat as not
// given.
std::string text_at(const json& line, const char* key)
{
    const auto it = line.find(key);
    return it != line.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A missing number reads as 0. Where 0 and missing must be told apart, optional_number is used
// instead.
double number_at(const json& value, const char* key)
{
    const auto it = value.find(key);
    return it != value.end() && it->is_number() ? it->get<double>() : 0;
}

// A file's address from the report's folder: relative, each byte outside the
// unreserved set percent-encoded, so that any name works as a link.
std::string address_of(const std::string& path, const fs::path& folder)
{
    if (path.empty()) return {};
    std::error_code e;
    const fs::path absolute = fs::absolute(path, e).lexically_normal();
    // The folder has to be absolute and normal, as write_html_report makes it. If one path were
    // absolute and the other not, lexically_relative would give an empty path, and the loop below
    // would fall back on the absolute one.
    const std::string relative = absolute.lexically_relative(folder).generic_string();
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : relative.empty() ? absolute.generic_string() : relative) {
        // "a b#1.tif" becomes "a%20b%231.tif". A colon is encoded too, so a name with one is not
        // taken for a URL scheme. The byte is unsigned, which isalnum needs and which keeps c >> 4
        // within the 16 digits.
        if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~')
            out += char(c);
        else
            out += '%', out += hex[c >> 4], out += hex[c & 15];
    }
    return out;
}

// An object member, or an empty object: logs from elsewhere may lack a key or hold another type.
json object_at(const json& value, const char* key)
{
    // The empty object lets callers go on with find, value or items without a check: they simply
    // find nothing.
    const auto it = value.find(key);
    return it != value.end() && it->is_object() ? *it : json::object();
}

std::optional<double> optional_number(const json& k, const char* key)
{
    const auto it = k.find(key);
    return it != k.end() && it->is_number() ? std::optional(it->get<double>()) : std::nullopt;
}

// An offset [X, Y] of a log's line; beyond any picture's size, none.
point point_of(const json& xy)
{
    constexpr std::int64_t most = std::int64_t{1} << 24;
    if (!xy.is_array() || xy.size() != 2 || !xy[0].is_number_integer() || !xy[1].is_number_integer()) return {};
    const std::int64_t x = xy[0].get<std::int64_t>(), y = xy[1].get<std::int64_t>();
    // Tested before the narrowing to 32 bits, which could otherwise turn a huge value into a
    // small, believable one: 4294967297 would become 1.
    if (x < -most || x > most || y < -most || y > most) return {};
    return {std::int32_t(x), std::int32_t(y)};
}

// A window line's confidence in a channel's offset, as the search gave it.
offset_confidence confidence_from(const json& k)
{
    offset_confidence c;
    if (!k.is_object()) return c;
    c.correlation = optional_number(k, "correlation");
    c.margin = optional_number(k, "margin");
    // Compared with true and not converted, so a value of another type counts as false instead of
    // throwing.
    c.on_border = k.contains("on_border") && k["on_border"] == true;
    c.peak = point_of(k.value("peak", json()));
    return c;
}

point offset_of(const json& line, const std::string& channel)
{
    return point_of(object_at(line, "offsets").value(channel, json()));
}

row row_of(const json& line)
{
    row r;
    r.line = line;
    // A failed line is read no further. Its p95 stays 0, so failed rows tie in sort_rows and come
    // out in order of their input.
    if (line.contains("error")) {
        r.kind = verdict::failed;
        return r;
    }
    r.p95 = number_at(object_at(line, "residual"), "p95");
    r.kind = line.contains("suspect") && line["suspect"] == true ? verdict::suspect : verdict::good;
    // The window's search has no verdict of its own: its line's doubts are the readable line's warnings.
    const json confidence = object_at(line, "confidence");
    // The setting is found again in the text that options_text wrote; a line without "options"
    // counts as not refined.
    const bool refined = text_at(line, "options").find("--refine") != std::string::npos;
    // One doubt about one channel is enough. The loop can only raise the verdict to suspect, so it
    // does not clear a line that already said so itself, and a line without "confidence" passes
    // through unchanged.
    for (const auto& [name, k] : confidence.items())
        if (!doubts(confidence_from(k), offset_of(line, name), refined).empty()) r.kind = verdict::suspect;
    return r;
}

// Failed first, then suspect, then the rest; each by residual p95, the largest first.
void sort_rows(std::vector<row>& rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const row& a, const row& b) {
        if (a.kind != b.kind) return a.kind < b.kind;
        // Compared for inequality first, so that equal residuals fall through to the input's name;
        // the stable sort keeps the given order of rows equal in that as well.
        if (a.p95 != b.p95) return a.p95 > b.p95;
        return text_at(a.line, "input") < text_at(b.line, "input");
    });
}

// A channel's matrix [[a, b, c], [d, e, f]] from a line's transform, when it is one.
std::optional<std::array<double, 6>> matrix_of(const json& transform, const std::string& c)
{
    const json m = object_at(transform, c.c_str()).value("matrix", json());
    if (!m.is_array() || m.size() != 2) return std::nullopt;
    std::array<double, 6> out{};
    // Goes row by row: k = 4 is row 1, column 1, the e of the matrix. The result is a, b, c, d, e,
    // f in one run, which transform_words indexes by 3 * row.
    for (std::size_t k = 0; k < 6; ++k) {
        const json& row = m[k / 3];
        if (!row.is_array() || row.size() != 3 || !row[k % 3].is_number()) return std::nullopt;
        out[k] = row[k % 3].get<double>();
    }
    return out;
}

// Two finite numbers [x, y] from a line.
std::optional<reg::point_d> pair_of(const json& xy)
{
    if (!xy.is_array() || xy.size() != 2 || !xy[0].is_number() || !xy[1].is_number()) return std::nullopt;
    const reg::point_d p{xy[0].get<double>(), xy[1].get<double>()};
    // An infinite coordinate would spread through the sums made with it, so the pair is refused
    // whole.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    return p;
}

// A local model's field, output pixels -> the displacement added to its matrix,
// from a line's transform: none where the channel has none; for a field the
// line does not describe whole (a log from elsewhere), nothing at all.
std::optional<std::optional<reg::displacement_grid>> field_of(const json& transform, const std::string& c)
{
    const json f = object_at(transform, c.c_str()).value("field", json());
    // The two layers of optional mean different things. A filled outer one holding nothing says
    // the channel has no field, which counts as no displacement; an empty outer one says there is
    // a field but it cannot be used, and transform_words then gives no words rather than a wrong
    // shift.
    if (f.is_null()) return std::optional<reg::displacement_grid>{};
    const json nodes = f.is_object() ? f.value("nodes", json()) : json();
    const json d = f.is_object() ? f.value("displacement", json()) : json();
    if (!nodes.is_array() || nodes.size() != 2 || !nodes[0].is_number_integer() || !nodes[1].is_number_integer())
        return std::nullopt;
    const std::int64_t across = nodes[0].get<std::int64_t>(), down = nodes[1].get<std::int64_t>();
    // f is an object by here: for another type `nodes` stayed null and the function has returned.
    // Calling value() on a non-object would throw.
    const auto origin = pair_of(f.value("origin", json())), step = pair_of(f.value("step", json()));
    // The order of the tests matters: both counts are bounded before they are multiplied, so the
    // product is at most 4096 * 4096 = 16777216. The list must then hold exactly one displacement
    // for each node, and a step of zero or less is refused.
    if (across < 2 || down < 2 || across > 4096 || down > 4096 || !d.is_array() ||
        d.size() != std::size_t(across * down) || !origin || !step || !(step->x > 0) || !(step->y > 0))
        return std::nullopt;
    reg::displacement_grid grid{{int(across), int(down)}, *origin, *step, {}};
    for (const json& node : d) {
        const auto v = pair_of(node);
        if (!v) return std::nullopt;
        grid.d.push_back(*v);
    }
    return std::optional{std::move(grid)};
}

// A channel's transform in words: its content's shift from the reference's at
// the output's centre (its local field's displacement there included),
// rotation and scale.
std::string transform_words(const json& line, const std::string& name)
{
    const json transform = object_at(line, "transform");
    const json crop = line.value("crop", json());
    const auto m = matrix_of(transform, name), r = matrix_of(transform, text_at(line, "reference"));
    // Without both matrices and a numeric crop the text is empty, and the paragraph facts_html
    // puts round it stays blank.
    if (!m || !r || !crop.is_array() || crop.size() != 4 || !crop[2].is_number() || !crop[3].is_number()) return {};
    // Pixels count from 0 to width - 1, so the middle of 101 columns is 50 and that of 100 is
    // 49.5.
    const double cx = (crop[2].get<double>() - 1) / 2, cy = (crop[3].get<double>() - 1) / 2;
    // Applies one row of a matrix to the centre (cx, cy, 1): row 0 gives x, row 1 gives y.
    const auto at = [cx, cy](const std::array<double, 6>& a, int row) {
        return a[std::size_t(3 * row)] * cx + a[std::size_t(3 * row + 1)] * cy + a[std::size_t(3 * row + 2)];
    };
    const auto field = field_of(transform, name), reference_field = field_of(transform, text_at(line, "reference"));
    if (!field || !reference_field) return {};
    const auto displaced = [cx, cy](const std::optional<reg::displacement_grid>& g) {
        return g ? g->at({cx, cy}) : reg::point_d{};
    };
    const reg::point_d moved = displaced(*field), reference_moved = displaced(*reference_field);
    // Both channels are taken at the same output point, so the difference is the shift there. With
    // cx = 50 and no fields, a row [1, 0, 3.5] gives 53.5 and an unshifted reference 50: dx is
    // 3.5.
    const double dx = at(*m, 0) + moved.x - at(*r, 0) - reference_moved.x;
    const double dy = at(*m, 1) + moved.y - at(*r, 1) - reference_moved.y;
    const double degrees = rotation_degrees(*m), scale = scale_percent(*m);
    // The result is already markup ("&deg;") and must not be escaped again. The name goes in as it
    // is, which suits the fixed channel names facts_html passes.
    return name + ": shift " + fixed(dx, 2) + ", " + fixed(dy, 2) + " px, rotation " + fixed(degrees, 3) +
           "&deg;, scale " + (scale >= 0 ? "+" : "") + fixed(scale, 3) + " %";
}

// The class "z" is what makes a picture open on a click, while `css` sets its size. `pair` is the
// same crop from the other side, before or after; it goes into data-p, where the script finds it
// to show the two together.
std::string picture(const std::string& path, const fs::path& folder, const char* css, const std::string& pair = {})
{
    if (path.empty()) return "<span class=none>no picture</span>";
    std::string tag = "<img loading=lazy decoding=async class=\"z " + std::string(css) + "\" src=\"" +
                      escaped(address_of(path, folder)) + "\" alt=\"\"";
    if (!pair.empty()) tag += " data-p=\"" + escaped(address_of(pair, folder)) + "\"";
    return tag + ">";
}

std::string crops_html(const json& previews, const fs::path& folder)
{
    const json before = object_at(previews, "before"), after = object_at(previews, "after");
    std::string out = "<div class=crops>";
    for (const bool is_after : {false, true}) {
        const json& these = is_after ? after : before;
        const json& others = is_after ? before : after;
        // The label has to stay the first child of its block: the script compares its text with
        // "after" to know which side was clicked.
        out += std::string("<div><b>") + (is_after ? "after" : "before") + "</b>";
        // Crops are paired by their key in "before" and "after". One without a counterpart gets an
        // empty pair, so no data-p, and opens alone.
        for (const auto& [place, file] : these.items())
            if (file.is_string()) out += picture(file.get<std::string>(), folder, "c", text_at(others, place.c_str()));
        out += "</div>";
    }
    return out + "</div>";
}

// The line's members choose its form: a failed one shows just its error, "model" marks a
// registration with transforms and residual, and otherwise "offsets" marks a window search.
// Warnings and time follow for the lines that have not failed.
std::string facts_html(const row& r)
{
    const json& l = r.line;
    if (r.kind == verdict::failed) return "<p class=err>" + escaped(text_at(l, "error")) + "</p>";
    std::string out;
    if (l.contains("model")) {
        out += "<p><b>" + escaped(text_at(l, "model")) + "</b></p>";
        // The reference is left out, since its shift is measured from itself.
        for (const char* c : {"red", "green", "blue"})
            if (c != text_at(l, "reference")) out += "<p>" + transform_words(l, c) + "</p>";
        const json res = object_at(l, "residual");
        out += "<p>residual p50 " + fixed(number_at(res, "p50"), 3) + ", p95 " + fixed(number_at(res, "p95"), 3) +
               ", max " + fixed(number_at(res, "max"), 3) + " px";
        // The two counts are printed as the JSON they are and escaped, so a value of an unexpected
        // type still shows and cannot break the markup.
        const json tiles = object_at(l, "tiles");
        if (tiles.contains("used") && tiles.contains("tried"))
            out += "; tiles " + escaped(tiles["used"].dump()) + "/" + escaped(tiles["tried"].dump());
        out += "</p>";
    } else if (l.contains("offsets")) {
        out += "<p><b>window search</b></p><p>offsets";
        // Kept in a variable because items() only refers to the object it walks, and a temporary
        // could be gone before the loop runs.
        const json offsets = object_at(l, "offsets");
        for (const auto& [c, xy] : offsets.items()) out += " " + escaped(c) + " " + escaped(xy.dump());
        out += "</p>";
    }
    if (l.contains("why") && l["why"].is_array() && !l["why"].empty()) {
        out += "<ul class=why>";
        for (const json& w : l["why"]) out += "<li>" + escaped(w.is_string() ? w.get<std::string>() : w.dump());
        out += "</ul>";
    }
    if (l.contains("seconds")) out += "<p class=t>" + fixed(number_at(l, "seconds"), 2) + " s</p>";
    return out;
}

// Each row must fill the five columns of the style's grid: name, thumbnail, residual picture,
// crops and facts. A part that is absent still gets an empty cell, or the ones after it would
// slide to the left.
std::string row_html(const row& r, const fs::path& folder)
{
    static constexpr const char* classes[] = {"failed", "suspect", "ok"};
    const json& l = r.line;
    const json previews = object_at(l, "previews");
    std::string out = "<div class=\"r " + std::string(classes[int(r.kind)]) + "\"><div class=name><span class=v>" +
                      classes[int(r.kind)] + "</span> <a href=\"" + escaped(address_of(text_at(l, "input"), folder)) +
                      "\">" + escaped(text_at(l, "input")) + "</a>";
    // A file changed since under the recorded name may be another input's (another
    // run wrote it): it is neither linked nor shown as this one's.
    auto unlike_written = [](file_state f) {
        return f == file_state::changed ? "changed since written" : "not found from here";
    };
    // The output becomes a link only while it is the file this line wrote; otherwise its name
    // stays as plain text with the reason under it.
    if (!text_at(l, "output").empty() && r.files.output == file_state::as_written)
        out += "<br>&rarr; <a href=\"" + escaped(address_of(text_at(l, "output"), folder)) + "\">" +
               escaped(text_at(l, "output")) + "</a>";
    else if (!text_at(l, "output").empty())
        out +=
            "<br>&rarr; " + escaped(text_at(l, "output")) + "<p class=err>" + unlike_written(r.files.output) + "</p>";
    // The notice takes the thumbnail's cell and two empty ones follow, so the facts keep the fifth
    // column.
    if (r.files.previews != file_state::as_written)
        return out + "</div><div class=err>previews " + unlike_written(r.files.previews) +
               "</div><div></div><div></div><div class=facts>" + facts_html(r) + "</div></div>\n";
    out += "</div><div>" + picture(text_at(previews, "thumbnail"), folder, "th") + "</div><div>" +
           picture(text_at(previews, "residual"), folder, "th") + "</div>" +
           (previews.empty() ? "<div></div>" : crops_html(previews, folder)) + "<div class=facts>" + facts_html(r) +
           "</div></div>\n";
    return out;
}

// Residual p95 in tenths of a pixel, the last bin everything from 1 px up, as bars.
std::string histogram_svg(const std::vector<row>& rows)
{
    constexpr int bins = 11, bar = 36, height = 120;
    std::array<int, bins> count{};
    // Lines without a residual are left out, as their p95 of 0 would swell the first bar. The
    // value is clamped before it becomes an index, since converting a double that does not fit is
    // undefined: 0.37 goes to bin 3, and both 1.0 and 2.5 go to bin 10.
    for (const row& r : rows)
        if (r.kind != verdict::failed && r.line.contains("residual"))
            ++count[std::size_t(std::clamp(std::isfinite(r.p95) ? r.p95 * 10 : 1e9, 0.0, double(bins - 1)))];
    // At least 1, so the heights below do not divide by zero when no row has a residual.
    const int most = std::max(1, *std::max_element(count.begin(), count.end()));
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(bins * bar + 20) +
                      "\" height=\"" + std::to_string(height + 50) + "\" role=img aria-label=\"residual p95\">";
    for (int k = 0; k < bins; ++k) {
        // The fullest bin gets the whole height. A count of 3 where the most is 4 gives 3 * 120 /
        // 4 = 90, and its bar starts at y = 20 + 120 - 90 = 50, because y grows downwards in SVG.
        const int h = count[std::size_t(k)] * height / most;
        const int x = 10 + k * bar;
        svg += "<rect x=\"" + std::to_string(x + 2) + "\" y=\"" + std::to_string(20 + height - h) + "\" width=\"" +
               std::to_string(bar - 4) + "\" height=\"" + std::to_string(h) + "\" fill=\"" +
               (k >= 5 ? "#d9480f" : "#2b8a3e") + "\"/>";
        svg += "<text x=\"" + std::to_string(x + bar / 2) + "\" y=\"" + std::to_string(16 + height - h) +
               "\" text-anchor=middle font-size=11>" + std::to_string(count[std::size_t(k)]) + "</text>";
        svg += "<text x=\"" + std::to_string(x + bar / 2) + "\" y=\"" + std::to_string(height + 34) +
               "\" text-anchor=middle font-size=10>" + (k == bins - 1 ? "&#8805;1" : fixed(k / 10.0, 1)) + "</text>";
    }
    svg += "<text x=\"10\" y=\"" + std::to_string(height + 48) +
           "\" font-size=10>residual p95 of the tiles, px (orange: above 0.5 px)</text></svg>";
    return svg;
}

// Suspect inputs count as aligned too: of 10 with 2 suspect and 1 failed, the text says 9 aligned,
// 2 suspect, 1 failed. Times include those of failed lines that have one.
std::string summary_html(const std::vector<row>& rows)
{
    int suspect = 0, failed = 0;
    std::vector<double> seconds;
    for (const row& r : rows) {
        suspect += r.kind == verdict::suspect;
        failed += r.kind == verdict::failed;
        if (r.line.contains("seconds")) seconds.push_back(number_at(r.line, "seconds"));
    }
    std::sort(seconds.begin(), seconds.end());
    double total = 0;
    for (const double s : seconds) total += s;
    // Needs the sorted order. For an even count it takes the upper of the two middle values: of 1,
    // 2, 4 and 9 it is 4.
    const double median = seconds.empty() ? 0 : seconds[seconds.size() / 2];
    // The script turns each button's data-f into the body class f-doubt or f-failed, or none for
    // "all", and the style hides rows by these names.
    return "<section class=sum><div><p><b>" + std::to_string(rows.size()) + "</b> inputs: <b>" +
           std::to_string(rows.size() - std::size_t(failed)) + "</b> aligned, <b>" + std::to_string(suspect) +
           "</b> suspect, <b>" + std::to_string(failed) + "</b> failed</p><p>time " + fixed(total, 1) +
           " s in all, median " + fixed(median, 2) +
           " s per input</p><p class=filter>show: <button data-f=all>all</button> <button data-f=doubt>suspect "
           "and failed</button> <button data-f=failed>failed</button></p></div>" +
           histogram_svg(rows) + "</section>\n";
}

// The five column widths belong to the five cells row_html writes. content-visibility lets the
// browser put off rendering rows outside the view, and the 170px stands in for their height until
// then, so that a long page opens quickly.
constexpr const char* style = R"(<style>
body{font:13px/1.35 sans-serif;margin:12px;color:#222;background:#fafafa}
h1{font-size:18px;margin:0 0 8px}
.sum{display:flex;gap:32px;align-items:flex-start;margin-bottom:12px}
.r{display:grid;grid-template-columns:200px 170px 170px 400px 1fr;gap:8px;padding:6px;border-top:1px solid #ddd;
content-visibility:auto;contain-intrinsic-size:auto 170px}
.r.failed{background:#fff0f0}.r.suspect{background:#fff8e6}
.name{word-break:break-all}.v{font-weight:bold;text-transform:uppercase;font-size:11px}
.failed .v{color:#c92a2a}.suspect .v{color:#d9480f}.ok .v{color:#2b8a3e}
img.th{width:160px;cursor:zoom-in}img.c{width:64px;height:64px;cursor:zoom-in;margin-right:2px}
.crops div{display:flex;align-items:center}.crops b{width:46px;flex:none;font-weight:normal;color:#666}
.crops img{flex:none}
.facts p{margin:0 0 2px}.why{margin:2px 0;padding-left:16px;color:#a33}.err{color:#c92a2a}.t{color:#666}
body.f-doubt .r.ok,body.f-failed .r.ok,body.f-failed .r.suspect{display:none}
#big{position:fixed;inset:0;background:rgba(0,0,0,.85);display:none;align-items:center;justify-content:center;
gap:16px;cursor:zoom-out}
#big.on{display:flex}#big img{image-rendering:pixelated;max-width:48vw;max-height:90vh}
#big figure{margin:0;color:#eee;text-align:center}
</style>)";

// Click a picture to see it large (a crop beside its pair, before and after,
// at twice its size); click again to close. The filter hides rows by class.
constexpr const char* script = R"(<script>
const big=document.getElementById('big');
function fig(src,label,twice){const f=document.createElement('figure');const i=new Image();i.src=src;
if(twice)i.onload=()=>{i.style.width=2*i.naturalWidth+'px'};f.append(i);if(label){const c=document.createElement('figcaption');
c.textContent=label;f.append(c)}return f}
document.addEventListener('click',e=>{const t=e.target;
if(t.matches&&t.matches('img.z')){big.replaceChildren();const p=t.dataset.p;
if(p){const after=t.parentElement.firstChild.textContent==='after';
const b=after?p:t.getAttribute('src'),a=after?t.getAttribute('src'):p;big.append(fig(b,'before',1),fig(a,'after',1))}
else big.append(fig(t.getAttribute('src'),'',0));big.classList.add('on');return}
if(big.contains(t)){big.classList.remove('on');return}
if(t.dataset&&t.dataset.f){document.body.className=t.dataset.f==='all'?'':'f-'+t.dataset.f}});
</script>)";

}  // namespace

std::string report_page(const std::vector<std::string>& lines, const std::string& folder)
{
    std::vector<row> rows;
    for (const std::string& text : lines) {
        if (!nested_at_most(text, most_nesting)) continue;  // taking it apart would recurse that deep
        // Text that is not JSON gives a discarded value, which is no object, so the line is left
        // out of the page and of the counts.
        const json line = json::parse(text, nullptr, false);
        if (line.is_object() && line.contains("input")) {
            rows.push_back(row_of(line));
            rows.back().files = files_still_written(text);
        }
    }
    sort_rows(rows);
    const fs::path where(folder);
    std::string page =
        "<!DOCTYPE html>\n<html lang=en><head><meta charset=utf-8><title>zorvane-align report</title>"
        "<meta name=viewport content=\"width=device-width\">" +
        std::string(style) + "</head><body>\n<h1>zorvane-align report</h1>\n" + summary_html(rows);
    for (const row& r : rows) {
        try {
            // row_html returns a finished row before anything is added, so an exception leaves no
            // half-written row with open tags in the page.
            page += row_html(r, where);
        } catch (const std::exception& e) {  // a line of another shape, from a log made elsewhere
            page += "<div class=\"r failed\"><div class=name>" + escaped(text_at(r.line, "input")) +
                    "</div><div class=err>unreadable line: " + escaped(e.what()) + "</div></div>\n";
        }
    }
    // The script looks up "big" as soon as it is loaded, so the div has to come before it.
    return page + "<div id=big></div>\n" + std::string(script) + "</body></html>\n";
}

std::string write_html_report(const std::string& folder, const std::vector<std::string>& lines)
{
    std::error_code e;
    // Links are worked out against this path by address_of, which needs it absolute and normal; a
    // relative folder is resolved from the working folder.
    const fs::path where = fs::absolute(folder, e).lexically_normal();
    const std::string path = (where / "index.html").string();
    // The page is complete in memory before replace_file is called. A result other than 0 is an
    // error number and is thrown with the path.
    if (const int err = replace_file(path, report_page(lines, where.string())))
        fail(path + ": cannot write the report: " + std::strerror(err));
    return path;
}

}  // namespace zorv::cli

// The command line's option values and its report.

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "cli/batch_log.h"
#include "cli/html_report.h"
#include "cli/options.h"
#include "cli/report.h"
#include "kernel_support.h"
#include "workspace/compose.h"

namespace zorv::cli {
namespace {

TEST(options, values_are_read_strictly)
{
    EXPECT_EQ(parse_order("bgr"), (std::array{channel::blue, channel::green, channel::red}));
    EXPECT_EQ(parse_order("grb"), (std::array{channel::green, channel::red, channel::blue}));
    for (const char* bad : {"", "bg", "bgg", "bgrr", "BGR", "xyz"}) EXPECT_FALSE(parse_order(bad)) << bad;
    EXPECT_EQ(parse_channel("r"), channel::red);
    EXPECT_EQ(parse_channel("blue"), channel::blue);
    EXPECT_FALSE(parse_channel("R"));
    EXPECT_EQ(parse_frame("10,20,30,40"), (rect{10, 20, 40, 60}));
    EXPECT_EQ(parse_frame("+1,-2,3,4"), (rect{1, -2, 4, 2}));
    for (const char* bad : {"1,2,3", "1,2,3,4,5", "1,2,0,4", "1,2,3,-4", "a,b,c,d", "1,,3,4", "1,2,3,4,", " 1,2,3,4",
                            "2147483647,0,1,1", "1.5,2,3,4", "+-1,2,3,4"})
        EXPECT_FALSE(parse_frame(bad)) << bad;
    EXPECT_EQ(parse_offsets("1,-2,3,-4,5,-6"), shifts_of(channel_offsets{1, -2, 3, -4, 5, -6}));
    EXPECT_FALSE(parse_offsets("1,2,3,4,5"));
    EXPECT_FALSE(parse_integers("99999999999", 1));
    EXPECT_EQ(default_frame({3072, 1000}), (rect{1228, 400, 1842, 600}));
    EXPECT_EQ(default_radius({3072, 3100}), 153);
    EXPECT_EQ(default_radius({100, 3000}), least_radius);
}

TEST(report, json_strings_are_escaped_and_always_utf8)
{
    EXPECT_EQ(json_string("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
    EXPECT_EQ(json_string("caf\xC3\xA9 \xE2\x82\xAC"), "\"caf\xC3\xA9 \xE2\x82\xAC\"");
    EXPECT_EQ(json_string("bad \xFF \xC3 \xED\xA0\x80"),
              "\"bad \xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

TEST(report, flat_or_weakly_correlated_offsets_are_doubted)
{
    offset_confidence flat;  // no correlation: a flat pattern or window
    flat.margin = 0.0;
    offset_confidence unrelated;
    unrelated.correlation = 0.1;
    unrelated.margin = 0.5;
    EXPECT_NE(doubts(flat, {}), "");
    EXPECT_NE(doubts(unrelated, {}), "");
    offset_confidence sure{0.99, 0.5, false, {3, 4}, 0.99};
    EXPECT_EQ(doubts(sure, {3, 4}), "");
    EXPECT_NE(doubts(sure, {4, 4}), "");        // it correlates better one pixel away
    EXPECT_EQ(doubts(sure, {3, 4}, true), "");  // refined to that peak
}

}  // namespace
}  // namespace zorv::cli

namespace zorv::cli {
namespace {

// The log's rule for an input done before: the same file, the same options,
// its output and previews still there; anything else is done again.
TEST(batch_log, an_input_is_done_only_when_file_options_and_outputs_all_match)
{
    const test::temporary_folder folder;
    const std::string input = (folder.path() / "plate.tif").string(), output = (folder.path() / "out.tif").string(),
                      preview = (folder.path() / "p.png").string();
    std::ofstream(input) << std::string(3 << 20, 'x');  // beyond the two hashed MiB
    std::ofstream(output) << "written";
    std::ofstream(preview) << "written";
    const file_record now = record_of(input);
    EXPECT_EQ(now.bytes, 3 << 20);
    EXPECT_EQ(record_of(input).hash, now.hash);

    const file_record written = record_of(output);
    auto record = [](const std::string& path, std::int64_t bytes, std::int64_t modified, const std::string& hash) {
        return "{\"path\": \"" + path + "\", \"bytes\": " + std::to_string(bytes) +
               ", \"modified_ns\": " + std::to_string(modified) + ", \"hash\": \"" + hash + "\"}";
    };
    auto line = [&](const std::string& options, const std::string& out, const std::string& previews, std::int64_t bytes,
                    const std::string& hash, std::int64_t output_bytes) {
        return "{\"input\": \"" + input + "\", \"output\": \"" + out + "\", \"previews\": {\"thumbnail\": \"" +
               previews + "\"}, \"source\": [" + record(input, bytes, now.modified_ns, hash) +
               "], \"output_file\": " + record(output, output_bytes, written.modified_ns, written.hash) +
               ", \"previews_stamp\": \"" + previews_stamp({previews}) + "\", \"options\": \"" + options + "\"}";
    };
    const std::string missing = (folder.path() / "none.png").string();
    const struct {
        std::string line;
        bool done;
    } cases[] = {
        {line("--plate", output, preview, now.bytes, now.hash, written.bytes), true},
        {line("--plate --model local", output, preview, now.bytes, now.hash, written.bytes), false},
        {line("--plate", missing, preview, now.bytes, now.hash, written.bytes), false},
        {line("--plate", output, missing, now.bytes, now.hash, written.bytes), false},
        {line("--plate", output, preview, now.bytes + 1, now.hash, written.bytes), false},
        {line("--plate", output, preview, now.bytes, "fnv1a64:0000000000000000", written.bytes), false},
        {line("--plate", output, preview, now.bytes, now.hash, written.bytes + 1), false},  // replaced since
        {"{\"input\": \"" + input + "\", \"error\": \"cannot read\"}", false},
        {"{\"input\": \"" + input + "\", \"output\": \"" + output, false},  // cut short
    };
    for (const auto& c : cases) EXPECT_EQ(records_done(c.line, {now}, "--plate", output), c.done) << c.line;

    // A change in the middle of a large file is not seen (only its ends are hashed),
    // but a change at its end is, even at the same size and time.
    std::fstream(input, std::ios::in | std::ios::out).seekp((3 << 20) - 1) << 'y';
    file_record changed = record_of(input);
    changed.modified_ns = now.modified_ns;
    EXPECT_NE(changed.hash, now.hash);
}

// Within a log its order counts (one run at a time appends to it), whatever a
// clock said; between logs, the line finished last, an untimed one losing; a
// line cut short, or nested too deep to take apart safely, is no line.
TEST(batch_log, the_last_whole_line_of_each_input_counts)
{
    const std::string deep = "{\"input\": \"a\", \"z\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    const auto lines = last_lines({
        "{\"input\": \"a\", \"n\": 1, \"finished\": \"2099-01-01T00:00:00.000Z\"}\n{\"input\": \"b\"}\nnot json\n"
        "{\"input\": \"a\", \"n\": 2, \"finished\": \"2026-12-17T10:00:00.000Z\"}\n" +
            deep + "\n{\"input\": \"c\", \"n\": 5, \"finished\": \"2026-12-17T12:00:00.000Z\"}\n" +
            "{\"input\": \"d\", \"n\": 7, \"finished\": \"2026-12-17T09:00:00.000Z\"}\n",
        "{\"input\": \"b\", \"n\": 3}\n{\"input\": \"c\", \"n\": 6, \"finished\": \"2026-12-17T11:00:00.000Z\"}\n"
        "{\"input\": \"d\", \"n\": 8}\n{\"input\": \"a\", \"n\": 4",
    });
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines.at("a"), "{\"input\": \"a\", \"n\": 2, \"finished\": \"2026-12-17T10:00:00.000Z\"}");
    EXPECT_EQ(lines.at("b"), "{\"input\": \"b\", \"n\": 3}");
    EXPECT_EQ(lines.at("c"), "{\"input\": \"c\", \"n\": 5, \"finished\": \"2026-12-17T12:00:00.000Z\"}");
    // A line without a time (plain --json output) loses to one with it, in whichever log it comes.
    EXPECT_EQ(lines.at("d"), "{\"input\": \"d\", \"n\": 7, \"finished\": \"2026-12-17T09:00:00.000Z\"}");
    EXPECT_EQ(report_page({deep}, "/r").find("class=\"r "), std::string::npos);
}

}  // namespace
}  // namespace zorv::cli

namespace zorv::cli {
namespace {

// Each option that decides an output or its previews changes the options a
// log records, so that a run with it never takes another's output for done.
TEST(batch_log, every_option_that_decides_the_output_is_in_the_options_text)
{
    const job plain;
    std::vector<job> variants(13, plain);
    variants[0].kind = input_kind::plate;
    variants[1].kind = input_kind::plate, variants[1].plate_order = {channel::red, channel::green, channel::blue};
    variants[2].reference = channel::red;
    variants[3].page = 1;
    variants[4].kind = input_kind::plate, variants[4].pages = true;
    variants[5].model = reg::model_kind::affine;
    variants[6].max_shift = 0.2;
    variants[7].integer = true;
    variants[8].method = search_method::window;
    variants[9].method = search_method::window, variants[9].radius = 20;
    variants[10].method = search_method::window, variants[10].frame = rect{1, 2, 30, 40};
    variants[11].offsets = channel_shifts{};
    variants[12].previews = "/somewhere";
    std::set<std::string> texts{options_text(plain)};
    for (const job& v : variants) EXPECT_TRUE(texts.insert(options_text(v)).second) << options_text(v);
    job other_folder = variants[12];
    other_folder.previews = "/elsewhere";
    EXPECT_NE(options_text(other_folder), options_text(variants[12]));
}

// The report's verdict on a window search is the readable line's warning, and
// numbers of any size in a log from elsewhere are drawn, never indexed with.
TEST(html_report, doubtful_window_searches_are_suspect_and_odd_numbers_are_drawn)
{
    const std::string weak_margin =
        R"({"input": "w", "offsets": {"red": [1, 2]}, "confidence": {"red": {"correlation": 0.9, "margin": 0.001, "on_border": false, "peak": [1, 2]}}})";
    const std::string sure =
        R"({"input": "s", "offsets": {"red": [1, 2]}, "confidence": {"red": {"correlation": 0.9, "margin": 0.3, "on_border": false, "peak": [1, 2]}}})";
    const std::string page = report_page({weak_margin, sure, R"({"input": "h", "residual": {"p95": 1e300}})",
                                          R"({"input": "n", "residual": {"p95": -3}})"},
                                         "/r");
    // The row's class, before the link that names its input.
    auto verdict = [&page](const std::string& input) {
        const std::size_t link = page.find("\">" + input + "</a>"), row = page.rfind("class=\"r ", link);
        return link == std::string::npos ? "none" : page.substr(row + 9, page.find('"', row + 9) - row - 9);
    };
    EXPECT_EQ(verdict("w"), "suspect");
    EXPECT_EQ(verdict("s"), "ok");
    EXPECT_EQ(verdict("h"), "ok");
    EXPECT_EQ(verdict("n"), "ok");
}

// An output or previews a line records that cannot be found from where the report
// is built (or whose record is of another shape) are not linked or shown as the
// input's, and no such line stops the report.
TEST(html_report, files_not_found_as_recorded_are_said_to_be)
{
    const std::string page = report_page(
        {R"({"input": "a", "output": "/nowhere/a.png", "output_file": {"path": "/nowhere/a.png", "bytes": 1}})",
         R"({"input": "b", "output": "b.png", "output_file": {"path": 1}, "previews": {"thumbnail": "/nowhere/b.jpg"},)"
         R"( "previews_stamp": "fnv1a64:0000000000000000"})"},
        "/r");
    EXPECT_NE(page.find("/nowhere/a.png<p class=err>not found from here"), std::string::npos) << page;
    EXPECT_NE(page.find("b.png<p class=err>not found from here"), std::string::npos) << page;
    EXPECT_NE(page.find("<div class=err>previews not found from here"), std::string::npos) << page;
    EXPECT_EQ(page.find("href=\"../nowhere"), std::string::npos) << page;
}

// A local model's shift at the output's centre is its matrix's and its
// field's together, as the readable line and the offsets give it; a field the
// line does not describe whole gives no words rather than the matrix's alone.
TEST(html_report, a_local_models_shift_includes_its_field)
{
    const std::string green = R"("green": {"matrix": [[1.0, 0.0, 10.0], [0.0, 1.0, 20.0]]})";
    auto line = [&](const std::string& input, const std::string& field) {
        return R"({"input": ")" + input + R"(", "reference": "green", "model": "local", "crop": [10, 20, 101, 81], )" +
               R"("transform": {"red": {"matrix": [[1.0, 0.0, 13.0], [0.0, 1.0, 20.0]])" + field + "}, " + green +
               R"(, "blue": {"matrix": [[1.0, 0.0, 10.0], [0.0, 1.0, 20.0]]}}})";
    };
    // Nodes 50 output pixels apart from (0, 0): the centre (50, 40) lies on the middle column,
    // 0.8 of the way down to the second row.
    const std::string field =
        R"(, "field": {"nodes": [3, 2], "origin": [0.0, 0.0], "step": [50.0, 50.0], "displacement": )"
        R"([[0, 0], [1.0, -1.0], [0, 0], [0, 0], [2.0, 1.0], [0, 0]]})";
    const std::string page =
        report_page({line("local", field), line("broken", R"(, "field": {"nodes": [3, 2]})")}, "/r");
    EXPECT_NE(page.find("red: shift 4.80, 0.60 px"), std::string::npos);
    EXPECT_EQ(page.find("red: shift 3.00, 0.00 px"), std::string::npos);
}

// A suspect registration's line suggests a local model only where it was
// neither asked for nor fitted to both channels.
TEST(readable_line, a_suspect_registration_suggests_only_what_was_not_tried)
{
    auto line = [](std::optional<reg::model_kind> asked, std::vector<channel> with_field) {
        reg::registration r;
        r.asked.model = asked;
        r.output_area = {0, 0, 100, 80};
        for (const channel c : with_field)
            r.transform[c].field = reg::displacement_grid{{2, 2}, {}, {99, 79}, {{}, {}, {}, {}}};
        r.model = with_field.empty() ? reg::model_kind::affine : reg::model_kind::local;
        r.suspect = true;
        r.why = {"red: a reason"};
        outcome o;
        o.input = "p";
        o.registration = r;
        return readable_line(o);
    };
    const std::string suggested = "try --model local, a larger --max-shift or --method window";
    const std::string without = "try a larger --max-shift or --method window";
    const struct {
        std::optional<reg::model_kind> asked;
        std::vector<channel> with_field;
        bool suggests_local;
    } cases[] = {{std::nullopt, {}, true},
                 {reg::model_kind::affine, {}, true},
                 {std::nullopt, {channel::red}, true},  // blue has none
                 {std::nullopt, {channel::red, channel::blue}, false},
                 {reg::model_kind::local, {}, false}};  // asked for, too few tiles to carry it
    for (const auto& c : cases) {
        const std::string said = line(c.asked, c.with_field);
        EXPECT_NE(said.find(c.suggests_local ? suggested : without), std::string::npos) << said;
    }
}

}  // namespace
}  // namespace zorv::cli

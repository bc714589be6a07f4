/*
 * Pins the exact wording of error texts: when a closing full stop is added, and how file and
 * extension errors are put together.
 */
#include "core/errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace zorv {
namespace {

TEST(errors, the_report_adds_a_full_stop_only_after_characters_above_it)
{
    // Only the last character decides: ')' and ',' are coded below '.', so they get no full stop,
    // and empty text stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"Range check error", "Range check error."},
        {"Unknown picture file extension (.png)", "Unknown picture file extension (.png)"},
        {"Ends in a full stop.", "Ends in a full stop."},
        {"Ends in a slash/", "Ends in a slash/."},  // '/' is coded just above '.'
        {"Ends in a comma,", "Ends in a comma,"},
        {"", ""},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(with_full_stop(text), shown) << text;
}

TEST(errors, file_errors_name_the_file_and_the_reason)
{
    EXPECT_EQ(open_file_error_text("/a/b.bmp", ENOENT), "Cannot open file \"/a/b.bmp\". No such file or directory");
    EXPECT_EQ(create_file_error_text("x.bmp", EACCES), "Cannot create file \"x.bmp\". Permission denied");
    // The extension is passed without its dot and keeps its letter case.
    EXPECT_EQ(unknown_extension_text("Gif"), "Unknown picture file extension (.Gif)");
}

}  // namespace
}  // namespace zorv

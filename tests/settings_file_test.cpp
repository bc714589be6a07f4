/*
 * Checks reading and writing of settings at two levels. The ini_text tests work on strings alone:
 * ini_value looks a key up, and with_ini_value returns the whole text with one key set. The
 * settings_file tests work on real files in a temporary folder and look at the bytes, file types,
 * modes and number of entries left afterwards. Several take permissions away and skip themselves
 * when the user, such as root, is not bound by them. A folder closed for a test has to be opened
 * again before the test ends, or its contents could not be removed.
 */
#include "platform/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "kernel_support.h"
#include "platform/ini_text.h"
#include "core/posix_file.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;

// A file of another program's sections, comments, odd case and quoted values.
constexpr const char* shared_file =
    "; written by hand\n"
    "[other]\n"
    "height=1\n"
    "\n"
    "[Main]\n"
    "  HEIGHT = 500  \n"
    "name=\"  spaced  \"\n"
    "single='x'\n"
    "half=\"x\n"
    "; a comment=with equals\n"
    "keep=this\n"
    "\n"
    "[last]\n"
    "a=b\n";

TEST(ini_text, values_are_found_without_regard_to_case_blanks_or_quotes)
{
    // Quotes come off only as a matching pair: name loses both and keeps the blanks inside, while
    // half has a single quote and keeps it. The comment line contains an equals sign but still
    // must not count as a key.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"height", "500"},
        {"Height", "500"},
        {"name", "  spaced  "},
        {"single", "x"},
        {"half", "\"x"},
        {"keep", "this"},
        {"; a comment", std::nullopt},
        {"a", std::nullopt},  // a key of another section
        {"missing", std::nullopt},
    };
    for (const auto& [key, expected] : cases) EXPECT_EQ(ini_value(shared_file, "main", key), expected) << key;
    // The same key stands in two sections, so a lookup that ignored sections would return 500 or 1
    // for both.
    EXPECT_EQ(ini_value(shared_file, "other", "HEIGHT"), "1");
    EXPECT_EQ(ini_value(shared_file, "absent", "height"), std::nullopt);
    EXPECT_EQ(ini_value("", "main", "height"), std::nullopt);
}

TEST(ini_text, a_write_changes_one_line_and_leaves_every_other_as_it_was)
{
    // The line is rebuilt as key=value without its blanks, but the key keeps the file's spelling,
    // HEIGHT, and the header stays [Main]. A new key goes after the last filled line of its
    // section, so width lands before the blank line that separates [last].
    std::string text = with_ini_value(shared_file, "main", "height", "768");
    text = with_ini_value(text, "MAIN", "width", "640");
    EXPECT_EQ(text,
              "; written by hand\n"
              "[other]\n"
              "height=1\n"
              "\n"
              "[Main]\n"
              "HEIGHT=768\n"
              "name=\"  spaced  \"\n"
              "single='x'\n"
              "half=\"x\n"
              "; a comment=with equals\n"
              "keep=this\n"
              "width=640\n"
              "\n"
              "[last]\n"
              "a=b\n");
}

TEST(ini_text, a_missing_section_is_added_at_the_end)
{
    EXPECT_EQ(with_ini_value("", "main", "top", "-3"), "[main]\ntop=-3\n");
    // Line ends follow those already in the text. The last line, y=1, has none, so it is given one
    // first; otherwise the new header would be glued to it.
    EXPECT_EQ(with_ini_value("[x]\r\ny=1", "main", "top", "5"), "[x]\r\ny=1\r\n[main]\r\ntop=5\r\n");
    EXPECT_EQ(with_ini_value("[main]\r\ntop=1\r\n", "main", "TOP", "2"), "[main]\r\ntop=2\r\n");
}

// folder is declared before path because members are initialised in that order and path is built
// from it. path is not const, so that a test can point it elsewhere.
class settings_file_test : public testing::Test {
protected:
    test::temporary_folder folder;
    std::string path = (folder.path() / "zorv.ini").string();

    // The stream is a temporary, closed at the end of the statement, so the text is in the file
    // before the next line runs.
    void write(const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }
    [[nodiscard]] std::string contents() const
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(settings_file_test, a_missing_file_reads_defaults_and_the_first_write_creates_it)
{
    // Neither of the two folders exists yet, so the first write must create them as well as the
    // file. Both defaults are read before that, from a path that leads nowhere.
    path = (folder.path() / "new" / "folder" / "zorv.ini").string();
    settings_file file(path);
    EXPECT_EQ(file.read_string("main", "load_path", "/home/"), "/home/");
    EXPECT_EQ(file.read_integer("main", "radius", 8), 8);
    file.write_string("main", "load_path", "/tmp");
    file.write_integer("main", "left", -12);
    file.close();
    EXPECT_EQ(contents(), "[main]\nload_path=/tmp\nleft=-12\n");
    EXPECT_EQ(settings_file(path).read_integer("main", "left", 0), -12);
}

TEST_F(settings_file_test, integers_that_do_not_convert_give_the_default)
{
    // 0x300 is 3 * 256 = 768. 12ab is refused as a whole rather than read as 12, the empty value
    // counts as not convertible, and '1' loses its quotes before the conversion.
    write("[main]\nheight=0x300\nwidth=12ab\nmonitor=\nwindow='1'\n");
    const settings_file file(path);
    EXPECT_EQ(file.read_integer("main", "height", 0), 768);
    EXPECT_EQ(file.read_integer("main", "width", 533), 533);
    EXPECT_EQ(file.read_integer("main", "monitor", -1), -1);
    EXPECT_EQ(file.read_integer("main", "window", 0), 1);
}

TEST_F(settings_file_test, text_values_are_read_up_to_2047_characters)
{
    // A longer value is cut to its first 2047 characters without an error.
    write("[main]\nload_path=" + std::string(3000, 'p') + "\n");
    EXPECT_EQ(settings_file(path).read_string("main", "load_path", ""), std::string(2047, 'p'));
}

TEST_F(settings_file_test, a_read_only_file_fails_to_write_and_stays_as_it_was)
{
    write("[main]\nradius=12\n");
    ::chmod(path.c_str(), 0444);
    // Permission bits do not bind root, so the failure expected below would not occur.
    if (::access(path.c_str(), W_OK) == 0) GTEST_SKIP() << "this user may write any file";
    settings_file file(path);
    // The folder is still writable, and renaming a new file over the old one needs only that. The
    // refusal must therefore come from the mode of the file itself.
    EXPECT_EQ(test::failure_of([&] { file.write_integer("main", "radius", 9); }), "Unable to write to " + path);
    EXPECT_EQ(contents(), "[main]\nradius=12\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
        << "a temporary file was left behind";
}

TEST_F(settings_file_test, places_no_one_can_write_fail_and_keep_what_is_there)
{
    fs::create_directory(path);
    std::ofstream(folder.path() / "plain") << "not a folder";
    // In the first place a folder has the file's own name; in the second a plain file stands where
    // a parent folder is needed. Reads fall back to the default, and only the write reports a
    // failure.
    for (const fs::path& place : {fs::path(path), folder.path() / "plain" / "zorv.ini"}) {
        SCOPED_TRACE(place);
        settings_file file(place.string());
        EXPECT_EQ(file.read_integer("main", "radius", 8), 8);
        EXPECT_EQ(test::failure_of([&] { file.write_integer("main", "radius", 9); }),
                  "Unable to write to " + place.string());
    }
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(fs::is_regular_file(folder.path() / "plain"));
}

// Replacing a file that was there but could not be read would lose every
// section, key and comment in it: the write fails and the file stays.
TEST_F(settings_file_test, a_file_that_cannot_be_read_is_never_replaced)
{
    {
        SCOPED_TRACE("a pipe of that name");
        // Opening a pipe for reading normally waits for a writer, and there is none here, so the
        // read has to give up without blocking or the test would hang.
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        settings_file file(path);
        EXPECT_EQ(file.read_integer("main", "radius", 8), 8);
        EXPECT_EQ(test::failure_of([&] { file.write_integer("main", "radius", 9); }), "Unable to write to " + path);
        EXPECT_TRUE(fs::is_fifo(path));
        // The next block needs the name for an ordinary file.
        fs::remove(path);
    }
    {
        SCOPED_TRACE("a file we may not read");
        write("; mine\n[main]\nradius=12\n");
        ::chmod(path.c_str(), 0200);
        // With mode 0200 the file can be written but not read, so a write would be possible and
        // would lose the old text. This is the case the refusal guards.
        if (::access(path.c_str(), R_OK) == 0) GTEST_SKIP() << "this user may read any file";
        settings_file file(path);
        EXPECT_EQ(file.read_integer("main", "radius", 8), 8);
        EXPECT_EQ(test::failure_of([&] { file.write_integer("main", "radius", 9); }), "Unable to write to " + path);
        ::chmod(path.c_str(), 0600);
        EXPECT_EQ(contents(), "; mine\n[main]\nradius=12\n");
    }
}

// Text is carried byte for byte, whether or not it is UTF-8.
TEST_F(settings_file_test, text_values_keep_bytes_that_are_not_utf8)
{
    // A hex escape takes in all hex digits that follow it, and here the slash ends it. Neither
    // \xE9 before a slash nor \xFF is valid UTF-8, so a detour through decoded text would change
    // the bytes.
    const std::string latin1 = "/home/caf\xE9/\xFF\xFE";
    write("[main]\nload_path=" + latin1 + "\n");
    settings_file file(path);
    EXPECT_EQ(file.read_string("main", "load_path", ""), latin1);
    file.write_string("main", "save_path", latin1);
    EXPECT_EQ(contents(), "[main]\nload_path=" + latin1 + "\nsave_path=" + latin1 + "\n");
}

// A link stays a link and its target is written; a replaced file keeps its
// permission bits.
TEST_F(settings_file_test, writes_go_through_links_and_keep_the_files_mode)
{
    const fs::path target = folder.path() / "elsewhere" / "real.ini";
    fs::create_directory(target.parent_path());
    std::ofstream(target) << "; kept\n";
    ::chmod(target.c_str(), 0640);
    // The link's target is relative and counts from the folder holding the link, not from the
    // working directory.
    fs::create_symlink(fs::path("elsewhere") / "real.ini", path);
    settings_file(path).write_integer("main", "radius", 9);
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(contents(), "; kept\n[main]\nradius=9\n");
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    // The mask drops the file type and leaves the permission bits. A freshly created replacement
    // would have a mode of its own, so 0640 shows that the old one was carried over.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // One entry means that no temporary file stayed beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);

    // A loop of links names no file: nothing is written and the links stay.
    fs::remove(path);
    fs::create_symlink("loop.ini", path);
    fs::create_symlink("zorv.ini", folder.path() / "loop.ini");
    EXPECT_EQ(test::failure_of([&] { settings_file(path).write_integer("main", "radius", 9); }),
              "Unable to write to " + path);
    EXPECT_TRUE(fs::is_symlink(path));
}

// A folder that takes no temporary file, holding a file we may write: the
// file is written in place.
TEST_F(settings_file_test, a_writable_file_in_a_closed_folder_is_written_in_place)
{
    write("[main]\nradius=12\n");
    ::chmod(folder.path().c_str(), 0555);
    // The question is asked while the folder is closed, and the folder is opened again before any
    // skip or check, so that no way out of the test leaves it closed.
    const bool may_create = ::access(folder.path().c_str(), W_OK) == 0;
    if (!may_create) settings_file(path).write_integer("main", "radius", 9);
    ::chmod(folder.path().c_str(), 0755);
    if (may_create) GTEST_SKIP() << "this user may write in any folder";
    EXPECT_EQ(contents(), "[main]\nradius=9\n");
}

// A picture encoder writes its data, then seeks back to fill in its header,
// and may fail part way: in place, the file ends where the writer's data
// ends, and a failed writer leaves it as it was.
TEST_F(settings_file_test, a_file_written_in_place_holds_exactly_what_a_seeking_writer_left)
{
    write("old contents, longer than the new ones\n");
    ::chmod(folder.path().c_str(), 0555);
    const bool may_create = ::access(folder.path().c_str(), W_OK) == 0;
    // -1 is neither success nor an errno value, so a writer that never ran cannot pass for one
    // that did.
    int failed = 0, written = -1;
    std::string after_failure;
    if (!may_create) {
        // The writer returns 0 for success or an errno value, which replace_file_with passes on.
        // This one fails after seven bytes have gone out, and the old text must still be complete.
        failed = replace_file_with(path, [](int fd) { return ::write(fd, "partial", 7) == 7 ? EIO : errno; });
        after_failure = contents();
        // Six bytes are written, then the first two are overwritten, so the descriptor stands at 2
        // when the writer returns. The file must end at 6, where the data ends, not at that
        // position and not at the old length of 39.
        written = replace_file_with(path, [](int fd) {
            if (::write(fd, "..data", 6) != 6 || ::lseek(fd, 0, SEEK_SET) != 0 || ::write(fd, "HD", 2) != 2)
                return errno;
            return 0;
        });
    }
    ::chmod(folder.path().c_str(), 0755);
    if (may_create) GTEST_SKIP() << "this user may write in any folder";
    EXPECT_EQ(failed, EIO);
    EXPECT_EQ(after_failure, "old contents, longer than the new ones\n");
    EXPECT_EQ(written, 0);
    EXPECT_EQ(contents(), "HDdata");
}

}  // namespace
}  // namespace zorv

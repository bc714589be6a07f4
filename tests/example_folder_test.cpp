#include "app/example_folder.h"

#include <gtest/gtest.h>

#include "kernel_support.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;

// A build folder holds the examples beside the program; an installation puts
// them under its prefix's share/, which the program finds from its own folder
// wherever the prefix is, or else under a data folder.
TEST(example_folder, beside_the_program_then_under_the_prefix_then_in_the_data_folders)
{
    struct layout_case {
        const char* name;
        std::vector<const char*> folders;  // made under the test's folder
        const char* expected;              // relative to it
    } cases[] = {
        {"a build folder", {"prefix/bin/Example", "prefix/share/zorvane/Example"}, "prefix/bin/Example"},
        {"an installation", {"prefix/bin", "prefix/share/zorvane/Example"}, "prefix/bin/../share/zorvane/Example"},
        {"a data folder only", {"prefix/bin", "data/zorvane/Example"}, "data/zorvane/Example"},
        {"nowhere", {"prefix/bin"}, "prefix/bin/Example"},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::temporary_folder root;
        for (const char* folder : c.folders) fs::create_directories(root.path() / folder);
        const std::string base = root.path().string() + "/";
        EXPECT_EQ(example_folder(base + "prefix/bin/", {base + "empty", base + "data"}), base + c.expected);
    }
}

}  // namespace
}  // namespace zorv

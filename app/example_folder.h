#pragma once
// Where the example pictures are, for the open dialog to start in.

#include <string>
#include <vector>

namespace zorv {

// The first of these folders that exists: "Example" beside the program (a
// build folder, an unpacked copy), "../share/zorvane/Example" from the
// program's folder (where an installation puts them, wherever its prefix),
// "zorvane/Example" under each data folder in turn (XDG_DATA_DIRS). With none
// there, the one beside the program. `program_folder` ends with a separator.
[[nodiscard]] std::string example_folder(const std::string& program_folder,
                                         const std::vector<std::string>& data_folders);

}  // namespace zorv

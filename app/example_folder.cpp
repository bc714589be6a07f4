/*
 * Tests candidate folders in order of preference and falls back to the first, even though it does
 * not exist.
 */
#include "app/example_folder.h"

#include <filesystem>
#include <system_error>

namespace zorv {

std::string example_folder(const std::string& program_folder, const std::vector<std::string>& data_folders)
{
    const std::string beside = program_folder + "Example";
    std::vector<std::string> candidates{beside, program_folder + "../share/zorvane/Example"};
    for (const std::string& data : data_folders) candidates.push_back(data + "/zorvane/Example");
    for (const std::string& folder : candidates) {
        // With an error code, a folder that cannot be examined is passed over instead of throwing.
        std::error_code ignored;
        if (std::filesystem::is_directory(folder, ignored)) return folder;
    }
    return beside;
}

}  // namespace zorv

#pragma once
// The settings file: named text and integer values in sections of an
// initialisation file. Reading never fails; a missing file, section or key
// gives the default. Every write reaches the file at once and replaces it
// whole, so the file is never seen half written (unless its folder takes no
// new file: see replace_file). A file that exists but cannot be read is never
// replaced: every write to it fails.

#include <cstdint>
#include <string>
#include <string_view>

namespace zorv {

class settings_file {
public:
    // Reads the file now; a file that is missing or cannot be read is empty.
    // Text values are carried as the file holds them, byte for byte.
    explicit settings_file(std::string path);

    // Text values are read up to 2047 characters.
    [[nodiscard]] std::string read_string(std::string_view section, std::string_view key,
                                          std::string_view fallback) const;
    // Integers as settings_integer reads them; anything else gives `fallback`.
    [[nodiscard]] std::int32_t read_integer(std::string_view section, std::string_view key,
                                            std::int32_t fallback) const;

    // Fail with "Unable to write to <path>" when the file cannot be written
    // (or could not be read); the file is then as it was. A missing folder is
    // created first.
    void write_string(std::string_view section, std::string_view key, std::string_view value);
    void write_integer(std::string_view section, std::string_view key, std::int32_t value);

    // Every write has already reached the file: nothing is left to complete.
    void close() {}

private:
    std::string path_;
    std::string text_;
    bool readable_ = true;
};

}  // namespace zorv

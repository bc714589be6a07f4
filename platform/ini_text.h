#pragma once
// The text of an initialisation file: "[section]" header lines, "key=value"
// lines, ";" comment lines. Section and key names match without regard to
// letter case; the first section and the first key of a name count.

#include <optional>
#include <string>
#include <string_view>

namespace zorv {

// The value of `key` in `section`, without the blanks around it and without
// one pair of enclosing single or double quotes; nothing when the section or
// the key is missing.
[[nodiscard]] std::optional<std::string> ini_value(std::string_view text, std::string_view section,
                                                   std::string_view key);

// `text` with `key` in `section` set to `value`. The key's line is rewritten
// where it stands; a missing key is added after the last line of its section
// that is not blank, a missing section at the end. Every other line, comments
// and blank lines included, stays as it was, with the text's line endings.
[[nodiscard]] std::string with_ini_value(std::string_view text, std::string_view section, std::string_view key,
                                         std::string_view value);

}  // namespace zorv

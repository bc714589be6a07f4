#pragma once
// One failure type for the whole program: it carries the exact text the user
// is shown, and every event handler lets it travel up to the error guard.

#include <stdexcept>
#include <string>

namespace zorv {

inline constexpr const char* range_check_error = "Range check error";
inline constexpr const char* integer_overflow = "Integer overflow";
inline constexpr const char* scan_line_out_of_range = "Scan line index out of range";
inline constexpr const char* bitmap_not_valid = "Bitmap image is not valid";
inline constexpr const char* division_by_zero = "Floating point division by zero";
inline constexpr const char* invalid_floating_operation = "Invalid floating point operation";

class error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& text);

// "Unknown picture file extension (.%s)" with the extension, less its dot.
[[nodiscard]] std::string unknown_extension_text(const std::string& extension);

// The file errors name the file and give the system's reason for errno_value.
[[nodiscard]] std::string open_file_error_text(const std::string& path, int errno_value);
[[nodiscard]] std::string create_file_error_text(const std::string& path, int errno_value);
// The open error for a name that is not a regular file (a pipe, a device).
[[nodiscard]] std::string not_regular_file_text(const std::string& path);

// "Unable to write to %s" with the full path of the file.
[[nodiscard]] std::string unable_to_write_text(const std::string& path);

// An alignment refused because too little of the frame lies far enough inside
// the picture to try every offset within the radius.
[[nodiscard]] std::string frame_too_close_text(int radius);

// The error report completes a text with a full stop unless its last character
// is a full stop or any character coded below it (")" for instance).
[[nodiscard]] std::string with_full_stop(const std::string& text);

}  // namespace zorv

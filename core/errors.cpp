/*
 * Throws the program's one exception type and builds the texts it carries. The builders only
 * return strings; nothing is thrown until a caller passes one to fail.
 */
#include "core/errors.h"

#include <cstring>

namespace zorv {

void fail(const std::string& text) { throw error(text); }

std::string unknown_extension_text(const std::string& extension)
{
    return "Unknown picture file extension (." + extension + ")";
}

std::string open_file_error_text(const std::string& path, int errno_value)
{
    return "Cannot open file \"" + path + "\". " + std::strerror(errno_value);
}

std::string not_regular_file_text(const std::string& path)
{
    return "Cannot open file \"" + path + "\". It is not a regular file";
}

std::string create_file_error_text(const std::string& path, int errno_value)
{
    return "Cannot create file \"" + path + "\". " + std::strerror(errno_value);
}

std::string unable_to_write_text(const std::string& path) { return "Unable to write to " + path; }

std::string frame_too_close_text(int radius)
{
    return "The frame is too close to the picture's edge to search " + std::to_string(radius) +
           " pixels around it; move it inward or lower the pattern radius";
}

std::string with_full_stop(const std::string& text)
{
    // The cast keeps bytes from 128 up, as in UTF-8, above '.' even where char is signed. A text
    // ending in "(.bmp)" stays as it is, since ')' is 41 and '.' is 46.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') return text + ".";
    return text;
}

}  // namespace zorv

#pragma once
// What every test shares: pictures whose pixels all differ, so that a byte
// taken from the wrong place shows, and the text of a failure.

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/errors.h"
#include "platform/picture.h"

namespace zorv::test {

// The text `f` fails with, or "" when it succeeds.
inline std::string failure_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const error& e) {
        return e.what();
    }
    return "";
}

// A folder of its own for one test, removed with everything in it.
class temporary_folder {
public:
    temporary_folder()
    {
        std::string name = (std::filesystem::temp_directory_path() / "zorv-test-XXXXXX").string();
        path_ = ::mkdtemp(name.data()) ? name : throw std::runtime_error("no temporary folder");
    }
    ~temporary_folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    temporary_folder(const temporary_folder&) = delete;
    temporary_folder& operator=(const temporary_folder&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline bgr distinct_pixel(int x, int y)
{
    return {static_cast<std::uint8_t>(x * 7 + y * 3), static_cast<std::uint8_t>(x * 5 + y * 11 + 1),
            static_cast<std::uint8_t>(x * 13 + y * 17 + 2)};
}

inline picture distinct_picture(int width, int height)
{
    picture p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.set_pixel(x, y, distinct_pixel(x, y));
    return p;
}

}  // namespace zorv::test

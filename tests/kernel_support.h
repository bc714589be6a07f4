#pragma once
// What every test shares: pictures whose pixels all differ, so that a byte
// taken from the wrong place shows, and the text of a failure.

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/errors.h"
#include "platform/picture.h"

namespace zorv {

// How a failed comparison shows a rectangle.
inline void PrintTo(const rect& r, std::ostream* out)
{
    *out << r.left << "," << r.top << " to " << r.right << "," << r.bottom;
}

}  // namespace zorv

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

// Writes `v` little-endian at byte `at`, as file headers store their numbers.
inline void put_u32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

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

// Every byte drawn on its own.
inline picture random_picture(int width, int height, std::mt19937& random)
{
    picture p(width, height);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < height; ++y)
        for (std::size_t k = 0; k < p.row_bytes(); ++k) p.row(y)[k] = static_cast<std::uint8_t>(byte(random));
    return p;
}

// Green as in `base`; red the same content moved (rx, ry), blue moved (bx, by):
// the red value at (x + rx, y + ry) is the green value at (x, y). Edges repeat.
inline picture shifted_channels(const picture& base, int rx, int ry, int bx, int by)
{
    picture p(base.width(), base.height());
    auto at = [&](int x, int y) {
        return base.pixel(std::clamp(x, 0, base.width() - 1), std::clamp(y, 0, base.height() - 1));
    };
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            p.set_pixel(x, y, {at(x - bx, y - by).green, at(x, y).green, at(x - rx, y - ry).green});
    return p;
}

}  // namespace zorv::test

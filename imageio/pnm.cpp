/*
 * Reads PGM and PPM data, plain or binary, whose maxval is above 255, and stretches the samples to
 * the full 16-bit range. Input that is not such a file gives nullopt, while one that is but breaks
 * the format ends in damaged(). One reader carries the position from the header into the samples,
 * so the reads must stay in file order.
 */
#include "imageio/pnm.h"

#include <string>

#include "core/errors.h"

namespace zorv::imageio {
namespace {

[[noreturn]] void damaged(const std::string& why) { fail("a damaged PGM/PPM file: " + why); }

bool is_space(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

struct reader {
    std::span<const std::uint8_t> file;
    std::size_t at = 0;

    // Blanks, and in the header comments from "#" to the end of the line.
    void skip_blanks(bool comments)
    {
        while (at < file.size() && (is_space(file[at]) || (comments && file[at] == '#'))) {
            // The comment's line end is left in place, and the outer loop then takes it as a
            // blank.
            if (file[at] == '#')
                while (at < file.size() && file[at] != '\n' && file[at] != '\r') ++at;
            else
                ++at;
        }
    }

    // A decimal number up to `limit`, after blanks.
    std::uint32_t number(bool comments, std::uint32_t limit, const char* what)
    {
        skip_blanks(comments);
        if (at >= file.size() || !is_digit(file[at])) damaged(std::string("no ") + what);
        std::uint64_t v = 0;
        while (at < file.size() && is_digit(file[at])) {
            v = v * 10 + (file[at++] - '0');
            // Checked at each digit, so v cannot overflow however long the digit run is.
            if (v > limit) damaged(std::string(what) + " too large");
        }
        return static_cast<std::uint32_t>(v);
    }
};

}  // namespace

std::optional<deep_pnm> read_deep_pnm(std::span<const std::uint8_t> file)
{
    if (file.size() < 2 || file[0] != 'P') return std::nullopt;
    const std::uint8_t kind = file[1];
    if (kind != '2' && kind != '3' && kind != '5' && kind != '6') return std::nullopt;
    reader r{file, 2};
    if (r.at >= file.size() || (!is_space(file[r.at]) && file[r.at] != '#')) return std::nullopt;
    const std::uint32_t width = r.number(true, 0x7FFFFFFF, "width");
    const std::uint32_t height = r.number(true, 0x7FFFFFFF, "height");
    const std::uint32_t maxval = r.number(true, 65535, "maxval");
    if (maxval <= 255) return std::nullopt;
    if (width == 0 || height == 0) damaged("no pixels");
    const bool plain = kind == '2' || kind == '3';
    const int channels = kind == '3' || kind == '6' ? 3 : 1;
    if (r.at >= file.size() || !is_space(file[r.at])) damaged("no blank after maxval");
    // Only one, since in the binary forms the next byte is already a sample and may equal a blank.
    ++r.at;  // one blank ends the header

    // Every sample takes 2 bytes, or in the plain form at least a digit and a blank.
    const std::uint64_t count = std::uint64_t{width} * height * channels;
    const std::uint64_t room = file.size() - r.at;
    // Tested before the resize, so a header cannot claim more memory than the file's length
    // supports. The last plain sample needs no blank after it: "1 2 3" is 5 bytes, and (5 + 1) / 2
    // allows 3 samples.
    if (plain ? count > (room + 1) / 2 : count > room / 2) damaged("cut short");

    deep_pnm out{{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)}, channels, {}};
    out.samples.resize(count);
    auto scaled = [maxval](std::uint32_t v) {
        if (v > maxval) damaged("a sample above maxval");
        // Adding half of maxval rounds to nearest: with maxval 1023, 512 becomes 32800 and 1023
        // becomes 65535.
        return static_cast<std::uint16_t>((std::uint64_t{v} * 65535 + maxval / 2) / maxval);
    };
    for (std::uint64_t k = 0; k < count; ++k) {
        if (plain) {
            out.samples[k] = scaled(r.number(false, 65535, "sample"));
        } else {
            // High byte first: 0x01 0x02 is 258. The room test above keeps both reads inside the
            // file.
            out.samples[k] = scaled(std::uint32_t{file[r.at]} << 8 | file[r.at + 1]);
            r.at += 2;
        }
    }
    return out;
}

}  // namespace zorv::imageio

#pragma once
// What zorvane-align says about each input: one JSON object on a line, or one
// readable line that warns where a found offset deserves little trust.

#include <array>
#include <optional>
#include <string>

#include "cli/batch_log.h"
#include "cli/previews.h"
#include "core/channel.h"
#include "core/geometry.h"
#include "planes/composition_layout.h"
#include "register/registration.h"
#include "search/align_exact.h"

namespace zorv::cli {

// What a batch (--log, --previews, --report) records besides the result.
struct batch_facts {
    std::vector<file_record> sources;        // the input's files
    std::optional<file_record> output_file;  // the output as written
    std::string options;                     // options_text
    double seconds = 0;                      // reading, aligning and writing it
    std::string finished;                    // time_now_text() once done
    std::string previews_stamp;              // of the previews written, when there are
};

struct outcome {
    std::string input;
    std::optional<std::string> output;
    channel reference = channel::green;
    int radius = 0;
    rect frame;  // in frame pixels
    size dims;   // of each channel's picture
    channel_shifts offsets;
    bool searched = false;                                     // false: offsets given
    bool refined = false;                                      // offsets taken at the correlation peaks
    per_channel<std::optional<offset_confidence>> confidence;  // the searched channels'
    std::optional<reg::registration> registration;             // the plate engine's
    std::optional<preview_files> previews;
    std::optional<batch_facts> batch;
};

// Below these, or on the border of the search, a found offset is flagged.
inline constexpr double weak_correlation = 0.5;
inline constexpr double weak_margin = 0.02;

// With the plate engine's registration, keys in this order: input, output,
// reference, method "register", model, size [W, H] (of each frame), crop [X,
// Y, W, H] (the output's area in the reference's frame pixels), offsets {red,
// green, blue: [X, Y]} (whole pixels each channel is moved right and down to
// lie on the reference at the output's centre: the window's offsets),
// transform {red, green, blue: {matrix [[a, b, c], [d, e, f]]}} (output pixel
// (x, y) shows channel pixel (a x + b y + c, d x + e y + f); with the local
// model also field {nodes [columns, rows], origin [X, Y], step [X, Y],
// displacement [[dx, dy], ...]}: added to it, bilinearly between nodes at
// origin + (i step X, j step Y), row by row, held beyond the outer ones),
// residual {p50, p95, max} (pixels of shift left at the tiles used, measured
// after registering; the worse channel's), tiles {used, tried}, suspect (true
// or false) and why [reasons].
//
// Otherwise (the window's search, or offsets given), keys in this order:
// input, output, reference, radius, frame [X, Y, W, H],
// size [W, H], offsets {red, green, blue: [X, Y]}, confidence {channel:
// {correlation, margin, on_border, peak}} for the searched channels (absent
// when the offsets were given; a coefficient or margin without a value is
// null; peak: the offset [X, Y] at which the correlation peaks). Offsets are
// in source pixels and point from a channel's own place to where it is shown.
//
// Either kind ends, for a batch, with previews {thumbnail, after {place:
// file}, before {place: file}, residual} (places as crop_places; residual
// absent without tiles), source [{path, bytes, modified_ns, hash}],
// output_file {path, bytes, modified_ns, hash}, previews_stamp, options,
// seconds and finished (UTC, ISO 8601).
[[nodiscard]] std::string json_line(const outcome& o);
// `finished`: for a batch, when the input failed (time_now_text()); empty: not said.
[[nodiscard]] std::string json_error_line(const std::string& input, const std::string& error,
                                          const std::string& finished = {});

// "INPUT: red X,Y (...), blue X,Y (...); reference green, radius R, frame
// X,Y,W,H -> OUTPUT", and a warning naming what is weak; for the plate
// engine the model, each channel's transform in words and the residual, and
// why the result is suspect.
[[nodiscard]] std::string readable_line(const outcome& o);

// What makes a channel's offset doubtful, in words; empty when nothing does.
// `offset` is the channel's offset as reported; a correlation peak beside it
// is a doubt unless the offset was refined to it.
[[nodiscard]] std::string doubts(const offset_confidence& c, point offset, bool refined = false);

// `v` with `decimals` digits after the point ("?" when it has no such form).
[[nodiscard]] std::string fixed(double v, int decimals);

// A transform matrix [a, b, c, d, e, f]'s rotation, degrees (positive from x
// towards y: clockwise as the picture is seen, y pointing down), and change
// of scale, percent (the square root of its area's change, less one).
[[nodiscard]] double rotation_degrees(const std::array<double, 6>& m);
[[nodiscard]] double scale_percent(const std::array<double, 6>& m);

// A JSON string: quoted, escaped, any byte sequence not valid UTF-8 replaced by U+FFFD.
[[nodiscard]] std::string json_string(const std::string& text);

}  // namespace zorv::cli

#pragma once
// What one run of zorvane-align is asked to do, read from its command line.

#include <QCommandLineParser>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "core/channel.h"
#include "core/geometry.h"
#include "planes/composition_layout.h"
#include "register/registration.h"

namespace zorv::cli {

enum class input_kind {
    colour,    // each input a colour picture
    plate,     // each input three frames stacked top to bottom
    separate,  // one input of three single-channel files
};

// How the channels are put in register.
enum class search_method {
    whole_frame,  // the plate engine (register/): sub-pixel, with a model per channel
    window,       // the window's exact integer search on a frame
};

struct job {
    input_kind kind = input_kind::colour;
    std::array<channel, 3> plate_order{channel::blue, channel::green, channel::red};  // top to bottom
    per_channel<std::string> separate_files;
    channel reference = channel::green;
    search_method method = search_method::whole_frame;
    std::optional<reg::model_kind> model;  // none: chosen by the residual
    double max_shift = 0.15;               // a fraction of the frame's size
    bool integer = false;                  // whole-pixel translations: no resampling
    std::optional<int> radius;
    std::optional<rect> frame;              // in frame pixels
    std::optional<channel_shifts> offsets;  // given: applied, no search
    std::string output;                     // empty: nothing written
    bool output_is_folder = false;
    std::string format;  // for outputs into a folder: an extension, or empty
    bool json = false;
    bool quiet = false;
    bool timing = false;
    bool refine = false;  // offsets where the correlation peaks, not the score
    std::vector<std::string> inputs;
    std::optional<int> page;                          // of a multi-page file, 0 the first
    bool pages = false;                               // three pages as the three channels
    std::int64_t max_pixels = std::int64_t{1} << 30;  // per channel
    std::string previews;                             // a folder for previews; empty: none
    std::string log;                                  // a JSON-lines log appended to; empty: none
    bool skip_done = false;                           // inputs the log records done are skipped
    std::string report;                               // a folder for the HTML report; empty: none
    std::vector<std::string> report_from;             // logs to build the report from, instead of aligning
};

// A command line that does not say what to do: its text names the problem.
struct usage_error {
    std::string text;
};

// The options zorvane-align takes, for `p` to parse.
void add_options(QCommandLineParser& p);

// The job a parsed command line asks for; throws usage_error.
[[nodiscard]] job job_of(const QCommandLineParser& p);

}  // namespace zorv::cli

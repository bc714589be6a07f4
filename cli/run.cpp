#include "cli/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <new>
#include <utility>

#include "search/align_exact.h"
#include "imageio/image_files.h"
#include "cli/report.h"
#include "core/errors.h"

namespace zorv::cli {
namespace {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t0)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

// One input: a file, or the three files of --red, --green, --blue.
struct input {
    std::string name;  // as reported
    std::string path;  // the file outputs are named after
};

std::vector<input> inputs_of(const job& j)
{
    if (j.kind != input_kind::separate) {
        std::vector<input> list;
        for (const std::string& f : j.inputs) list.push_back({f, f});
        return list;
    }
    const std::string& red = j.separate_files[index_of(channel::red)];
    return {{red + "," + j.separate_files[index_of(channel::green)] + "," + j.separate_files[index_of(channel::blue)],
             red}};
}

channel_planes read_input(const job& j, const input& in)
{
    switch (j.kind) {
    case input_kind::colour: return read_colour(in.path);
    case input_kind::plate: return read_plate(in.path, j.plate_order);
    case input_kind::separate: break;
    }
    channel_planes out;
    std::array<int, 3> bits{};
    for (const channel c : all_channels)
        out.planes[index_of(c)] = read_channel(j.separate_files[index_of(c)], c, bits[index_of(c)]);
    for (const channel c : all_channels)
        if (out.of(c).dims != out.of(channel::red).dims)
            fail("the three files differ in size: " + j.separate_files[index_of(channel::red)] + " is " +
                 std::to_string(out.of(channel::red).dims.width) + "x" +
                 std::to_string(out.of(channel::red).dims.height) + ", " + j.separate_files[index_of(c)] + " " +
                 std::to_string(out.of(c).dims.width) + "x" + std::to_string(out.of(c).dims.height));
    out.bits = *std::max_element(bits.begin(), bits.end());
    // 8-bit planes beside 16-bit ones are brought to 16 bits: 255 becomes 65535.
    for (const channel c : all_channels)
        if (bits[index_of(c)] < out.bits)
            for (std::uint16_t& v : out.planes[index_of(c)].samples) v = static_cast<std::uint16_t>(v * 257);
    return out;
}

std::string base_name(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool is_folder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Where an input's picture goes: the file -o names, or a file named after
// the input in the folder it names. A readable input's own extension is kept
// where it is one we write; otherwise (or with --format) the format's.
std::string output_path(const job& j, const input& in)
{
    if (j.output.empty()) return {};
    if (!is_folder(j.output)) return j.output;
    std::string extension = j.format.empty() ? extension_of(in.path) : "." + j.format;
    if (format_of_extension(extension).empty()) extension = ".png";
    const std::string folder = j.output.ends_with('/') ? j.output : j.output + "/";
    return folder + base_name(in.path) + extension;
}

bool same_file(const std::string& a, const std::string& b)
{
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool grey(const channel_planes& p)
{
    return p.of(channel::red).samples == p.of(channel::green).samples &&
           p.of(channel::green).samples == p.of(channel::blue).samples;
}

struct timings {
    double read = 0, search = 0, write = 0;
};

class runner {
public:
    explicit runner(const job& j) : j_(j), inputs_(inputs_of(j)) {}

    int run()
    {
        const bool progress = !j_.quiet && ::isatty(STDERR_FILENO);
        const auto t0 = clock_type::now();
        bool failed = false;
        for (std::size_t k = 0; k < inputs_.size(); ++k) {
            if (progress) show_progress(k, t0);
            failed |= !process(inputs_[k]);
        }
        if (progress) std::cerr << "\r\033[K" << std::flush;
        return failed || report_lost_ ? 1 : 0;
    }

private:
    void show_progress(std::size_t k, clock_type::time_point t0) const
    {
        const double elapsed = ms_since(t0) / 1000;
        std::string line = "[" + std::to_string(k + 1) + "/" + std::to_string(inputs_.size()) + "] " + inputs_[k].name +
                           ", " + clock_text(elapsed) + " elapsed";
        if (k > 0) line += ", about " + clock_text(elapsed / double(k) * double(inputs_.size() - k)) + " left";
        std::cerr << "\r\033[K" << line << std::flush;
    }

    static std::string clock_text(double seconds)
    {
        const long s = std::lround(seconds);
        char text[32];
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
        return text;
    }

    void say(const std::string& line, bool is_error) const
    {
        if (!j_.quiet && ::isatty(STDERR_FILENO)) std::cerr << "\r\033[K" << std::flush;
        if (j_.json || !is_error) {
            std::cout << line << '\n' << std::flush;
            // A report that cannot be written (a full disk, a closed pipe) fails the run, once said.
            if (!std::cout && !report_lost_) {
                report_lost_ = true;
                std::cerr << "zorvane-align: the report could not be written to standard output\n";
            }
        } else {
            std::cerr << "zorvane-align: " << line << '\n' << std::flush;
        }
    }

    bool process(const input& in)
    {
        try {
            timings t;
            const outcome o = aligned(in, t);
            say(j_.json ? json_line(o) : readable_line(o), false);
            if (j_.timing)
                std::cerr << "timing " << in.name << ": read " << t.read << " ms, search " << t.search << " ms, write "
                          << t.write << " ms\n";
            return true;
        } catch (const std::bad_alloc&) {
            report_failure(in, "not enough memory");
        } catch (const std::exception& e) {
            report_failure(in, e.what());
        }
        return false;
    }

    void report_failure(const input& in, const std::string& what) const
    {
        // Reading failures already name their file.
        bool named = what.starts_with(in.name + ": ") || what.starts_with(in.path + ": ");
        for (const std::string& f : j_.separate_files) named |= !f.empty() && what.starts_with(f + ": ");
        const std::string text = named ? what : in.name + ": " + what;
        say(j_.json ? json_error_line(in.name, text) : text, true);
    }

    outcome aligned(const input& in, timings& t)
    {
        const std::string target = output_path(j_, in);
        if (!target.empty()) refuse_clobbering(in, target);

        auto t0 = clock_type::now();
        const channel_planes planes = read_input(j_, in);
        t.read = ms_since(t0);
        if (j_.kind == input_kind::colour && grey(planes))
            std::cerr << "zorvane-align: " << in.name
                      << ": its three channels are the same (a grey picture); a plate of three frames needs --plate\n";

        outcome o;
        o.input = in.name;
        o.reference = j_.reference;
        o.dims = planes.dims();
        o.radius = j_.radius.value_or(default_radius(o.dims));
        o.frame = j_.frame.value_or(default_frame(o.dims));
        if (j_.frame && !j_.offsets &&
            (o.frame.left < 0 || o.frame.top < 0 || o.frame.right > o.dims.width || o.frame.bottom > o.dims.height))
            fail("the frame " + std::to_string(o.frame.left) + "," + std::to_string(o.frame.top) + "," +
                 std::to_string(o.frame.width()) + "," + std::to_string(o.frame.height()) +
                 " lies outside the picture of " + std::to_string(o.dims.width) + "x" + std::to_string(o.dims.height));
        t0 = clock_type::now();
        if (j_.offsets) {
            o.offsets = *j_.offsets;
        } else {
            const std::array<search_levels, 3> levels{search_levels(planes.planes[0], planes.bits),
                                                      search_levels(planes.planes[1], planes.bits),
                                                      search_levels(planes.planes[2], planes.bits)};
            std::array<channel_values, 3> values;
            for (std::size_t k = 0; k < 3; ++k)
                values[k] = [&levels, k](const rect& area) { return levels[k].values_in(area); };
            const plane_alignment a = align_planes(o.dims, values, o.reference, o.radius, o.frame, j_.refine);
            o.offsets = a.offsets;
            o.confidence = a.confidence;
            o.searched = true;
            o.refined = j_.refine;
        }
        t.search = ms_since(t0);

        if (!target.empty()) {
            t0 = clock_type::now();
            write_picture(target, compose_view(planes, o.offsets));
            t.write = ms_since(t0);
            written_.push_back(target);
            o.output = target;
        }
        return o;
    }

    // Nothing is lost: an output never replaces an input of this run, nor
    // another input's output.
    void refuse_clobbering(const input& in, const std::string& target) const
    {
        for (const std::string& f : j_.inputs)
            if (same_file(f, target)) fail(in.name + ": the output " + target + " would replace the input " + f);
        for (const std::string& f : j_.separate_files)
            if (!f.empty() && same_file(f, target))
                fail(in.name + ": the output " + target + " would replace the input " + f);
        for (const std::string& f : written_)
            if (same_file(f, target))
                fail(in.name + ": the output " + target + " was already written for another input of this run");
    }

    const job& j_;
    std::vector<input> inputs_;
    std::vector<std::string> written_;
    mutable bool report_lost_ = false;
};

}  // namespace

int run(const job& j) { return runner(j).run(); }

}  // namespace zorv::cli

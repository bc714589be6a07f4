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

#include "cli/report.h"
#include "cli/whole_frame.h"
#include "core/errors.h"
#include "core/posix_file.h"
#include "imageio/image_files.h"
#include "planes/stretch.h"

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
    const per_channel<std::string>& f = j.separate_files;
    return {{f[channel::red] + "," + f[channel::green] + "," + f[channel::blue], f[channel::red]}};
}

std::string size_text(size d) { return std::to_string(d.width) + "x" + std::to_string(d.height); }

channel_planes read_separate(const per_channel<std::string>& files)
{
    channel_planes out;
    per_channel<int> bits;
    for (const channel c : all_channels) out.planes[c] = imageio::read_channel(files[c], c, bits[c]);
    for (const channel c : all_channels)
        if (out.of(c).dims != out.of(channel::red).dims)
            fail("the three files differ in size: " + files[channel::red] + " is " +
                 size_text(out.of(channel::red).dims) + ", " + files[c] + " " + size_text(out.of(c).dims));
    out.bits = *std::max_element(bits.items.begin(), bits.items.end());
    // 8-bit planes beside 16-bit ones are brought to 16 bits: 255 becomes 65535.
    for (const channel c : all_channels)
        if (bits[c] < out.bits)
            for (std::uint16_t& v : out.planes[c].samples) v = static_cast<std::uint16_t>(v * 257);
    return out;
}

channel_planes read_input(const job& j, const input& in)
{
    switch (j.kind) {
    case input_kind::colour: return imageio::read_colour(in.path);
    case input_kind::plate: return imageio::read_plate(in.path, j.plate_order);
    case input_kind::separate: break;
    }
    return read_separate(j.separate_files);
}

std::string base_name(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Where an input's picture goes: the file -o names, or a file named after
// the input in the folder it names. A readable input's own extension is kept
// where it is one we write; otherwise (or with --format) the format's.
std::string output_path(const job& j, const input& in)
{
    if (j.output.empty()) return {};
    if (!is_folder(j.output)) return j.output;
    std::string extension = j.format.empty() ? imageio::extension_of(in.path) : "." + j.format;
    if (imageio::format_of_extension(extension).empty()) extension = ".png";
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

// A frame given with --frame must lie on the picture (unless it is not searched).
void check_frame_given(const job& j, const outcome& o)
{
    if (!j.frame || j.offsets) return;
    const rect f = o.frame;
    if (f.left < 0 || f.top < 0 || f.right > o.dims.width || f.bottom > o.dims.height)
        fail("the frame " + std::to_string(f.left) + "," + std::to_string(f.top) + "," + std::to_string(f.width()) +
             "," + std::to_string(f.height()) + " lies outside the picture of " + size_text(o.dims));
}

// The search's settings for pictures of `dims`: the job's, or the defaults.
outcome settings_for(const job& j, const input& in, size dims)
{
    outcome o;
    o.input = in.name;
    o.reference = j.reference;
    o.dims = dims;
    if (j.method == search_method::window || j.offsets) {
        o.radius = j.radius.value_or(default_radius(dims));
        o.frame = j.frame.value_or(default_frame(dims));
        check_frame_given(j, o);
    }
    return o;
}

// The window's alignment of the three channels, searched on their 8-bit levels.
void search(const job& j, const channel_planes& planes, outcome& o)
{
    per_channel<search_levels> levels{{search_levels(planes.planes[channel::blue], planes.bits),
                                       search_levels(planes.planes[channel::green], planes.bits),
                                       search_levels(planes.planes[channel::red], planes.bits)}};
    per_channel<channel_values> values;
    for (const channel c : all_channels)
        values[c] = [&levels, c](const rect& area) { return levels[c].values_in(area); };
    const exact_alignment a = align_exact(o.dims, values, o.reference, o.radius, o.frame, j.refine);
    o.offsets = a.offsets;
    o.confidence = a.confidence;
    o.searched = true;
    o.refined = j.refine;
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
        for (const std::string& f : j_.separate_files.items) named |= !f.empty() && what.starts_with(f + ": ");
        const std::string text = named ? what : in.name + ": " + what;
        say(j_.json ? json_error_line(in.name, text) : text, true);
    }

    // Read, search (or take the offsets given), write: one input's steps.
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

        outcome o = settings_for(j_, in, planes.dims());
        t0 = clock_type::now();
        if (j_.offsets)
            o.offsets = *j_.offsets;
        else if (j_.method == search_method::window)
            search(j_, planes, o);
        else
            o.registration = register_channels(j_, planes);
        t.search = ms_since(t0);

        if (o.registration) o.offsets = offsets_at_centre(*o.registration);
        if (!target.empty()) {
            t0 = clock_type::now();
            if (o.registration) {
                const channel_planes picture = registered_planes(planes, *o.registration);
                imageio::write_picture(target, whole_view(picture));
            } else {
                imageio::write_picture(target, compose_view(planes, o.offsets));
            }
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
        std::vector<std::string> inputs = j_.inputs;
        for (const std::string& f : j_.separate_files.items)
            if (!f.empty()) inputs.push_back(f);
        for (const std::string& f : inputs)
            if (same_file(f, target)) fail(in.name + ": the output " + target + " would replace the input " + f);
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

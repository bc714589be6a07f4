#include "cli/run.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <new>
#include <set>
#include <utility>

#include "cli/batch_log.h"
#include "cli/html_report.h"
#include "cli/previews.h"
#include "cli/report.h"
#include "cli/whole_frame.h"
#include "core/errors.h"
#include "core/posix_file.h"
#include "imageio/image_files.h"
#include "imageio/interruption.h"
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
        std::set<std::string> named;
        for (const std::string& f : j.inputs) {
            if (named.insert(f).second)
                list.push_back({f, f});
            else
                std::cerr << "zorvane-align: " << f << " is given more than once; it is aligned once\n";
        }
        return list;
    }
    const per_channel<std::string>& f = j.separate_files;
    return {{f[channel::red] + "," + f[channel::green] + "," + f[channel::blue], f[channel::red]}};
}

std::string size_text(size d) { return std::to_string(d.width) + "x" + std::to_string(d.height); }

imageio::read_options read_options_of(const job& j)
{
    imageio::read_options o;
    o.order = j.plate_order;
    o.page = j.page;
    o.pages = j.pages;
    o.max_pixels = j.max_pixels;
    return o;
}

imageio::decoded read_input(const job& j, const input& in)
{
    switch (j.kind) {
    case input_kind::colour: return imageio::read_colour(in.path, read_options_of(j));
    case input_kind::plate: return imageio::read_plate(in.path, read_options_of(j));
    case input_kind::separate: break;
    }
    return imageio::read_separate(j.separate_files, read_options_of(j));
}

// A path's last part: the file's name with its extension.
std::string file_name_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string base_name(const std::string& path)
{
    std::string name = file_name_of(path);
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
    if (p.is_float())
        return p.float_of(channel::red).samples == p.float_of(channel::green).samples &&
               p.float_of(channel::green).samples == p.float_of(channel::blue).samples;
    return p.of(channel::red).samples == p.of(channel::green).samples &&
           p.of(channel::green).samples == p.of(channel::blue).samples;
}

search_levels levels_of(const channel_planes& planes, channel c)
{
    return planes.is_float() ? search_levels(planes.float_of(c)) : search_levels(planes.of(c), planes.bits);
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
    const per_channel<search_levels> levels{
        {levels_of(planes, channel::blue), levels_of(planes, channel::green), levels_of(planes, channel::red)}};
    per_channel<channel_values> values;
    for (const channel c : all_channels)
        values[c] = [&levels, c](const rect& area) { return levels[c].values_in(area); };
    const exact_alignment a = align_exact(o.dims, values, o.reference, o.radius, o.frame, j.refine);
    o.offsets = a.offsets;
    o.confidence = a.confidence;
    o.searched = true;
    o.refined = j.refine;
}

// The HTML report, written with SIGINT and SIGTERM held: its temporary file
// is core's, which the interruption cleanup does not know, so a signal waits
// until the page has replaced the old one (then ends the run as usual).
std::string report_whole(const std::string& folder, const std::vector<std::string>& lines)
{
    sigset_t held{}, before{};
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &held, &before);
    struct restore {
        sigset_t mask;
        ~restore() { ::pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } after{before};
    return write_html_report(folder, lines);
}

struct timings {
    double read = 0, search = 0, write = 0;
};

class runner {
public:
    explicit runner(const job& j)
        : j_(j),
          inputs_(inputs_of(j)),
          batch_(!j.log.empty() || !j.previews.empty() || !j.report.empty()),
          options_(options_text(j))
    {
        if (!j.log.empty()) log_.emplace(j.log);
    }

    int run()
    {
        const int status = align_all();
        if (!j_.report.empty()) {
            const std::string page = report_whole(j_.report, lines_);
            if (!j_.quiet) std::cerr << "zorvane-align: report written to " << page << "\n";
        }
        return status;
    }

private:
    int align_all()
    {
        const bool progress = !j_.quiet && ::isatty(STDERR_FILENO);
        const auto t0 = clock_type::now();
        bool failed = false;
        for (std::size_t k = 0; k < inputs_.size() && !output_closed_; ++k) {
            if (progress) show_progress(k, t0);
            imageio::set_current_input(inputs_[k].name.c_str());
            failed |= !process(inputs_[k]);
        }
        imageio::set_current_input(nullptr);
        if (progress) std::cerr << "\r\033[K" << std::flush;
        return failed || report_lost_ ? 1 : 0;
    }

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
                // A reader that went away (a closed pipe) wants nothing more: the batch stops.
                output_closed_ = errno == EPIPE;
                std::cerr << "zorvane-align: the report could not be written to standard output ("
                          << std::strerror(errno) << ")" << (output_closed_ ? "; stopping" : "") << "\n";
            }
        } else {
            std::cerr << "zorvane-align: " << line << '\n' << std::flush;
        }
    }

    bool process(const input& in)
    {
        const auto t0 = clock_type::now();
        std::optional<batch_facts> facts;
        try {
            if (batch_) {
                facts.emplace();
                facts->sources = sources_of(in);
                facts->options = options_;
            }
            if (facts && skip_if_done(in, facts->sources)) return true;
            timings t;
            outcome o = aligned(in, t);
            if (facts) {
                if (o.output) facts->output_file = record_of(*o.output);
                facts->seconds = ms_since(t0) / 1000;
                if (o.previews) facts->previews_stamp = previews_stamp(files_of(*o.previews));
                facts->finished = time_now_text();
                o.batch = facts;
            }
            const std::string line = json_line(o);
            record(line);
            say(j_.json ? line : readable_line(o), false);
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

    // The files an input is read from, as they are now.
    std::vector<file_record> sources_of(const input& in) const
    {
        if (j_.kind != input_kind::separate) return {record_of(in.path)};
        std::vector<file_record> files;
        for (const channel c : {channel::red, channel::green, channel::blue})
            files.push_back(record_of(j_.separate_files[c]));
        return files;
    }

    // With --skip-done, an input the log records done is skipped and its line
    // said again; true when it was. An output another input of this run wrote
    // is not this input's.
    bool skip_if_done(const input& in, const std::vector<file_record>& sources)
    {
        if (!j_.skip_done) return false;
        const auto earlier = log_->done().find(in.name);
        const std::string target = output_path(j_, in);
        if (earlier == log_->done().end() || !records_done(earlier->second, sources, options_, target)) return false;
        for (const std::string& f : written_)
            if (same_file(f, target)) return false;
        lines_.push_back(earlier->second);
        written_.push_back(target);
        say(j_.json ? earlier->second : in.name + ": done before, skipped -> " + target, false);
        return true;
    }

    // A line for the log and the report.
    void record(const std::string& line)
    {
        if (log_) log_->append(line);
        lines_.push_back(line);
    }

    void report_failure(const input& in, const std::string& what)
    {
        // Reading failures already name their file.
        bool named = what.starts_with(in.name + ": ") || what.starts_with(in.path + ": ");
        for (const std::string& f : j_.separate_files.items) named |= !f.empty() && what.starts_with(f + ": ");
        const std::string text = named ? what : in.name + ": " + what;
        const std::string line = json_error_line(in.name, text, batch_ ? time_now_text() : std::string());
        try {
            if (batch_) record(line);
        } catch (const std::exception& e) {
            std::cerr << "zorvane-align: " << e.what() << "\n";
        }
        say(j_.json ? line : text, true);
    }

    // Read, search (or take the offsets given), write: one input's steps.
    outcome aligned(const input& in, timings& t)
    {
        const std::string target = output_path(j_, in);
        if (!target.empty()) refuse_clobbering(in, target);

        auto t0 = clock_type::now();
        imageio::decoded file = read_input(j_, in);
        const channel_planes& planes = file.planes;
        t.read = ms_since(t0);
        const std::string previews_named = j_.previews.empty() ? std::string() : preview_name(in);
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
        if (!target.empty() || !j_.previews.empty()) {
            t0 = clock_type::now();
            std::optional<channel_planes> registered;
            // Without previews, which show the frames as read, the frames give way to the picture.
            if (o.registration && j_.previews.empty())
                registered = registered_planes(std::move(file.planes), *o.registration);
            else if (o.registration)
                registered = registered_planes(planes, *o.registration);
            const composed_planes picture = registered ? whole_view(*registered) : compose_view(planes, o.offsets);
            if (!target.empty()) {
                imageio::write_picture(target, picture, file.meta.get());
                written_.push_back(target);
                o.output = target;
            }
            if (!j_.previews.empty()) {
                const point origin =
                    o.registration ? o.registration->output_area.corner() : picture.layout.origin[o.reference];
                o.previews = write_previews(j_.previews, previews_named, picture, planes, origin,
                                            o.registration ? &*o.registration : nullptr);
            }
            t.write = ms_since(t0);
        }
        return o;
    }

    // The name an input's previews go by: its file's name, extension and all,
    // so that plate.tif and plate.png keep theirs apart; refused when another
    // input of this run took it (a/plate.tif and b/plate.tif).
    std::string preview_name(const input& in)
    {
        const std::string name = file_name_of(in.path);
        if (!preview_names_.insert(name).second)
            fail(in.name + ": its previews " + name + ".* are another input's of this run");
        return name;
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
    bool batch_;           // lines carry what a batch records
    std::string options_;  // options_text of the job
    std::optional<batch_log> log_;
    std::vector<std::string> lines_;  // this run's lines, for the report
    std::vector<std::string> written_;
    std::set<std::string> preview_names_;
    mutable bool report_lost_ = false;
    mutable bool output_closed_ = false;
};

// --report DIR --from LOG...: the report of runs made elsewhere.
int report_only(const job& j)
{
    std::vector<std::string> texts;
    for (const std::string& f : j.report_from) texts.push_back(text_of_file(f));
    std::vector<std::string> lines;
    for (const auto& [input, line] : last_lines(texts)) lines.push_back(line);
    if (lines.empty()) {
        std::cerr << "zorvane-align: the logs hold no line of an input; no report written\n";
        return 1;
    }
    const std::string page = report_whole(j.report, lines);
    if (!j.quiet) std::cerr << "zorvane-align: report of " << lines.size() << " inputs written to " << page << "\n";
    return 0;
}

}  // namespace

int run(const job& j)
{
    if (!j.report_from.empty()) {
        try {
            return report_only(j);
        } catch (const std::exception& e) {
            std::cerr << "zorvane-align: " << e.what() << "\n";
            return 1;
        }
    }
    return runner(j).run();
}

}  // namespace zorv::cli

/*
 * Keeps a batch's JSON-lines log and judges from a line whether the work it records still stands.
 * Opening a log locks it, reads what it holds through last_lines and ends a cut line; append then
 * adds one synced line at a time. Two checks read a line back: records_done compares sources,
 * options, output and previews, hashing the output's ends again, while files_still_written looks
 * at sizes and times alone. Like last_lines, both take their JSON from parsed_line, which turns
 * bad or too deeply nested text into a discarded value instead of an exception.
 */
#include "cli/batch_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/errors.h"

namespace zorv::cli {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr std::int64_t mib = 1 << 20;

// The error number comes as an argument, so building the message cannot change it before strerror
// reads it. It is errno after a system call, or the value write_all returned.
[[noreturn]] void fail_on(const std::string& path, const std::string& step, int e)
{
    fail(path + ": cannot " + step + ": " + std::strerror(e));
}

// FNV-1a, 64 bits: enough to tell a changed file from an unchanged one.
void hash_bytes(std::uint64_t& h, const unsigned char* p, std::size_t n)
{
    // h is carried in and out, so successive calls hash their pieces as one run of bytes. The
    // product wraps modulo 2^64, as the hash expects.
    for (std::size_t k = 0; k < n; ++k) h = (h ^ p[k]) * 0x100000001b3ULL;
}

// Reads with pread, so the descriptor's own position neither matters nor moves.
void hash_range(std::uint64_t& h, int fd, std::int64_t from, std::int64_t count, const std::string& path)
{
    std::vector<unsigned char> buffer(static_cast<std::size_t>(count));
    std::size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::pread(fd, buffer.data() + got, buffer.size() - got, off_t(from) + off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail_on(path, "read", errno);
        // The file ended before the range did, as when it shrank after its size was taken: only
        // the bytes read are hashed.
        if (n == 0) break;
        got += std::size_t(n);
    }
    hash_bytes(h, buffer.data(), got);
}

// A file record as a line holds it.
bool same_record(const json& recorded, const file_record& f)
{
    // A missing member reads as null and a member of another type compares unequal, so an
    // incomplete record is a mismatch and not an exception.
    return recorded.is_object() && recorded.value("path", json()) == json(f.path) &&
           recorded.value("bytes", json()) == json(f.bytes) &&
           recorded.value("modified_ns", json()) == json(f.modified_ns) &&
           recorded.value("hash", json()) == json(f.hash);
}

bool is_regular_file(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// When a line's input was finished; empty for lines without the time.
std::string finished_of(const json& line)
{
    const auto it = line.find("finished");
    return it != line.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Every string in a line's "previews", nested or not.
void preview_paths(const json& value, std::vector<std::string>& out)
{
    // The recursion is bounded, because the values come from parsed_line, which refuses lines
    // nested deeper than most_nesting.
    if (value.is_string()) out.push_back(value.get<std::string>());
    if (value.is_structured())
        for (const json& item : value) preview_paths(item, out);
}

// A regular file opened to read (never waiting on a FIFO or a device), and its status.
file_descriptor open_regular(const std::string& path, struct stat& st)
{
    file_descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) fail_on(path, "read", errno);
    // The status is taken from the open descriptor, not the path, so it describes the very file
    // that will be read even if the name is replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0) fail_on(path, "read", errno);
    if (!S_ISREG(st.st_mode)) fail(path + ": not a regular file");
    return fd;
}

std::string hash_text(std::uint64_t h)
{
    char text[32];
    // Padded to 16 digits, so equal hashes give equal texts: 255 becomes fnv1a64:00000000000000ff.
    std::snprintf(text, sizeof text, "fnv1a64:%016llx", static_cast<unsigned long long>(h));
    return text;
}

}  // namespace

file_record record_of(const std::string& path)
{
    struct stat st {};
    const file_descriptor fd = open_regular(path, st);
    file_record r;
    r.path = path;
    r.bytes = st.st_size;
    r.modified_ns = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    std::uint64_t h = 0xcbf29ce484222325ULL;
    hash_range(h, fd.get(), 0, std::min(r.bytes, mib), path);
    // The tail starts no earlier than the head ended, so no byte is hashed twice. Of 3 MiB it is
    // the third; of 1.5 MiB it starts at 1 MiB and takes the remaining half. A change between the
    // two ranges shows only in the size or the time.
    if (r.bytes > mib) hash_range(h, fd.get(), std::max(mib, r.bytes - mib), std::min(mib, r.bytes - mib), path);
    r.hash = hash_text(h);
    return r;
}

// records_done compares this text whole, so a change of its wording or order makes inputs logged
// earlier count as not done. The HTML report also searches it for "--refine".
std::string options_text(const job& j)
{
    std::string s;
    auto add = [&s](const std::string& item) { s += (s.empty() ? "" : " ") + item; };
    add(j.kind == input_kind::plate ? "--plate" : j.kind == input_kind::separate ? "--red/--green/--blue" : "colour");
    if (j.kind == input_kind::plate) {
        std::string order;
        for (const channel c : j.plate_order) order += channel_name(c)[0];
        add("--order " + order);
    }
    if (j.pages) add("--pages");
    if (j.page) add("--page " + std::to_string(*j.page));
    add(std::string("--reference ") + channel_name(j.reference)[0]);
    // Offsets given outright take the place of a search: no method or search setting is then
    // written, so a difference in those alone does not cause an input to be done again.
    if (j.offsets) {
        const channel_shifts& o = *j.offsets;
        add("--offsets " + std::to_string(o[channel::red].x) + "," + std::to_string(o[channel::red].y) + "," +
            std::to_string(o[channel::green].x) + "," + std::to_string(o[channel::green].y) + "," +
            std::to_string(o[channel::blue].x) + "," + std::to_string(o[channel::blue].y));
    } else if (j.method == search_method::window) {
        add("--method window");
        if (j.radius) add("--radius " + std::to_string(*j.radius));
        if (j.frame)
            add("--frame " + std::to_string(j.frame->left) + "," + std::to_string(j.frame->top) + "," +
                std::to_string(j.frame->width()) + "," + std::to_string(j.frame->height()));
        if (j.refine) add("--refine");
    } else {
        // The revision is part of the text so that results of another engine revision do not
        // match.
        add("--method register (engine revision " + std::to_string(reg::engine_revision) + ")");
        add(std::string("--model ") + (j.model ? reg::model_name(*j.model) : "auto"));
        // Written in whole hundredths: 0.25 becomes 25. Rounded, since a product can come out just
        // under the whole number and a plain cast would lose one.
        add("--max-shift " + std::to_string(int(std::lround(j.max_shift * 100))));
        if (j.integer) add("--integer");
    }
    if (!j.previews.empty()) {
        // Made absolute and normal, so that one folder named from different working folders gives
        // the same text.
        fs::path folder = fs::absolute(j.previews).lexically_normal();
        if (folder.filename().empty()) folder = folder.parent_path();  // "p/" is "p"
        add("--previews " + folder.string());
    }
    return s;
}

// Only counts brackets, without recursion; other malformed text is left to the parser. With `most`
// 1, "[[1]]" fails at its second bracket, while "[" inside a string does not count.
bool nested_at_most(std::string_view line, int most)
{
    int depth = 0;
    bool in_string = false;
    for (std::size_t k = 0; k < line.size(); ++k) {
        const char c = line[k];
        if (in_string) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string.
            if (c == '\\')
                ++k;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > most) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

static json parsed_line(const std::string& line)
{
    return nested_at_most(line, most_nesting) ? json::parse(line, nullptr, false) : json(json::value_t::discarded);
}

std::map<std::string, std::string> last_lines(const std::vector<std::string>& texts)
{
    struct latest {
        std::string line, finished;
    };
    std::map<std::string, latest> lines;
    for (const std::string& text : texts) {
        // Within a log the order of its lines is the truth (one run at a time appends to it);
        // between logs, the time each line was finished.
        std::map<std::string, latest> here;
        std::size_t from = 0;
        while (from < text.size()) {
            // Without a further newline, find gives npos and min turns it into the text's size:
            // the last line is read even when unended, and `from` then passes the end and stops
            // the loop.
            const std::size_t end = std::min(text.find('\n', from), text.size());
            std::string line = text.substr(from, end - from);
            from = end + 1;
            const json value = parsed_line(line);
            if (!value.is_object() || !value.contains("input") || !value["input"].is_string()) continue;
            // A later line replaces an earlier one whatever their times. The parsed value holds
            // its own copy, so the line can be moved away.
            here[value["input"].get<std::string>()] = {std::move(line), finished_of(value)};
        }
        // A timed line stays against an untimed one and against one finished earlier;
        // otherwise the later log's line wins.
        auto stays = [](const latest& kept, const latest& later) {
            // A line finished at 10:00 stays against a later log's 09:00 or untimed one; with
            // equal times, or none on either side, the later log's wins. Comparing as text works
            // because time_now_text writes fixed widths.
            return !kept.finished.empty() && (later.finished.empty() || kept.finished > later.finished);
        };
        for (auto& [input, l] : here) {
            const auto [it, added] = lines.try_emplace(input, l);
            if (!added && !stays(it->second, l)) it->second = std::move(l);
        }
    }
    std::map<std::string, std::string> out;
    for (auto& [input, l] : lines) out.emplace(input, std::move(l.line));
    return out;
}

std::string text_of_file(const std::string& path)
{
    struct stat st {};
    const file_descriptor fd = open_regular(path, st);
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail_on(path, "read", errno);
        if (n == 0) return text;
        text.append(buffer, std::size_t(n));
    }
}

bool records_done(const std::string& line, const std::vector<file_record>& sources, const std::string& options,
                  const std::string& target)
{
    const json value = parsed_line(line);
    // A line with an error is not done, so a failed input is tried again.
    if (!value.is_object() || value.contains("error")) return false;
    if (value.value("options", json()) != json(options)) return false;
    if (value.value("output", json()) != json(target) || !is_regular_file(target)) return false;
    try {
        // Reads and hashes the target, so it comes after the cheaper comparisons of options and
        // path.
        if (!same_record(value.value("output_file", json()), record_of(target))) return false;
    } catch (const std::exception&) {  // an output that cannot be read is written again
        return false;
    }
    // Sources are compared place by place: the same files in another order do not match.
    const json recorded = value.value("source", json());
    if (!recorded.is_array() || recorded.size() != sources.size()) return false;
    for (std::size_t k = 0; k < sources.size(); ++k)
        if (!same_record(recorded[k], sources[k])) return false;
    // The previews as written: none since replaced by another run's.
    std::vector<std::string> previews;
    if (value.contains("previews")) preview_paths(value["previews"], previews);
    if (previews.empty()) return true;  // none made (no --previews: the options say so)
    const std::string stamp = previews_stamp(previews);
    // "missing" is ruled out first, so a line that itself recorded "missing" does not pass by
    // matching it.
    return stamp != "missing" && value.value("previews_stamp", json()) == json(stamp);
}

batch_log::batch_log(const std::string& path)
    : path_(path), fd_(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666))
{
    if (fd_.get() < 0) fail_on(path, "open the log", errno);
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) fail_on(path, "open the log", errno);
    if (!S_ISREG(st.st_mode)) fail(path + ": the log must be a regular file");
    // Locked before reading, so that no other run can add lines between the reading and the first
    // append. LOCK_NB refuses at once instead of waiting, and the lock goes with the process if it
    // is killed.
    if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            fail(path + ": the log is being written by another run (give each run a log of its own)");
        fail_on(path, "lock the log", errno);
    }
    // Read through a second descriptor: an flock lock belongs to the first opening, so closing
    // this one does not release it.
    const std::string text = text_of_file(path);
    // This is what the log held when opened; append does not add to it.
    lines_ = last_lines({text});
    // A line cut short (a killed machine) is ended, so that the next line stands on its own.
    if (!text.empty() && text.back() != '\n') {
        if (const int e = write_all(fd_.get(), "\n")) fail_on(path, "write the log", e);
    }
}

void batch_log::append(const std::string& line)
{
    // Remembers where the new line starts, the length to cut back to if the write fails part way.
    // The lock keeps other runs from adding lines after it.
    const off_t before = ::lseek(fd_.get(), 0, SEEK_END);
    if (const int e = write_all(fd_.get(), line + "\n")) {
        if (before >= 0) (void)::ftruncate(fd_.get(), before);
        fail_on(path_, "write the log", e);
    }
    if (::fdatasync(fd_.get()) != 0) fail_on(path_, "write the log", errno);
}

// Both states start as as_written, which is what a line that is no object, or lacks the records,
// returns.
still_written files_still_written(const std::string& line)
{
    still_written out;
    const json value = parsed_line(line);
    if (!value.is_object()) return out;
    if (const json recorded = value.value("output_file", json()); recorded.is_object()) {
        const json path = recorded.value("path", json());
        struct stat st {};
        if (!path.is_string() || ::stat(path.get<std::string>().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            out.output = file_state::not_found;
        else if (recorded.value("bytes", json()) != json(std::int64_t(st.st_size)) ||
                 recorded.value("modified_ns", json()) !=
                     json(std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec))
            out.output = file_state::changed;
    }
    if (value.contains("previews_stamp")) {
        std::vector<std::string> previews;
        if (value.contains("previews")) preview_paths(value["previews"], previews);
        const std::string stamp = previews_stamp(previews);
        out.previews = stamp == "missing"                       ? file_state::not_found
                       : value["previews_stamp"] == json(stamp) ? file_state::as_written
                                                                : file_state::changed;
    }
    return out;
}

std::string previews_stamp(std::vector<std::string> files)
{
    std::sort(files.begin(), files.end());  // any order they are listed in
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const std::string& f : files) {
        struct stat st {};
        if (::stat(f.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "missing";
        // Null characters part path, size and time, and size() + 1 hashes the string's final null
        // too, so neighbouring fields and files cannot run together.
        const std::string item = f + '\0' + std::to_string(st.st_size) + '\0' +
                                 std::to_string(std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
        hash_bytes(h, reinterpret_cast<const unsigned char*>(item.data()), item.size() + 1);
    }
    return hash_text(h);
}

std::string time_now_text()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm utc{};
    ::gmtime_r(&now.tv_sec, &utc);
    char text[96];
    // Milliseconds are cut, not rounded: 999999999 ns gives 999, so the field keeps its three
    // digits.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, now.tv_nsec / 1000000);
    return text;
}

}  // namespace zorv::cli

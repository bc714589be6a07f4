#pragma once
// A batch's log (--log FILE.jsonl): each input's JSON line, appended once its
// output and previews are complete, and read back to skip the inputs already
// done (--skip-done) and to build the HTML report. Lines are only ever added
// (a write that fails part way is cut back off): an input done again gets a
// new line, and a reader takes an input's last line. A line cut short by a
// killed machine is left where it is, ended, and read as nothing.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/job.h"
#include "core/posix_file.h"

namespace zorv::cli {

// What tells an input file again: its size, its modification time and a hash
// of its first and last MiB.
struct file_record {
    std::string path;
    std::int64_t bytes = 0;
    std::int64_t modified_ns = 0;  // since the epoch
    std::string hash;              // "fnv1a64:" and 16 hexadecimal digits
};

// Throws (naming the file) when it cannot be read.
[[nodiscard]] file_record record_of(const std::string& path);

// The options that decide an input's output and previews, in one text: two
// runs with the same text make the same files from the same input.
[[nodiscard]] std::string options_text(const job& j);

// The last line of each input in JSON-lines texts: within a text the last
// one; between texts the one finished last (its "finished" time), a line
// without a time losing to one with it, else the later text's. Lines that are
// not JSON objects with an "input", or nested deeper than most_nesting, are
// skipped.
[[nodiscard]] std::map<std::string, std::string> last_lines(const std::vector<std::string>& texts);

// A file's whole text; throws naming the file.
[[nodiscard]] std::string text_of_file(const std::string& path);

// Whether an earlier line records this input done: the same files
// (`sources`), the same options, its output `target` there as it was written
// (the same size, time and hash: not since replaced by another input's), and
// the previews it lists there.
[[nodiscard]] bool records_done(const std::string& line, const std::vector<file_record>& sources,
                                const std::string& options, const std::string& target);

// Whether the output and the previews a line records are still those it wrote:
// found (relative paths from the working folder), each of the size and
// modification time recorded (read no further: a report looks at hundreds).
// Another run may since have written another input's under the same names
// (a/plate.tif and b/plate.tif run apart); a copy that did not keep the times
// differs too. What a line does not record (a line of plain --json output) is
// taken as it stands.
enum class file_state { as_written, changed, not_found };
struct still_written {
    file_state output = file_state::as_written, previews = file_state::as_written;
};
[[nodiscard]] still_written files_still_written(const std::string& line);

inline constexpr int most_nesting = 32;

// Whether a JSON text's arrays and objects nest at most `most` deep (a line
// nested deeper is not read: taking it apart would recurse that deep).
[[nodiscard]] bool nested_at_most(std::string_view line, int most);

// What tells a set of previews again, in whatever order they are listed:
// their paths, sizes and modification times, hashed ("fnv1a64:...");
// "missing" when one is not a regular file.
[[nodiscard]] std::string previews_stamp(std::vector<std::string> files);

// The time now as the log writes it: UTC, ISO 8601, to the millisecond
// ("2026-12-17T16:45:07.123Z"); such texts sort as the times do.
[[nodiscard]] std::string time_now_text();

class batch_log {
public:
    // Opens (creates) the log for appending, locked for this process: a log
    // another run is writing is refused. Ends a line left cut short.
    explicit batch_log(const std::string& path);

    // The last line of each input the log holds.
    [[nodiscard]] const std::map<std::string, std::string>& done() const { return lines_; }

    // Appends one line and syncs it: a line is in the log whole or not at all
    // (a write that fails part way is cut back off).
    void append(const std::string& line);

private:
    std::string path_;
    file_descriptor fd_;
    std::map<std::string, std::string> lines_;
};

}  // namespace zorv::cli

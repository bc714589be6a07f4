#pragma once
// The HTML report of a batch: one static page (no network, no framework, a
// small inline script) to check hundreds of plates by eye, the doubtful ones
// first. Built from the batch's JSON lines, of this run or of runs elsewhere.

#include <string>
#include <vector>

namespace zorv::cli {

// Writes FOLDER/index.html from JSON lines (one per input; an error line for
// a failed input) and returns its path. Pictures and files are linked by
// their paths relative to the folder (relative paths in the lines are taken
// from the current folder). Replaces the page only once it is complete.
std::string write_html_report(const std::string& folder, const std::vector<std::string>& lines);

// The page itself, for a report in `folder` (an absolute path).
[[nodiscard]] std::string report_page(const std::vector<std::string>& lines, const std::string& folder);

}  // namespace zorv::cli

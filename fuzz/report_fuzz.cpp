// Any bytes as a batch log, as --report --from reads logs made elsewhere: the
// lines are read or skipped and the page is built, never undefined
// behaviour; whatever a line holds reaches the page escaped, so the page
// keeps its one script and its one closing tag.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/batch_log.h"
#include "cli/html_report.h"

namespace {

std::size_t count_of(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace zorv::cli;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    for (const auto& [input, line] : last_lines({text})) lines.push_back(line);
    const std::string page = report_page(lines, "/reports/batch");
    if (count_of(page, "<script") != 1 || count_of(page, "</html>") != 1 || !page.ends_with("</html>\n")) std::abort();
    return 0;
}

/*
 * Looks up or sets one value in initialisation text held in memory. Both entry points cut the text
 * into lines, find the span of the section, then search for the key inside that span. The lines
 * are views into the caller's text, so they are valid only while that text is; the lookup
 * therefore returns a copy, and the setter copies the lines into strings before it changes them
 * and joins them again.
 */
#include "platform/ini_text.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace zorv {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// One line as the file holds it, without its "\n" (a "\r" before it stays).
struct line {
    std::string_view raw;

    [[nodiscard]] std::string_view content() const
    {
        return !raw.empty() && raw.back() == '\r' ? raw.substr(0, raw.size() - 1) : raw;
    }
    // Text after the "]" is ignored, and without a "]" the name runs to the end of the line. In "[
    // Main ] x" the bracket is at 7, so substr(1, 6) gives " Main ", trimmed to "Main".
    [[nodiscard]] std::optional<std::string_view> section_name() const
    {
        const std::string_view s = trimmed(content());
        if (s.empty() || s.front() != '[') return std::nullopt;
        const std::size_t close = s.find(']');
        return trimmed(s.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    [[nodiscard]] bool is_comment() const
    {
        const std::string_view s = trimmed(content());
        return !s.empty() && s.front() == ';';
    }
    // A line that starts with ";" or "[" after its blanks is no key, even when it holds a "=".
    [[nodiscard]] std::optional<std::string_view> key_name() const
    {
        const std::string_view s = content();
        const std::size_t equals = s.find('=');
        if (is_comment() || section_name() || equals == std::string_view::npos) return std::nullopt;
        return trimmed(s.substr(0, equals));
    }
    // Call it only where key_name() gave a name: without a "=", npos + 1 wraps to 0 and the whole
    // line would come back. The first "=" splits, so "a=b=c" has the value "b=c".
    [[nodiscard]] std::string_view value() const
    {
        const std::string_view s = content();
        return trimmed(s.substr(s.find('=') + 1));
    }
};

std::vector<line> lines_of(std::string_view text)
{
    std::vector<line> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back({text.substr(0, end)});
        // A last line without "\n" uses up the rest. A final "\n" adds no empty line: "a\nb\n" and
        // "a\nb" both give two lines.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

// Where a section's lines are: the header's index and one past its last line.
struct section_span {
    std::size_t header;
    std::size_t end;
};

std::optional<section_span> find_section(const std::vector<line>& lines, std::string_view section)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = lines[i].section_name();
        if (!name || !same_name(*name, section)) continue;
        // The span stops at the next header, whatever its name, so keys under a repeated header
        // further down are not found.
        std::size_t end = i + 1;
        while (end < lines.size() && !lines[end].section_name()) ++end;
        return section_span{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> find_key(const std::vector<line>& lines, section_span span, std::string_view key)
{
    for (std::size_t i = span.header + 1; i < span.end; ++i) {
        const auto name = lines[i].key_name();
        if (name && same_name(*name, key)) return i;
    }
    return std::nullopt;
}

// The size test keeps a lone quote character from counting as both ends.
std::string_view without_quotes(std::string_view value)
{
    const bool quoted =
        value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    return quoted ? value.substr(1, value.size() - 2) : value;
}

}  // namespace

std::optional<std::string> ini_value(std::string_view text, std::string_view section, std::string_view key)
{
    const std::vector<line> lines = lines_of(text);
    const auto span = find_section(lines, section);
    if (!span) return std::nullopt;
    const auto index = find_key(lines, *span, key);
    if (!index) return std::nullopt;
    return std::string(without_quotes(lines[*index].value()));
}

namespace {

// Pieces appended into one string (GCC 12 sees overlapping copies that cannot
// happen in chains of operator+ at -O3, and warns).
std::string joined(std::initializer_list<std::string_view> pieces)
{
    std::string out;
    for (const std::string_view p : pieces) out.append(p);
    return out;
}

}  // namespace

std::string with_ini_value(std::string_view text, std::string_view section, std::string_view key,
                           std::string_view value)
{
    // One "\r\n" anywhere in the text selects that ending for lines without a "\r" of their own,
    // which includes added ones.
    const std::string newline = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    std::vector<std::string> out;
    const std::vector<line> lines = lines_of(text);
    for (const line& l : lines) out.emplace_back(l.raw);

    const auto span = find_section(lines, section);
    if (!span) {
        out.push_back(joined({"[", section, "]"}));
        out.push_back(joined({key, "=", value}));
    } else if (const auto index = find_key(lines, *span, key)) {
        const line& old = lines[*index];
        const bool had_return = old.raw.size() != old.content().size();
        // The key keeps its spelling from the file, but blanks and old quotes go: "  Key = 'x'"
        // set to y becomes "Key=y".
        out[*index] = joined({*old.key_name(), "=", value, had_return ? "\r" : ""});
    } else {
        // With the lines "[a]", "x=1", "", "[b]", end is 3 and after steps back to 2, so the new
        // key lands before the blank line. In a section of blank lines only, it stops right below
        // the header.
        std::size_t after = span->end;
        while (after > span->header + 1 && trimmed(lines[after - 1].content()).empty()) --after;
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(after), joined({key, "=", value}));
    }

    // Lines that end in "\r" keep it; the newline joins them.
    std::string result;
    // The last line gets an ending too, even where the text had none.
    for (const std::string& l : out) {
        const bool has_return = !l.empty() && l.back() == '\r';
        result.append(l, 0, l.size() - (has_return ? 1 : 0));
        result += has_return ? "\r\n" : newline;
    }
    return result;
}

}  // namespace zorv

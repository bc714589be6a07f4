#pragma once
// Google Benchmark's console table, plus the medians of the repeated runs kept
// by name, so a benchmark can end with one summary line a script can read.

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>

class median_reporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal: piped output is plain text a script can read.
    median_reporter();
    void ReportRuns(const std::vector<Run>& runs) override;

    // The median real time in milliseconds of the benchmark named `name`.
    [[nodiscard]] std::optional<double> median_ms(const std::string& name) const;

private:
    std::map<std::string, double> medians_;
};

// A figure with two decimals, or "-" when it was not measured.
[[nodiscard]] std::string format_figure(std::optional<double> value);

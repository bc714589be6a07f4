/*
 * Passes benchmark results on to the console and keeps each benchmark's median real time in
 * milliseconds, for lookup by name after the run.
 */
#include "median_reporter.h"

#include <unistd.h>

#include <cstdio>

median_reporter::median_reporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

void median_reporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        if (run.aggregate_name != "median") continue;
        // The adjusted time is in the run's own unit; dividing by the multiplier gives seconds, so
        // 2.5 ms / 1000 = 0.0025.
        const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        medians_[run.run_name.function_name] = seconds * 1e3;
    }
    ConsoleReporter::ReportRuns(runs);
}

std::optional<double> median_reporter::median_ms(const std::string& name) const
{
    const auto it = medians_.find(name);
    if (it == medians_.end()) return std::nullopt;
    return it->second;
}

std::string format_figure(std::optional<double> value)
{
    if (!value) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", *value);
    return text;
}

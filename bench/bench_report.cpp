#include "bench_report.h"

#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

Spread SpreadOf(std::vector<double> values) {
    Spread spread;
    spread.Count = static_cast<int>(values.size());
    if (values.empty()) {
        return spread;
    }
    std::sort(values.begin(), values.end());
    std::size_t middle = values.size() / 2;
    spread.Median =
        values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    spread.Worst = values.back();
    return spread;
}

void Append(std::vector<double>& to, const std::vector<double>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string MedianWorst(const Spread& spread, const char* unit, int decimals) {
    if (spread.Count == 0) {
        return "not measured";
    }
    return "median " + Fixed(spread.Median, decimals) + unit + ", worst " +
           Fixed(spread.Worst, decimals) + unit + " (n=" + std::to_string(spread.Count) + ")";
}

std::string MachineLine() {
    std::string model = "unknown CPU";
    std::ifstream cpuInfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuInfo, line);) {
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    utsname system{};
    uname(&system);
    cpu_set_t usable;
    CPU_ZERO(&usable);
    int cpus = sched_getaffinity(0, sizeof usable, &usable) == 0
                   ? CPU_COUNT(&usable)
                   : static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    return std::to_string(cpus) + " CPUs (nproc), " + model + ", Linux " + system.release;
}

ReportRow FigureOnly(const std::string& figure, const std::string& measured) {
    return {figure, measured, "-", false, false};
}

std::string ReportTable(const std::vector<ReportRow>& rows) {
    std::string table = "| figure | measured | goal | met |\n|---|---|---|---|\n";
    for (const ReportRow& row : rows) {
        table += "| " + row.Figure + " | " + row.Measured + " | " + row.Goal + " | " +
                 (!row.HasGoal ? "-"
                  : row.Met    ? "yes"
                               : "**no**") +
                 " |\n";
    }
    return table;
}

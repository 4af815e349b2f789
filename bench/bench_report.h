#pragma once
// The benchmark's table: one row per figure with its median and worst, its goal and whether the
// goal is met, printed as Markdown so that it can go into the README as it stands.

#include <string>
#include <vector>

struct Spread {
    int Count = 0;
    double Median = 0;
    double Worst = 0;  // the largest value
};
Spread SpreadOf(std::vector<double> values);
// Adds the values of from at the end of to, as one run's figures join those of all the runs.
void Append(std::vector<double>& to, const std::vector<double>& from);

struct ReportRow {
    std::string Figure;
    std::string Measured;
    std::string Goal;
    bool Met = false;
    bool HasGoal = true;  // false: a figure reported for what it is, with no goal to meet
};
// A row with no goal.
ReportRow FigureOnly(const std::string& figure, const std::string& measured);

std::string Fixed(double value, int decimals);
// "median 0.42 ms, worst 1.30 ms (n=33)"
std::string MedianWorst(const Spread& spread, const char* unit, int decimals);

std::string MachineLine();
std::string ReportTable(const std::vector<ReportRow>& rows);

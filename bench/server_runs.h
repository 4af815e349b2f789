#pragma once
// The game on real sound servers (PulseAudio, and PipeWire with WirePlumber and pipewire-pulse),
// each headless with a null sink whose monitor the driver records as it plays: key to sound,
// tick lateness at the sink, CPU of a countdown, an idle screen's CPU and wake-ups, the start
// with a hung server, and the time to sound after the server is restarted.

#include <string>
#include <vector>

#include "bench_report.h"

// Rows for both servers; a server that cannot start gives rows that say why.
std::vector<ReportRow> ServerRows(const std::string& gamePath, const std::string& folder);

#include "support/process_stat.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The fields of /proc/<pid>/stat after the command name, which may itself hold spaces.
std::vector<std::string> StatFields(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t end = text.rfind(')');
    std::vector<std::string> fields;
    if (end == std::string::npos) {
        return fields;
    }
    std::istringstream rest(text.substr(end + 1));
    std::string field;
    while (rest >> field) {
        fields.push_back(field);
    }
    return fields;
}

// Adds up what read gives for each thread's file name under /proc/<pid>/task; -1 without the
// process.
template <typename Read>
long long SumOverThreads(pid_t pid, const char* name, Read read) {
    std::error_code error;
    std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", error);
    if (error) {
        return -1;
    }
    long long total = 0;
    for (const auto& task : tasks) {
        std::ifstream in(task.path() / name);
        total += read(in);
    }
    return total;
}

}  // namespace

long CpuTicksOf(pid_t pid) {
    std::vector<std::string> fields = StatFields(pid);
    // Field 3 is the state; utime and stime are fields 14 and 15.
    if (fields.size() < 13) {
        return -1;
    }
    return std::stol(fields[11]) + std::stol(fields[12]);
}

char ProcessState(pid_t pid) {
    std::vector<std::string> fields = StatFields(pid);
    return fields.empty() || fields[0].empty() ? '\0' : fields[0][0];
}

long StatusKilobytes(pid_t pid, std::string_view field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.size() > field.size() && line.compare(0, field.size(), field) == 0 &&
            line[field.size()] == ':') {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

long VoluntarySwitchesOf(pid_t pid) {
    return static_cast<long>(SumOverThreads(pid, "status", [](std::istream& in) {
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                return std::stoll(line.substr(line.find(':') + 1));
            }
        }
        return 0LL;
    }));
}

long long CpuNanosOf(pid_t pid) {
    return SumOverThreads(pid, "schedstat", [](std::istream& in) {
        long long runNanos = 0;
        in >> runNanos;
        return runNanos;
    });
}

int ThreadCountOf(pid_t pid) {
    return static_cast<int>(SumOverThreads(pid, "stat", [](std::istream&) { return 1LL; }));
}

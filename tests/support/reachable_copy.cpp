#include "support/reachable_copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

ReachableCopy::ReachableCopy(const std::string& program) {
    char pattern[] = "/tmp/vorlax-bin-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        why_ =
            std::string("cannot make a folder for a copy of the program: ") + std::strerror(errno);
        return;
    }
    folder_ = pattern;
    std::string copy = folder_ + "/" + fs::path(program).filename().string();
    std::error_code error;
    fs::copy_file(program, copy, error);
    if (error || ::chmod(folder_.c_str(), 0755) != 0 || ::chmod(copy.c_str(), 0755) != 0) {
        why_ = "cannot copy " + program + " where other users reach it: " +
               (error ? error.message() : std::string(std::strerror(errno)));
        return;
    }
    path_ = copy;
}

ReachableCopy::~ReachableCopy() {
    if (!folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
}

#include "support/copies_for_user.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

struct Copy {
    std::string Path;
    bool Program = false;
};

// Whether uid and gid may run each program and read each other file, asked in a child that
// becomes them; empty when they may, otherwise what stopped them.
std::string WhyUserCannotUse(uid_t uid, gid_t gid, const std::vector<Copy>& copies) {
    int report[2];
    if (::pipe(report) != 0) {
        return std::string("no pipe: ") + std::strerror(errno);
    }
    pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return std::string("no child process: ") + std::strerror(errno);
    }
    if (child == 0) {
        // Only calls that are safe after a fork of a threaded process from here on.
        ::close(report[0]);
        int failure[2] = {-1, 0};
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
            failure[1] = errno;
        } else {
            for (std::size_t i = 0; i < copies.size(); ++i) {
                if (::access(copies[i].Path.c_str(), copies[i].Program ? X_OK : R_OK) != 0) {
                    failure[0] = static_cast<int>(i);
                    failure[1] = errno;
                    break;
                }
            }
        }
        ssize_t written = ::write(report[1], failure, sizeof failure);
        ::_exit(written == sizeof failure ? 0 : 1);
    }
    ::close(report[1]);
    int failure[2] = {-1, 0};
    ssize_t got = ::read(report[0], failure, sizeof failure);
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (got != sizeof failure || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "the check as that user did not report";
    }
    if (failure[1] == 0) {
        return "";
    }
    if (failure[0] < 0) {
        return std::string("cannot become that user: ") + std::strerror(failure[1]);
    }
    const Copy& copy = copies[static_cast<std::size_t>(failure[0])];
    return std::string(copy.Program ? "cannot run " : "cannot read ") + copy.Path + ": " +
           std::strerror(failure[1]);
}

}  // namespace

CopiesForUser::CopiesForUser(uid_t uid, gid_t gid, const std::vector<std::string>& files) {
    if (::geteuid() != 0) {
        WhyNot_ = "not running as root, so the test cannot act as another user";
        return;
    }
    std::string tried;
    for (const char* base : {"/tmp", "/var/tmp"}) {
        std::string pattern = std::string(base) + "/vorlax-for-user-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            tried += std::string(tried.empty() ? "" : "; ") + base + ": " + std::strerror(errno);
            continue;
        }
        Folder_ = pattern;
        std::error_code error;
        fs::permissions(Folder_, fs::perms(0755), error);
        std::vector<Copy> copies;
        for (const std::string& file : files) {
            Copy copy{Of(file), false};
            fs::copy_file(file, copy.Path, fs::copy_options::overwrite_existing, error);
            if (error) {
                break;
            }
            fs::perms mode = fs::status(file).permissions();
            copy.Program = (mode & fs::perms::owner_exec) != fs::perms::none;
            fs::permissions(copy.Path, fs::perms(copy.Program ? 0755 : 0644), error);
            copies.push_back(copy);
        }
        std::string why =
            error ? "cannot copy into it: " + error.message() : WhyUserCannotUse(uid, gid, copies);
        if (why.empty()) {
            return;
        }
        tried += std::string(tried.empty() ? "" : "; ") + base + ": " + why;
        fs::remove_all(Folder_, error);
        Folder_.clear();
    }
    WhyNot_ = "no folder here where uid " + std::to_string(uid) +
              " can use copies of what the test runs (" + tried + ")";
}

CopiesForUser::~CopiesForUser() {
    if (!Folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(Folder_, ignored);
    }
}

std::string CopiesForUser::Of(const std::string& file) const {
    return Folder_ + "/" + fs::path(file).filename().string();
}

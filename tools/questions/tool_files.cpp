#include "tools/questions/tool_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

std::string Failure(std::string_view name, std::string_view what, int err) {
    return std::string(name) + ": " + std::string(what) + ": " + std::strerror(err);
}

bool WriteAll(int fd, std::string_view bytes, int& err) {
    while (!bytes.empty()) {
        ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            err = errno;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

mode_t CreationMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool WriteInPlace(const std::string& target, std::string_view bytes, std::string& error) {
    int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        error = Failure(target, "cannot open", errno);
        return false;
    }
    int err = 0;
    bool ok = WriteAll(fd, bytes, err);
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        error = Failure(target, "cannot write", err);
    }
    return ok;
}

}  // namespace

bool WriteOutputAtomically(std::string_view path, std::string_view bytes, std::string& error) {
    int err = 0;
    if (path == "-") {
        if (!WriteAll(STDOUT_FILENO, bytes, err)) {
            error = Failure("<stdout>", "cannot write", err);
            return false;
        }
        return true;
    }
    const std::string name(path);
    std::string target(path);
    mode_t mode = CreationMode();
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            error = name + ": is a folder, not a file";
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            // A device or pipe (/dev/null, /dev/stdout) is written in place: renaming a file over
            // it would replace the device itself.
            return WriteInPlace(name, bytes, error);
        }
        // Replace the file a symbolic link points to, not the link, and keep its permissions.
        char resolved[PATH_MAX];
        if (::realpath(target.c_str(), resolved) != nullptr) {
            target = resolved;
        }
        mode = info.st_mode & 07777;
    }
    std::string folder = FolderOf(target);
    std::string temp = folder + "/.vorlax-questions-XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = Failure(name, "cannot create a temporary file in " + folder, errno);
        return false;
    }
    auto fail = [&](std::string_view what, int code) {
        ::close(fd);
        ::unlink(temp.c_str());
        error = Failure(name, what, code);
        return false;
    };
    if (::fchmod(fd, mode) != 0) {
        return fail("cannot set permissions", errno);
    }
    if (!WriteAll(fd, bytes, err)) {
        return fail("cannot write", err);
    }
    if (::fsync(fd) != 0) {
        return fail("cannot flush to disk", errno);
    }
    if (::close(fd) != 0) {
        err = errno;
        ::unlink(temp.c_str());
        error = Failure(name, "cannot write", err);
        return false;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        err = errno;
        ::unlink(temp.c_str());
        error = Failure(name, "cannot replace", err);
        return false;
    }
    // Makes the rename itself durable; a failure here leaves a complete file all the same.
    int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

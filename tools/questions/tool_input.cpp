#include "tools/questions/tool_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/read_all.h"

namespace {

std::string Failure(const std::string& name, std::string_view what, int err) {
    return name + ": " + std::string(what) + ": " + std::strerror(err);
}

// read(2) that retries when a signal interrupts it.
ssize_t ReadSome(int fd, void* buffer, std::size_t size) {
    for (;;) {
        ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

// A temporary file in $TMPDIR (else /tmp), its name removed at once: only the stream holds it.
// folder says where, for a message.
std::FILE* NamelessTemporaryFile(std::string& folder) {
    const char* tmpdir = std::getenv("TMPDIR");
    folder = tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
    std::string pattern = folder + "/vorlax-questions-XXXXXX";
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    ::unlink(pattern.c_str());
    std::FILE* file = ::fdopen(fd, "w+b");
    if (file == nullptr) {
        int err = errno;
        ::close(fd);
        errno = err;
    }
    return file;
}

}  // namespace

std::string InputDisplayName(std::string_view path) {
    return path == "-" ? std::string("<stdin>") : std::string(path);
}

int OpenInput(std::string_view path, std::string& error) {
    std::string name = InputDisplayName(path);
    int fd = STDIN_FILENO;
    if (path != "-") {
        fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = Failure(name, "cannot open", errno);
            return -1;
        }
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        if (fd != STDIN_FILENO) {
            ::close(fd);
        }
        error = name + ": is a folder, not a file";
        return -1;
    }
    return fd;
}

bool ReadWholeInput(std::string_view path, std::string& bytes, std::string& error) {
    std::string name = InputDisplayName(path);
    bytes.clear();
    int fd = OpenInput(path, error);
    if (fd < 0) {
        return false;
    }
    bool ok = ReadAll(fd, bytes, MaxSourceBytes);
    if (!ok && errno == EFBIG) {
        error = name + ": longer than " + std::to_string(MaxSourceBytes / (1024 * 1024)) +
                " MiB; a question source is never that long";
    } else if (!ok) {
        error = Failure(name, "cannot read", errno);
    }
    if (fd != STDIN_FILENO) {
        ::close(fd);
    }
    return ok;
}

RecordReader::~RecordReader() {
    if (spool_ != nullptr) {
        std::fclose(spool_);
    }
    if (ownsFd_) {
        ::close(fd_);
    }
}

bool RecordReader::Open(std::string_view path, std::string& error) {
    name_ = InputDisplayName(path);
    fd_ = OpenInput(path, error);
    ownsFd_ = fd_ >= 0 && path != "-";
    return fd_ >= 0;
}

bool RecordReader::MeasureLength(std::string& error) {
    struct stat info {};
    if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
        off_t here = ::lseek(fd_, 0, SEEK_CUR);
        length_ = static_cast<std::uint64_t>(info.st_size - (here > 0 ? here : 0));
        return true;
    }
    std::string folder;
    spool_ = NamelessTemporaryFile(folder);
    if (spool_ == nullptr) {
        error = Failure(name_, "cannot make a temporary copy to read in " + folder, errno);
        return false;
    }
    bool written = true;
    auto copy = [&](std::string_view piece) {
        written = std::fwrite(piece.data(), 1, piece.size(), spool_) == piece.size();
        length_ += piece.size();
        return written;
    };
    if (!ReadAll(fd_, copy)) {
        error = Failure(name_, "cannot read", errno);
        return false;
    }
    if (!written) {
        error = Failure(name_, "cannot make a temporary copy to read", errno);
        return false;
    }
    if (std::fflush(spool_) != 0 || ::lseek(fileno(spool_), 0, SEEK_SET) != 0) {
        error = Failure(name_, "cannot make a temporary copy to read", errno);
        return false;
    }
    if (ownsFd_) {
        ::close(fd_);
    }
    fd_ = fileno(spool_);
    ownsFd_ = false;  // closed with the spool
    return true;
}

bool RecordReader::Fill(std::string& error) {
    std::memmove(buffer_, buffer_ + start_, filled_);
    start_ = 0;
    while (!ended_ && filled_ < QuestionRecordSize) {
        ssize_t got = ReadSome(fd_, buffer_ + filled_, sizeof buffer_ - filled_);
        if (got < 0) {
            error = Failure(name_, "cannot read", errno);
            return false;
        }
        ended_ = got == 0;
        filled_ += static_cast<std::size_t>(got);
    }
    return true;
}

bool RecordReader::Next(QuestionRecord& record, std::string& error) {
    if (filled_ < QuestionRecordSize && !Fill(error)) {
        return false;
    }
    if (filled_ < QuestionRecordSize) {
        return false;
    }
    std::memcpy(&record, buffer_ + start_, QuestionRecordSize);
    start_ += QuestionRecordSize;
    filled_ -= QuestionRecordSize;
    return true;
}

#include "common/read_all.h"

#include <algorithm>
#include <cerrno>

bool ReadAll(int fd, const std::function<bool(std::string_view)>& take, ReadCall read) {
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0 || !take(std::string_view(buffer, static_cast<std::size_t>(n)))) {
            return true;
        }
    }
}

bool ReadAll(int fd, std::string& bytes, std::size_t maxBytes, ReadCall read) {
    std::size_t room = maxBytes;
    bool tooLong = false;
    auto keep = [&](std::string_view piece) {
        tooLong = piece.size() > room;
        std::size_t kept = std::min(piece.size(), room);
        bytes.append(piece.substr(0, kept));
        room -= kept;
        return !tooLong;
    };
    if (!ReadAll(fd, keep, read)) {
        return false;
    }
    if (tooLong) {
        errno = EFBIG;
        return false;
    }
    return true;
}

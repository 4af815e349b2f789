#include "common/sha256.h"

#include <sha2.h>

#include <cerrno>

#include "common/read_all.h"

namespace {

void Add(SHA2_CTX& hash, std::string_view bytes) {
    SHA256Update(&hash, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

void Sha256OfBytes(std::string_view bytes, Sha256Text& hex) {
    SHA2_CTX hash;
    SHA256Init(&hash);
    Add(hash, bytes);
    SHA256End(&hash, hex);
}

bool Sha256OfDescriptor(int fd, std::uint64_t maxBytes, Sha256Text& hex) {
    SHA2_CTX hash;
    SHA256Init(&hash);
    std::uint64_t room = maxBytes;
    bool tooLong = false;
    bool read = ReadAll(fd, [&](std::string_view piece) {
        tooLong = piece.size() > room;
        if (!tooLong) {
            room -= piece.size();
            Add(hash, piece);
        }
        return !tooLong;
    });
    if (read && tooLong) {
        errno = EFBIG;
    }
    SHA256End(&hash, hex);  // also clears the state
    return read && !tooLong;
}

#pragma once
// SHA-256 of a file's bytes, as the hex text that sha256sum prints. The question bank's stamp
// holds one, so a data folder can tell a bundled copy from a file the player put there.

#include <cstddef>
#include <cstdint>

struct Sha256 {
    std::uint32_t State[8];
    std::uint8_t Block[64];
    std::size_t BlockLength;
    std::uint64_t TotalBytes;
};

inline constexpr std::size_t Sha256HexLength = 64;

void Sha256Start(Sha256& hash);
void Sha256Add(Sha256& hash, const void* bytes, std::size_t length);
// Writes 64 lower-case hex digits and a terminating 0 into hex.
void Sha256FinishHex(Sha256& hash, char (&hex)[Sha256HexLength + 1]);

// Hashes everything that can be read from fd, from where it stands; false on a read error.
bool Sha256OfDescriptor(int fd, char (&hex)[Sha256HexLength + 1]);

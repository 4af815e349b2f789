#pragma once
// SHA-256 of a file's bytes (libmd's), as the hex text that sha256sum prints. The question bank's
// stamp holds one, so a data folder can tell a bundled copy from a file the player put there.

#include <cstdint>
#include <string_view>

inline constexpr std::size_t Sha256HexLength = 64;

// 64 lower-case hex digits and a terminating 0.
using Sha256Text = char[Sha256HexLength + 1];

void Sha256OfBytes(std::string_view bytes, Sha256Text& hex);

// Hashes what fd holds from where it stands to its end. False when a read fails (errno set), or
// with EFBIG as soon as it is seen to hold more than maxBytes.
bool Sha256OfDescriptor(int fd, std::uint64_t maxBytes, Sha256Text& hex);

#pragma once
// The one read-to-the-end loop: reads a descriptor from where it stands until its end, again
// after an interruption or a short read.

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// A read(2) by another name: the file layer's table (common/file_calls.h) passes its own.
using ReadCall = ssize_t (*)(int fd, void* buffer, std::size_t size);

// Hands each piece read to take, until the end or until take returns false. False, with errno
// set, when a read fails.
bool ReadAll(int fd, const std::function<bool(std::string_view)>& take, ReadCall read = ::read);

// Appends everything fd holds to bytes. False, with errno set, when a read fails, or with EFBIG
// when it holds more than maxBytes (bytes then ends after maxBytes of them).
bool ReadAll(int fd, std::string& bytes, std::size_t maxBytes, ReadCall read = ::read);

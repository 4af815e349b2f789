#pragma once
// Opening the game's files for reading: only plain files count. The open is non-blocking, so a
// FIFO by that name cannot stall the game; a folder or a device is refused.

#include <fcntl.h>

inline constexpr int PlainFileReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// Takes a descriptor opened with PlainFileReadFlags: returns it, blocking again, when it is a
// plain file; otherwise closes it and returns -1. A negative descriptor gives -1.
int KeepIfPlainFile(int fd);

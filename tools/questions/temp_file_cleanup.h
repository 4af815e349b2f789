#pragma once
// A build's temporary file is removed when SIGINT, SIGTERM or SIGHUP ends the build. The safe
// writer announces the file it makes (SafeWriteOptions::TempFileHook) as soon as it exists and
// again once it is gone, renamed into place or removed; the signal handler removes the file
// announced, then ends the process by the same signal. A SIGKILL leaves it: the next build says
// so (LeftoverTempFiles in tool_files.h).

// Installs the handler for SIGINT, SIGTERM and SIGHUP; a signal that was ignored when the tool
// started (a build started with nohup, or in the background of a shell without job control)
// stays ignored.
void RemoveTempFileOnSignals();

// The writer's hook: the temporary file name (in the folder folderFd, or AT_FDCWD for a path)
// exists from now on; a null name: it is gone. The handler reads what this wrote without a lock,
// so each step leaves the record whole for it.
void NoteTempFile(int folderFd, const char* name);

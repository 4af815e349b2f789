#pragma once
// VORLAX.TOP, the ranking as text lines in code page 437 with CR LF line ends. Opening, creating
// and saving report a status; a failure while reading is fatal. A save never leaves a half-written
// ranking behind: the new lines go to a temporary file in the same folder, which then replaces
// the old one whole.

#include <sys/types.h>

#include <cstddef>

inline constexpr const char* TopTenFileName = "VORLAX.TOP";

struct TopTenFileBinding {
    char Name[4096] = "VORLAX.TOP";
};

extern TopTenFileBinding TopTenFile;

// Binds the ranking file to name (relative to the current folder, or a full path). A name too
// long for a path binds to nothing: it never opens.
void AssignTopTenFile(const char* name);

// Reads the file's lines, the first into Entries[1], at most ten; places beyond the last line
// keep what they held. False, with nothing read, when the file does not open (missing, a folder,
// not a plain file, no access).
bool ReadTopTenFile();

// Creates the file empty when none exists by that name. False when it cannot be created; an
// existing file that cannot be read is left as it is.
bool CreateTopTenFile();

enum class TopTenSave {
    Saved,       // all ten lines are in the file
    NotStored,   // nothing changed on disk: the old ranking, if any, is whole
    Incomplete,  // overwritten in place (the folder takes no new file) and a write failed
};

// Writes Entries[1] to Entries[10] as ten CR LF lines. The new file keeps the old one's
// permission bits; a read-only ranking is not replaced.
TopTenSave WriteTopTenFile();

// The system calls of the file layer, so that a test can make one of them fail.
struct TopTenFileCalls {
    int (*Open)(const char* path, int flags, mode_t mode);
    ssize_t (*Read)(int fd, void* buffer, std::size_t size);
    int (*MakeTemp)(char* pattern);  // creates and opens a file from a "...XXXXXX" pattern
    ssize_t (*Write)(int fd, const void* bytes, std::size_t size);
    int (*Fsync)(int fd);
    int (*Rename)(const char* from, const char* to);
};

extern const TopTenFileCalls RealTopTenFileCalls;
extern TopTenFileCalls TopTenFileSystem;

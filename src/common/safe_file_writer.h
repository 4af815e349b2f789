#pragma once
// The one way files are written: all or nothing, through FileSystem (common/file_calls.h), so
// that every step can be made to fail in a test.
//
// A regular file is replaced whole: the bytes go to a temporary file beside it (the target's name
// and a suffix), which is synced, given the old file's owner, group and mode (or 0666 less the
// umask for a new file), renamed over the target, and the folder is synced. A failure before the
// rename leaves the old file as it was and removes the temporary file. Through a symbolic link the
// file linked to is replaced and the link stays.
//
// Where a rename would lose something (the folder takes no new file, the new file cannot get the
// old owner or group, or the file has other hard links) and the caller allows it, the file is
// rewritten in place instead: room for the new bytes is made first (a failure there changes
// nothing), then the bytes are written from the start, synced, and the file cut to its new length.
// Only a failure or a kill after the first byte went in can leave it part new, part old.

#include <string_view>

struct SafeWriteOptions {
    const char* TempSuffix = ".new-XXXXXX";  // must end in XXXXXX
    // A target that its mode or the system makes read-only is refused (the game: a ranking its
    // owner made read-only stays so). Otherwise read-only-ness is found by the write itself.
    bool RefuseReadOnly = false;
    // A device, pipe or terminal (and /dev/stdout, /dev/fd/N for this process's descriptors) is
    // written as a stream, in place. Otherwise such a target is refused.
    bool StreamNonRegular = false;
    // A symbolic link whose target lies outside the folder of the given path is refused.
    bool StayInFolder = false;
    // The in-place rewrite described above may be used.
    bool InPlaceFallback = false;
    // Told of the temporary file as soon as it exists, before anything is written to it (its
    // folder, AT_FDCWD for a path, and its name), and with a null name once it is gone, renamed
    // into place or removed: so that a signal handler can remove it.
    void (*TempFileHook)(int folderFd, const char* name) = nullptr;
};

enum class WriteStep {
    None,          // written
    Resolve,       // the path or its link could not be followed
    LinksOutside,  // a link out of the folder (StayInFolder)
    IsFolder,
    NotPlainFile,  // a device or pipe, not allowed as a stream
    ReadOnly,      // RefuseReadOnly and the target is read-only
    Open,          // the target (in place, or as a stream) would not open for writing
    CreateTemp,
    Permissions,  // owner, group or mode could not be given to the new file
    Reserve,      // no room for the new bytes (in place; nothing changed)
    Write,
    Sync,
    Truncate,
    Close,
    Replace,  // the rename
};

struct WriteResult {
    WriteStep Failed = WriteStep::None;
    int Error = 0;                   // the errno of the failed step
    bool OldContentChanged = false;  // an in-place rewrite failed after changing the file
    bool InPlace = false;            // written (or tried) in place or as a stream
    bool Ok() const { return Failed == WriteStep::None; }
};

WriteResult WriteFileSafely(const char* path, std::string_view bytes,
                            const SafeWriteOptions& options);

// True when path is a symbolic link (or a chain of them) that ends outside path's folder, or a
// link that cannot be followed.
bool LinksOutsideItsFolder(const char* path);

// Removes the files that a killed write of target left behind (target's name, then the prefix of
// the temporary suffix, e.g. "VORLAX.TOP.new-"), when older than ageSeconds. Call it while holding
// the target's lock (common/file_lock.h), so that no write in progress can lose its temporary
// file.
void RemoveStaleTempFiles(const char* target, const char* tempSuffix, int ageSeconds);

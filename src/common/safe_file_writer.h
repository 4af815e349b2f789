#pragma once
// The one way files are written: all or nothing, through FileSystem (common/file_calls.h), so
// that every step can be made to fail in a test.
//
// A file is written by its name in a folder opened once (OpenFolderOf): every open, look-up,
// rename and removal goes through the folder's descriptor (openat, fstatat, renameat, unlinkat)
// and follows no symbolic link, and what is decided on is checked on the descriptor written
// through (fstat). So another user who may rename in the folder cannot send a write elsewhere
// between two steps: a name that is a symbolic link is never written, wherever it points.
//
// A regular file is replaced whole: the bytes go to a temporary file beside it (the target's name
// and a suffix, made afresh with O_EXCL), which is synced, given the old file's owner, group and
// mode (or 0666 less the umask for a new file), renamed over the target, and the folder is
// synced. A failure before the rename leaves the old file as it was and removes the temporary
// file.
//
// Where a rename would lose something (the folder takes no new file, the new file cannot get the
// old owner or group, or the file has other hard links) and the caller allows it, the file is
// rewritten in place instead: room for the new bytes is made first, and the bytes must fit under
// the process's file-size limit (a failure there changes nothing); then the bytes are written from
// the start, synced, and the file cut to its new length. Only a failure or a kill after the first
// byte went in can leave it part new, part old.

#include <sys/stat.h>

#include <functional>
#include <string_view>

struct SafeWriteOptions {
    const char* TempSuffix = ".new-XXXXXX";  // ends in XXXXXX, which random characters replace
    // A target that its mode or the system makes read-only is refused (the game: a ranking its
    // owner made read-only stays so). Otherwise read-only-ness is found by the write itself.
    bool RefuseReadOnly = false;
    // A device, pipe or terminal (and, by path, /dev/stdout and /dev/fd/N for this process's
    // descriptors) is written as a stream, in place. Otherwise such a target is refused.
    bool StreamNonRegular = false;
    // By path only (WriteFileSafely): a symbolic link at the path is followed to the file it ends
    // at, each link read once through the folder that holds it, and that file is written by name
    // in its own folder. Otherwise a link is refused like any name that is a link.
    bool FollowLink = false;
    // The in-place rewrite described above may be used.
    bool InPlaceFallback = false;
    // Told of the temporary file as soon as it exists, before anything is written to it (the
    // folder's descriptor and the file's name in it), and with a null name once it is gone,
    // renamed into place or removed, before the folder is closed: so that a signal handler can
    // remove it with unlinkat.
    void (*TempFileHook)(int folderFd, const char* name) = nullptr;
};

enum class WriteStep {
    None,     // written
    Resolve,  // the folder, the name or a link on the way could not be found or read
    IsLink,   // the name is a symbolic link
    IsFolder,
    NotPlainFile,  // a device or pipe, not allowed as a stream
    Replaced,      // the name came to stand for another file between two steps of the write
    ReadOnly,      // RefuseReadOnly and the target is read-only
    Open,          // the target (in place, or as a stream) would not open for writing
    CreateTemp,
    Permissions,  // owner, group or mode could not be given to the new file
    Reserve,      // no room for the new bytes, or they exceed the file-size limit (nothing changed)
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

// Opens the folder that holds path (O_DIRECTORY; only found through, O_PATH, where it may not be
// read) and sets name to path's last part. Returns the folder's descriptor, or -1 with errno.
int OpenFolderOf(const char* path, const char*& name);

// Writes bytes to the file called name (one name, no slash) in folder. With lockedFd (a
// descriptor of the file that the caller locked, common/file_lock.h), the write goes only to that
// very file: where the name stands for another file by then, nothing is written (Replaced).
WriteResult WriteFileAt(int folder, const char* name, std::string_view bytes,
                        const SafeWriteOptions& options, int lockedFd = -1);

// The same by path: the folder of path is opened once, and the file written by name in it.
WriteResult WriteFileSafely(const char* path, std::string_view bytes,
                            const SafeWriteOptions& options);

// Calls found with the name and lstat of each regular file in folder named as a temporary file of
// name: name, then tempSuffix without its Xs, then as many characters. A link is never one.
void ForEachTempFile(int folder, const char* name, const char* tempSuffix,
                     const std::function<void(const char* entry, const struct stat& info)>& found);

// Removes the files in folder that a killed write of name left behind (name, then the prefix of
// the temporary suffix, e.g. "VORLAX.TOP.new-"), when older than ageSeconds. Call it while holding
// the target's lock (common/file_lock.h), so that no write in progress can lose its temporary
// file.
void RemoveStaleTempFiles(int folder, const char* name, const char* tempSuffix, int ageSeconds);

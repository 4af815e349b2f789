#include "tools/questions/tool_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/file_calls.h"
#include "common/message_text.h"
#include "common/safe_file_writer.h"
#include "tools/questions/temp_file_cleanup.h"
#include "tools/questions/tool_input.h"

namespace {

std::string Failure(std::string_view name, std::string_view what, int err) {
    return std::string(name) + ": " + std::string(what) + ": " + std::strerror(err);
}

std::string FolderOf(std::string_view path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

// The tool's output: a file is replaced whole, a device, pipe or terminal (or /dev/stdout and
// the like, this process's own descriptors) is written as a stream in place.
constexpr SafeWriteOptions OutputOptions = {
    .TempSuffix = ".vorlax-questions-XXXXXX",
    .RefuseReadOnly = false,
    .StreamNonRegular = true,
    .FollowLink = true,
    .InPlaceFallback = false,
    .TempFileHook = NoteTempFile,
};

struct StepMessage {
    WriteStep Step;
    const char* What;
};
constexpr StepMessage StepMessages[] = {
    {WriteStep::Resolve, "cannot open"},
    {WriteStep::Open, "cannot open"},
    {WriteStep::Permissions, "cannot set permissions"},
    {WriteStep::Write, "cannot write"},
    {WriteStep::Sync, "cannot flush to disk"},
    {WriteStep::Close, "cannot write"},
    {WriteStep::Replace, "cannot replace"},
    {WriteStep::NotPlainFile, "cannot write"},
    {WriteStep::ReadOnly, "cannot write"},
    {WriteStep::IsLink, "cannot write"},
    {WriteStep::Replaced, "cannot write"},
    {WriteStep::Reserve, "cannot write"},
    {WriteStep::Truncate, "cannot write"},
};

}  // namespace

bool WriteOutputAtomically(std::string_view path, std::string_view bytes, std::string& error) {
    const std::string name = path == "-" ? std::string("/dev/fd/1") : std::string(path);
    const std::string shown = path == "-" ? std::string("<stdout>") : std::string(path);
    WriteResult result = WriteFileSafely(name.c_str(), bytes, OutputOptions);
    if (result.Ok()) {
        return true;
    }
    if (result.Failed == WriteStep::IsFolder) {
        error = shown + ": is a folder, not a file";
    } else if (result.Failed == WriteStep::CreateTemp) {
        error = Failure(shown, "cannot create a temporary file in " + FolderOf(path), result.Error);
    } else {
        const char* what = "cannot write";
        for (const StepMessage& message : StepMessages) {
            if (message.Step == result.Failed) {
                what = message.What;
            }
        }
        error = Failure(shown, what, result.Error);
    }
    return false;
}

bool OutputIsASource(std::string_view output, const std::vector<std::string>& sources,
                     std::string& error) {
    struct stat out {};
    bool outExists = output == "-"
                         ? FileSystem.Fstat(STDOUT_FILENO, &out) == 0
                         : FileSystem.Fstatat(AT_FDCWD, std::string(output).c_str(), &out, 0) == 0;
    if (!outExists || !S_ISREG(out.st_mode)) {
        return false;  // a new file, or a stream: never one of the sources
    }
    for (const std::string& source : sources) {
        struct stat in {};
        bool inExists = source == "-" ? FileSystem.Fstat(STDIN_FILENO, &in) == 0
                                      : FileSystem.Fstatat(AT_FDCWD, source.c_str(), &in, 0) == 0;
        if (inExists && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
            error = "vorlax-questions: the output " +
                    (output == "-" ? std::string("<stdout>") : std::string(output)) +
                    " is the source " + InputDisplayName(source) + "; nothing written";
            return true;
        }
    }
    return false;
}

std::vector<std::string> LeftoverTempFiles(std::string_view output) {
    std::vector<std::string> leftovers;
    if (output == "-") {
        return leftovers;
    }
    std::string target(output);
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(target.c_str(), resolved) == nullptr) {
            return leftovers;
        }
        target = resolved;
    }
    if (::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return leftovers;  // a stream or a folder: no temporary file is made beside it
    }
    std::size_t slash = target.rfind('/');
    int folder = FileSystem.Openat(AT_FDCWD, FolderOf(target).c_str(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (folder < 0) {
        return leftovers;
    }
    ForEachTempFile(folder, target.c_str() + (slash == std::string::npos ? 0 : slash + 1),
                    OutputOptions.TempSuffix, [&](const char* name, const struct stat&) {
                        leftovers.push_back(target.substr(0, slash + 1) + name);  // npos + 1 is 0
                    });
    FileSystem.Close(folder);
    std::sort(leftovers.begin(), leftovers.end());
    return leftovers;
}

bool WriteCommandOutput(std::string_view output, std::string_view bytes, std::ostream& err) {
    for (const std::string& leftover : LeftoverTempFiles(output)) {
        WriteMessageLine(err, "vorlax-questions: warning: " + leftover +
                                  " is a temporary file left by a vorlax-questions that was "
                                  "killed (or another one's, still being written); remove it "
                                  "when none is running");
    }
    RemoveTempFileOnSignals();
    std::string error;
    if (!WriteOutputAtomically(output, bytes, error)) {
        WriteMessageLine(err, error);
        return false;
    }
    return true;
}

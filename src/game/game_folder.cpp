#include "game/game_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/message_text.h"
#include "common/text_helpers.h"
#include "game/question_bank_install.h"
#include "questions/question_file.h"
#include "topten/top_ten_file.h"

GameFileNames GameFiles;

namespace {

constexpr const char* DataFolderName = "vorlax";

bool Absolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

std::string ErrorText(int err) {
    return std::strerror(err);
}

// Opens the folder at path (from the current folder unless it starts with "/") one name at a
// time, so that a path of any length opens. With make, missing folders on the way are made,
// private to the player as the base-directory rules ask. -1 with errno when it fails. The
// descriptor only names the folder (O_PATH): it serves for the *at calls, fstat and fchdir, and
// a folder that may be searched but not listed opens too.
int OpenFolderPath(const std::string& path, bool make) {
    constexpr int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    int fd = ::open(Absolute(path.c_str()) ? "/" : ".", flags);
    std::size_t start = 0;
    while (fd >= 0 && start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string name = path.substr(start, end - start);
        start = end + 1;
        if (name.empty()) {
            continue;
        }
        int next = ::openat(fd, name.c_str(), flags);
        if (next < 0 && errno == ENOENT && make &&
            (::mkdirat(fd, name.c_str(), 0700) == 0 || errno == EEXIST)) {
            next = ::openat(fd, name.c_str(), flags);
        }
        int err = errno;
        ::close(fd);
        errno = err;
        fd = next;
    }
    return fd;
}

bool SameFolder(int fd, int otherFd) {
    struct stat first {};
    struct stat second {};
    return ::fstat(fd, &first) == 0 && ::fstat(otherFd, &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// ASCII letters alike in either case; no other byte is folded.
bool SameNameAnyCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (AsciiLower(*a) != AsciiLower(*b)) {
            return false;
        }
    }
    return *a == *b;
}

// The names the two files have in the folder: each the exact name when a file of that name is
// there, else the first of its other spellings in byte order, else the exact name.
void FindFileNames(int folderFd, GameFileNames& names) {
    names = GameFileNames{};
    struct stat info {};
    if (::fstatat(folderFd, QuestionFileName, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        ::fstatat(folderFd, TopTenFileName, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        return;  // both as the game names them: nothing to look for
    }
    int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (listing == nullptr) {
        if (listFd >= 0) {
            ::close(listFd);
        }
        return;  // a folder that cannot be listed: the exact names only
    }
    struct Wanted {
        const char* Name;
        char* Found;
        bool Seen;
        bool Exact;
    } wanted[] = {{QuestionFileName, names.Questions, false, false},
                  {TopTenFileName, names.Ranking, false, false}};
    while (const dirent* entry = ::readdir(listing)) {
        for (Wanted& file : wanted) {
            if (file.Exact || !SameNameAnyCase(entry->d_name, file.Name)) {
                continue;
            }
            file.Exact = std::strcmp(entry->d_name, file.Name) == 0;
            if (file.Exact || !file.Seen || std::strcmp(entry->d_name, file.Found) < 0) {
                std::strcpy(file.Found, entry->d_name);  // as long as the name itself
            }
            file.Seen = true;
        }
    }
    ::closedir(listing);
}

bool HoldsQuestionFile(int folderFd, const char* name) {
    struct stat info {};
    return ::fstatat(folderFd, name, &info, 0) == 0 && S_ISREG(info.st_mode);
}

// Whether the folder holds a question file by any spelling of its name.
bool HoldsQuestionFile(int folderFd) {
    GameFileNames names;
    FindFileNames(folderFd, names);
    return HoldsQuestionFile(folderFd, names.Questions);
}

std::string CurrentFolderPath() {
    char path[4096];
    return ::getcwd(path, sizeof path) != nullptr ? std::string(path) : std::string(".");
}

// The data folder's parent and full name: $XDG_DATA_HOME, or $HOME/.local/share. A relative
// XDG_DATA_HOME is ignored, as the base-directory rules ask.
bool NameDataFolder(const GameFolderPlaces& places, std::string& parent, std::string& path,
                    std::string& whyNot) {
    if (Absolute(places.XdgDataHome)) {
        parent = places.XdgDataHome;
    } else if (Absolute(places.Home)) {
        parent = std::string(places.Home) + "/.local/share";
    } else {
        whyNot =
            std::string("there is no data folder to play in: HOME is ") +
            (places.Home == nullptr || places.Home[0] == '\0' ? "not set" : "not a full path") +
            " and XDG_DATA_HOME is not set to a full path. Set HOME, start vorlax in a folder "
            "that holds VORLAX.DAT, or name a folder with --dir DIR.";
        return false;
    }
    path = parent + "/" + DataFolderName;
    return true;
}

std::string UserText(uid_t uid) {
    const passwd* user = ::getpwuid(uid);
    std::string number = "uid " + std::to_string(uid);
    return user != nullptr ? std::string("user ") + user->pw_name + " (" + number + ")" : number;
}

// A name as a shell takes it in a command to copy: in single quotes unless it needs none.
std::string ShellWord(const std::string& text) {
    if (text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                               "/._+-,:=@%") == std::string::npos) {
        return text;
    }
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// A folder's path with the name of a folder in it.
std::string PathIn(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The folder chosen by the rule in game_folder.h, and with open set, its descriptor in fd. A
// data folder is checked whenever it is there; a missing one is made only with make set (fd
// stays -1 without it).
bool ChooseFolder(const GameFolderPlaces& places, bool open, bool make, GameFolder& folder, int& fd,
                  std::string& whyNot) {
    fd = -1;
    folder.Notice.clear();
    whyNot.clear();
    const bool inCategory = !places.Category.empty();
    if (places.NamedFolder != nullptr) {
        folder.Kind = GameFolderKind::Named;
        folder.Path = places.NamedFolder;
        if (folder.Path.empty()) {
            whyNot = "the folder named with --dir is an empty name";
            return false;
        }
        if (inCategory) {
            folder.Path = PathIn(folder.Path, places.Category);
        }
        if (open && (fd = OpenFolderPath(folder.Path, false)) < 0) {
            whyNot = "cannot play in " + EscapedForMessage(folder.Path) + ": " + ErrorText(errno);
            return false;
        }
        return true;
    }
    std::string parent, data;
    bool named = NameDataFolder(places, parent, data, whyNot);
    int current = places.Bundled ? -1 : ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (current >= 0 && HoldsQuestionFile(current)) {
        int dataFd = named ? OpenFolderPath(data, false) : -1;
        bool isData = dataFd >= 0 && SameFolder(current, dataFd);
        if (dataFd >= 0) {
            ::close(dataFd);
        }
        if (!isData) {
            folder.Kind = GameFolderKind::Current;
            folder.Path = CurrentFolderPath();
            whyNot.clear();
            if (open) {
                fd = current;
            } else {
                ::close(current);
            }
            return true;
        }
    }
    if (current >= 0) {
        ::close(current);
    }
    if (!named) {
        return false;
    }
    folder.Kind = GameFolderKind::Data;
    folder.Path = inCategory ? PathIn(data, places.Category) : data;
    std::string shown = EscapedForMessage(data);
    int parentFd = OpenFolderPath(parent, make);
    if (parentFd < 0) {
        if (!make && errno == ENOENT) {
            return true;  // made when the game starts
        }
        whyNot = "cannot make the data folder " + shown + ": " + ErrorText(errno);
        return false;
    }
    int dataFd = OpenDataFolder(parentFd, DataFolderName, make, shown, whyNot);
    ::close(parentFd);
    if (inCategory && dataFd >= 0) {
        // The category's folder in the data folder, by the data folder's own rule.
        int categoryFd = OpenDataFolder(dataFd, places.Category.c_str(), make,
                                        EscapedForMessage(folder.Path), whyNot);
        ::close(dataFd);
        dataFd = categoryFd;
    }
    if (open) {
        fd = dataFd;
    } else if (dataFd >= 0) {
        ::close(dataFd);
    }
    return whyNot.empty();
}

// Whether the game can save its ranking in the current folder, by the save's own rules (topten/
// top_ten_file.h); when not, the notice says why.
void CheckRankingWritable(GameFolder& folder) {
    const char* ranking = GameFiles.Ranking;
    std::string what = ranking;
    std::string reason;
    struct stat info {};
    if (::fstatat(AT_FDCWD, ranking, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(info.st_mode)) {
            reason = "a link, which the game never writes";
        } else if (!S_ISREG(info.st_mode)) {
            reason = "not a plain file";
        } else if ((info.st_mode & 0222) == 0) {
            reason = "read-only";
        } else if (::faccessat(AT_FDCWD, ranking, R_OK | W_OK, AT_EACCESS) != 0) {
            reason = ErrorText(errno);
        }
    } else if (::faccessat(AT_FDCWD, ".", W_OK, AT_EACCESS) != 0) {
        what = "the folder";
        reason = ErrorText(errno);
    }
    if (!reason.empty()) {
        folder.Notice = "the top ten cannot be saved in " + EscapedForMessage(folder.Path) + " (" +
                        what + ": " + reason + "); the game plays without saving it.";
    }
}

}  // namespace

int OpenDataFolder(int parentFd, const char* name, bool make, const std::string& shown,
                   std::string& whyNot) {
    whyNot.clear();
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parentFd, name, flags);
    if (fd < 0 && errno == ENOENT && make &&
        (::mkdirat(parentFd, name, 0700) == 0 || errno == EEXIST)) {
        fd = ::openat(parentFd, name, flags);
    }
    if (fd < 0) {
        int err = errno;
        struct stat link {};
        if (err == ENOENT && !make) {
            return -1;  // made when the game starts
        }
        if (err == ENOTDIR && ::fstatat(parentFd, name, &link, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(link.st_mode)) {
            whyNot = "the data folder " + shown +
                     " is a symbolic link; the game plays only in a folder of your own there, "
                     "where no link can lead it elsewhere. Put the folder itself in its place, or "
                     "name the folder it links to with --dir DIR.";
        } else if (err == ENOTDIR) {
            whyNot = "the data folder " + shown +
                     " is not a folder. Move it away (a new data folder is then made), or name a "
                     "folder to play in with --dir DIR.";
        } else {
            whyNot = "cannot " + std::string(make ? "make or open" : "open") + " the data folder " +
                     shown + ": " + ErrorText(err);
        }
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        whyNot = "cannot open the data folder " + shown + ": " + ErrorText(errno);
    } else if (info.st_uid != ::geteuid()) {
        whyNot = "the data folder " + shown + " belongs to " + UserText(info.st_uid) +
                 ", not to you (" + UserText(::geteuid()) +
                 "): its owner could read and change what you save there. Move it away (a new "
                 "data folder of your own is then made), have it given to you (chown), or name a "
                 "folder to play in with --dir DIR.";
    } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        whyNot = "the data folder " + shown + " may be written by others (mode " + mode +
                 "), who could change what you save there. Make it yours alone with: chmod go-w " +
                 ShellWord(shown) + " (or name a folder to play in with --dir DIR).";
    }
    if (!whyNot.empty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool FindGameFolder(const GameFolderPlaces& places, GameFolder& folder, std::string& whyNot) {
    int fd = -1;
    return ChooseFolder(places, false, false, folder, fd, whyNot);
}

int OpenGameFolder(const GameFolderPlaces& places, GameFolder& folder, GameFileNames& names,
                   std::string& whyNot) {
    int fd = -1;
    names = GameFileNames{};
    if (!ChooseFolder(places, true, false, folder, fd, whyNot)) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    if (fd >= 0 && folder.Kind != GameFolderKind::Data) {
        FindFileNames(fd, names);
    }
    return fd;
}

bool EnterGameFolder(const GameFolderPlaces& places, GameFolder& folder, std::string& whyNot) {
    int fd = -1;
    if (!ChooseFolder(places, true, true, folder, fd, whyNot)) {
        return false;
    }
    std::string shown = EscapedForMessage(folder.Path);
    GameFiles = GameFileNames{};
    if (folder.Kind == GameFolderKind::Data) {
        std::string why;
        bool whole = places.CategoryFiles.empty();
        BankInstall install = whole ? InstallQuestionBank(places.InstalledBank, fd, why)
                                    : InstallQuestionBank(places.CategoryFiles, fd, why);
        if (install == BankInstall::Failed && !HoldsQuestionFile(fd, QuestionFileName)) {
            std::string bank = "the question bank " + EscapedForMessage(places.InstalledBank);
            if (!whole) {
                bank = "the question bank's category file";
                for (std::size_t i = 0; i < places.CategoryFiles.size(); ++i) {
                    bank += (i == 0 ? places.CategoryFiles.size() > 1 ? "s " : " " : ", ") +
                            EscapedForMessage(places.CategoryFiles[i]);
                }
            }
            whyNot = "cannot copy " + bank + " into the data folder " + shown + ": " + why +
                     ". Name another folder with --dir DIR.";
            ::close(fd);
            return false;
        }
    } else {
        FindFileNames(fd, GameFiles);
    }
    if (::fchdir(fd) != 0) {
        whyNot = "cannot play in " + shown + ": " + ErrorText(errno);
        ::close(fd);
        return false;
    }
    ::close(fd);
    if (HoldsQuestionFile(AT_FDCWD, GameFiles.Questions)) {
        CheckRankingWritable(folder);
    }
    return true;
}

#include "game/game_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/message_text.h"
#include "game/question_bank_install.h"
#include "questions/question_file.h"
#include "topten/top_ten_file.h"

namespace {

bool Absolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

bool HoldsQuestionFile(const char* folder) {
    char path[4200];
    std::snprintf(path, sizeof path, "%s/%s", folder, QuestionFileName);
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool SameFolder(const char* a, const char* b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a, &first) == 0 && ::stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// $XDG_DATA_HOME/vorlax, or $HOME/.local/share/vorlax. A relative XDG_DATA_HOME is ignored, as
// the base-directory rules ask.
bool NameDataFolder(const GameFolderPlaces& places, char* path, std::size_t size, char* whyNot,
                    std::size_t whyNotSize) {
    int n;
    if (Absolute(places.XdgDataHome)) {
        n = std::snprintf(path, size, "%s/vorlax", places.XdgDataHome);
    } else if (Absolute(places.Home)) {
        n = std::snprintf(path, size, "%s/.local/share/vorlax", places.Home);
    } else {
        std::snprintf(
            whyNot, whyNotSize,
            "there is no data folder to play in: HOME is %s and XDG_DATA_HOME is not "
            "set to a full path. Set HOME, start vorlax in a folder that holds "
            "VORLAX.DAT, or name a folder with --dir DIR.",
            places.Home == nullptr || places.Home[0] == '\0' ? "not set" : "not a full path");
        return false;
    }
    if (n <= 0 || static_cast<std::size_t>(n) >= size) {
        std::snprintf(whyNot, whyNotSize, "the data folder's name is too long");
        return false;
    }
    return true;
}

// Makes the folder and its missing parents, private to the player as the base-directory rules ask.
bool MakeFolders(char* path) {
    for (char* slash = std::strchr(path + 1, '/'); slash != nullptr;
         slash = std::strchr(slash + 1, '/')) {
        *slash = '\0';
        bool made = ::mkdir(path, 0700) == 0 || errno == EEXIST;
        *slash = '/';
        if (!made) {
            return false;
        }
    }
    if (::mkdir(path, 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    if (::stat(path, &info) != 0) {
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

// Whether the game can save VORLAX.TOP in folder, by the save's own rules (topten/
// top_ten_file.h); when not, the notice says why.
void CheckRankingWritable(GameFolder& folder) {
    std::string shown = EscapedForMessage(folder.Path);
    const char* reason = nullptr;
    const char* what = "VORLAX.TOP";
    struct stat info {};
    if (::fstatat(AT_FDCWD, TopTenFileName, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(info.st_mode)) {
            reason = "a link, which the game never writes";
        } else if (!S_ISREG(info.st_mode)) {
            reason = "not a plain file";
        } else if ((info.st_mode & 0222) == 0) {
            reason = "read-only";
        } else if (::faccessat(AT_FDCWD, TopTenFileName, R_OK | W_OK, AT_EACCESS) != 0) {
            reason = std::strerror(errno);
        }
    } else if (::faccessat(AT_FDCWD, ".", W_OK, AT_EACCESS) != 0) {
        what = "the folder";
        reason = std::strerror(errno);
    }
    if (reason != nullptr) {
        std::snprintf(folder.Notice, sizeof folder.Notice,
                      "the top ten cannot be saved in %s (%s: %s); the game plays without saving "
                      "it.",
                      shown.c_str(), what, reason);
    }
}

}  // namespace

bool FindGameFolder(const GameFolderPlaces& places, GameFolder& folder, char* whyNot,
                    std::size_t whyNotSize) {
    folder.Notice[0] = '\0';
    whyNot[0] = '\0';
    if (places.NamedFolder != nullptr) {
        folder.Kind = GameFolderKind::Named;
        int n = std::snprintf(folder.Path, sizeof folder.Path, "%s", places.NamedFolder);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof folder.Path) {
            std::snprintf(whyNot, whyNotSize, "the folder's name is too long or empty");
            return false;
        }
        return true;
    }
    char dataFolder[sizeof folder.Path];
    bool named = NameDataFolder(places, dataFolder, sizeof dataFolder, whyNot, whyNotSize);
    if (HoldsQuestionFile(".") && !(named && SameFolder(".", dataFolder))) {
        folder.Kind = GameFolderKind::Current;
        if (::getcwd(folder.Path, sizeof folder.Path) == nullptr) {
            std::snprintf(folder.Path, sizeof folder.Path, ".");
        }
        whyNot[0] = '\0';
        return true;
    }
    if (!named) {
        return false;
    }
    folder.Kind = GameFolderKind::Data;
    std::memcpy(folder.Path, dataFolder, sizeof folder.Path);
    return true;
}

bool EnterGameFolder(const GameFolderPlaces& places, GameFolder& folder, char* whyNot,
                     std::size_t whyNotSize) {
    if (!FindGameFolder(places, folder, whyNot, whyNotSize)) {
        return false;
    }
    std::string shown = EscapedForMessage(folder.Path);
    if (folder.Kind == GameFolderKind::Data) {
        char made[sizeof folder.Path];
        std::memcpy(made, folder.Path, sizeof made);
        if (!MakeFolders(made)) {
            std::snprintf(whyNot, whyNotSize, "cannot make the data folder %s: %s", shown.c_str(),
                          std::strerror(errno));
            return false;
        }
        char why[256];
        BankInstall install =
            InstallQuestionBank(places.InstalledBank, folder.Path, why, sizeof why);
        if (install == BankInstall::Failed && !HoldsQuestionFile(folder.Path)) {
            std::string bank = EscapedForMessage(places.InstalledBank);
            std::snprintf(whyNot, whyNotSize,
                          "cannot copy the question bank %s into the data folder %s: %s. Name "
                          "another folder with --dir DIR.",
                          bank.c_str(), shown.c_str(), why);
            return false;
        }
    }
    if (::chdir(folder.Path) != 0) {
        std::snprintf(whyNot, whyNotSize, "cannot play in %s: %s", shown.c_str(),
                      std::strerror(errno));
        return false;
    }
    if (HoldsQuestionFile(".")) {
        CheckRankingWritable(folder);
    }
    return true;
}

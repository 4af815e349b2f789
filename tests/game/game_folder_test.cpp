// Where the game plays: the folder named with --dir, the current folder with a VORLAX.DAT, or the
// player's data folder with the installed bank put into it. Each case says the folder used, the
// files left in the data folder, and whether the red box shows.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/sha256.h"
#include "game/category_choice.h"
#include "game/game_folder.h"
#include "game/question_bank_install.h"
#include "game/reset_all_state.h"
#include "game/run_game.h"
#include "questions/question_file.h"
#include "support/console_fixture.h"
#include "support/question_bytes.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The contents the cases use, by token.
const std::string BankBytes = "the bank as installed now";
const std::string OldBankBytes = "the bank of an older install";
const std::string OwnBytes = "questions the player made";
const std::string DosBytes = "a DOS folder's questions";
const std::string RankingBytes = " 90% ...MY RECORD\r\n";
const std::string PrivateBytes = "a private file outside the folders";
// The installed bank's category files.
const std::string ScienceBytes = "the science category's questions";
const std::string SpaceBytes = "the space category's questions";
const std::string SportBytes = "the sport category's questions";

// A file one byte larger than any bank: a bundled copy never is that large.
const std::string& BigBytes() {
    static const std::string bytes(MaxBankBytes + 1, '\0');
    return bytes;
}

std::string Sum(const std::string& bytes) {
    Sha256Text hex;
    Sha256OfBytes(bytes, hex);
    return hex;
}

// A stamp as this version writes it: the checksum, then the size.
std::string Stamp(const std::string& bytes, std::size_t size) {
    return Sum(bytes) + "\n" + std::to_string(size) + "\n";
}

struct Token {
    const char* Name;
    std::string Bytes;
};

// sum(x) is a stamp as older versions wrote it, the checksum alone; stamp(x) has the size too.
const std::vector<Token>& Tokens() {
    static const std::vector<Token> tokens = {
        {"bank", BankBytes},
        {"old", OldBankBytes},
        {"own", OwnBytes},
        {"dos", DosBytes},
        {"rank", RankingBytes},
        {"private", PrivateBytes},
        {"big", BigBytes()},
        {"sum(bank)", Sum(BankBytes) + "\n"},
        {"sum(old)", Sum(OldBankBytes) + "\n"},
        {"sum(own)", Sum(OwnBytes) + "\n"},
        {"sum(big)", Sum(BigBytes()) + "\n"},
        {"stamp(bank)", Stamp(BankBytes, BankBytes.size())},
        {"stamp(old)", Stamp(OldBankBytes, OldBankBytes.size())},
        {"stamp(old) of another size", Stamp(OldBankBytes, OldBankBytes.size() + 1)},
        {"science", ScienceBytes},
        {"space", SpaceBytes},
        {"science+space", ScienceBytes + SpaceBytes},
        {"stamp(science)", Stamp(ScienceBytes, ScienceBytes.size())},
        {"stamp(science+space)",
         Stamp(ScienceBytes + SpaceBytes, ScienceBytes.size() + SpaceBytes.size())},
    };
    return tokens;
}

// A file's content as the token the cases use.
std::string TokenOf(const std::string& bytes) {
    for (const Token& token : Tokens()) {
        if (token.Bytes == bytes) {
            return token.Name;
        }
    }
    return "?" + bytes;
}

std::string Bytes(const std::string& token) {
    for (const Token& known : Tokens()) {
        if (token == known.Name) {
            return known.Bytes;
        }
    }
    return token;
}

// How the data folder is when the game starts.
enum class Data {
    Missing,
    Empty,
    Unwritable,      // mode 0555: the player may not write it either
    CurrentIsData,   // and it is the current folder
    OthersMayWrite,  // mode 0777
    GroupMayWrite,   // mode 0770
    OthersOwn,       // it belongs to nobody
    Link,            // a link to a folder of the player's
    NotAFolder,      // a plain file
};

struct FolderCase {
    const char* Name;
    // The start.
    std::vector<std::string> CurrentFiles;  // in the current folder and the folder named "named"
    Data DataFolder;
    std::vector<std::string> DataFiles;  // NAME=token, or NAME->target for a link
    bool InstalledBank;
    const char* NamedFolder;  // --dir: "named" (holds CurrentFiles), "shared" (the same, mode
                              // 0777), "empty", "missing"
    bool HomeSet;
    // What follows.
    bool Plays;
    GameFolderKind Kind;
    const char* Folder;                       // relative to the test's root
    std::vector<std::string> DataFilesAfter;  // "none": the data folder was not made
    bool RedBox;
    bool Notice;
    const char* Said = "";  // in the reason why it does not play
    const char* Questions = "VORLAX.DAT";
    const char* Ranking = "VORLAX.TOP";
    // --category, as typed; the installed bank's categories are science, space and sport.
    const char* Category = nullptr;
};

const std::vector<std::string> NotMade = {"none"};
const std::vector<std::string> Dos = {"VORLAX.DAT=dos"};
const std::vector<std::string> Installed = {".VORLAX.DAT.bundled=stamp(bank)", "VORLAX.DAT=bank"};
const std::vector<std::string> ScienceInstalled = {
    "science/", "science/.VORLAX.DAT.bundled=stamp(science)", "science/VORLAX.DAT=science"};

// Each case: its name; the start (the current folder's files, the data folder and its files, an
// installed bank, --dir, HOME set); what follows (plays, the folder's kind and path, the data
// folder's files after, the red box, the notice; what is said when it does not play, the names
// of the two files).
// clang-format off
const FolderCase Cases[] = {
    {"current folder with a VORLAX.DAT plays there",
     Dos, Data::Missing, {}, true, nullptr, true,
     true, GameFolderKind::Current, "current", NotMade, false, false},
    {"current folder without one: the data folder is made and given the bank",
     {}, Data::Missing, {}, true, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax", Installed, false, false},
    {"empty data folder gets the bank",
     {}, Data::Empty, {}, true, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax", Installed, false, false},
    {"the bundled copy stays",
     {}, Data::Empty, Installed, true, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax", Installed, false, false},
    {"an older bundled copy is replaced",
     {}, Data::Empty, {".VORLAX.DAT.bundled=stamp(old)", "VORLAX.DAT=old"}, true, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax", Installed, false, false},
    {"an older bundled copy with an older version's stamp is replaced",
     {}, Data::Empty, {".VORLAX.DAT.bundled=sum(old)", "VORLAX.DAT=old"}, true, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax", Installed, false, false},
    {"the bundled copy with an older version's stamp stays and its stamp gets the size",
     {}, Data::Empty, {".VORLAX.DAT.bundled=sum(bank)", "VORLAX.DAT=bank"}, true, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax", Installed, false, false},
    {"the player's own file is kept",
     {}, Data::Empty, {"VORLAX.DAT=own"}, true, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax", {"VORLAX.DAT=own"}, false, false},
    {"the player's own file over an older bundled copy is kept",
     {}, Data::Empty, {".VORLAX.DAT.bundled=stamp(old)", "VORLAX.DAT=own"}, true, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax",
     {".VORLAX.DAT.bundled=stamp(old)", "VORLAX.DAT=own"}, false, false},
    {"the player's own file over an older version's stamp is kept",
     {}, Data::Empty, {".VORLAX.DAT.bundled=sum(old)", "VORLAX.DAT=own"}, true, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax",
     {".VORLAX.DAT.bundled=sum(old)", "VORLAX.DAT=own"}, false, false},
    {"a file of another size than the stamp says is the player's own: sizes are compared first",
     {}, Data::Empty, {".VORLAX.DAT.bundled=stamp(old) of another size", "VORLAX.DAT=old"}, true,
     nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax",
     {".VORLAX.DAT.bundled=stamp(old) of another size", "VORLAX.DAT=old"}, false, false},
    {"a file larger than any bank is the player's own, whatever an older version's stamp says",
     {}, Data::Empty, {".VORLAX.DAT.bundled=sum(big)", "VORLAX.DAT=big"}, true, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax",
     {".VORLAX.DAT.bundled=sum(big)", "VORLAX.DAT=big"}, false, false},
    {"a bundled copy whose stamp was never written gets it",
     {}, Data::Empty, {"VORLAX.DAT=bank"}, true, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax", Installed, false, false},
    {"a link to a device is not read and not replaced",
     {}, Data::Empty, {".VORLAX.DAT.bundled=stamp(old)", "VORLAX.DAT->/dev/zero"}, true, nullptr,
     true,
     true, GameFolderKind::Data, "xdg/vorlax",
     {".VORLAX.DAT.bundled=stamp(old)", "VORLAX.DAT->/dev/zero"}, true, false},
    {"a stamp that links to the ranking is left alone, and so is the bank beside it",
     {}, Data::Empty,
     {".VORLAX.DAT.bundled->VORLAX.TOP", "VORLAX.DAT=bank", "VORLAX.TOP=rank"}, true, nullptr,
     true,
     true, GameFolderKind::Data, "xdg/vorlax",
     {".VORLAX.DAT.bundled->VORLAX.TOP", "VORLAX.DAT=bank", "VORLAX.TOP=rank"}, false, false},
    {"a stamp that links to the bank is left alone, and so is the bank",
     {}, Data::Empty, {".VORLAX.DAT.bundled->VORLAX.DAT", "VORLAX.DAT=bank"}, true, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax",
     {".VORLAX.DAT.bundled->VORLAX.DAT", "VORLAX.DAT=bank"}, false, false},
    {"a stamp that links out of the folder is left alone, and so is an older copy beside it",
     {}, Data::Empty, {".VORLAX.DAT.bundled->../../outside", "VORLAX.DAT=old"}, true, nullptr,
     true,
     true, GameFolderKind::Data, "xdg/vorlax",
     {".VORLAX.DAT.bundled->../../outside", "VORLAX.DAT=old"}, false, false},
    {"a stamp that is a link gets no stamp written through it when the bank is copied",
     {}, Data::Empty, {".VORLAX.DAT.bundled->VORLAX.TOP", "VORLAX.TOP=rank"}, true, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax",
     {".VORLAX.DAT.bundled->VORLAX.TOP", "VORLAX.DAT=bank", "VORLAX.TOP=rank"}, false, false},
    {"no installed bank: the red box in the data folder",
     {}, Data::Missing, {}, false, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax", {}, true, false},
    {"no installed bank, the player's own file plays",
     {}, Data::Empty, {"VORLAX.DAT=own"}, false, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax", {"VORLAX.DAT=own"}, false, false},
    {"--dir plays in that folder, the data folder is not made",
     Dos, Data::Missing, {}, true, "named", true,
     true, GameFolderKind::Named, "named", NotMade, false, false},
    {"--dir of a folder that others may write plays there as it is",
     Dos, Data::Missing, {}, true, "shared", true,
     true, GameFolderKind::Named, "shared", NotMade, false, false},
    {"--dir of a folder without questions shows the red box and copies nothing",
     {}, Data::Missing, {}, true, "empty", true,
     true, GameFolderKind::Named, "empty", NotMade, true, false},
    {"--dir of a missing folder is refused",
     {}, Data::Missing, {}, true, "missing", true,
     false, GameFolderKind::Named, "", NotMade, false, false, "No such file or directory"},
    {"an unwritable data folder with questions plays and says the ranking is not saved",
     {}, Data::Unwritable, {".VORLAX.DAT.bundled=stamp(old)", "VORLAX.DAT=old"}, true, nullptr,
     true,
     true, GameFolderKind::Data, "xdg/vorlax", {".VORLAX.DAT.bundled=stamp(old)", "VORLAX.DAT=old"},
     false, true},
    {"an unwritable data folder without questions is refused",
     {}, Data::Unwritable, {}, true, nullptr, true,
     false, GameFolderKind::Data, "", {}, false, false, "cannot copy the question bank"},
    {"a data folder that others may write is refused and nothing goes into it",
     {}, Data::OthersMayWrite, {}, true, nullptr, true,
     false, GameFolderKind::Data, "", {}, false, false, "may be written by others (mode 0777)"},
    {"a data folder that its group may write is refused, with the command that mends it",
     {}, Data::GroupMayWrite, {"VORLAX.DAT=own"}, true, nullptr, true,
     false, GameFolderKind::Data, "", {"VORLAX.DAT=own"}, false, false, "chmod go-w "},
    {"a data folder of another user is refused, whoever plays",
     {}, Data::OthersOwn, {}, true, nullptr, true,
     false, GameFolderKind::Data, "", {}, false, false, "belongs to user nobody"},
    {"a data folder that is a link is refused",
     {}, Data::Link, {}, true, nullptr, true,
     false, GameFolderKind::Data, "", {}, false, false, "is a symbolic link"},
    {"a data folder that is a file is refused",
     {}, Data::NotAFolder, {}, true, nullptr, true,
     false, GameFolderKind::Data, "", {"not a folder"}, false, false, "is not a folder"},
    {"the data folder as the current folder still gets the bank",
     {}, Data::CurrentIsData, {".VORLAX.DAT.bundled=stamp(old)", "VORLAX.DAT=old"}, true, nullptr,
     true,
     true, GameFolderKind::Data, "xdg/vorlax", Installed, false, false},
    {"without HOME and a current VORLAX.DAT there is no folder",
     {}, Data::Missing, {}, true, nullptr, false,
     false, GameFolderKind::Data, "", NotMade, false, false, "HOME is not set"},
    {"without HOME a current VORLAX.DAT still plays",
     Dos, Data::Missing, {}, true, nullptr, false,
     true, GameFolderKind::Current, "current", NotMade, false, false},
    {"a DOS folder copied with lower-case names plays by those names",
     {"vorlax.dat=dos", "vorlax.top=rank"}, Data::Missing, {}, true, nullptr, true,
     true, GameFolderKind::Current, "current", NotMade, false, false, "", "vorlax.dat",
     "vorlax.top"},
    {"a lower-case question file without a ranking: the ranking is made as VORLAX.TOP",
     {"vorlax.dat=dos"}, Data::Missing, {}, true, nullptr, true,
     true, GameFolderKind::Current, "current", NotMade, false, false, "", "vorlax.dat"},
    {"any mix of cases is matched, the first in byte order when there are several",
     {"vorlax.DAT=own", "Vorlax.Dat=dos", "VorLax.toP=rank"}, Data::Missing, {}, true, nullptr,
     true,
     true, GameFolderKind::Current, "current", NotMade, false, false, "", "Vorlax.Dat",
     "VorLax.toP"},
    {"with both spellings the upper-case names win",
     {"vorlax.dat=own", "VORLAX.DAT=dos", "vorlax.top=rank", "VORLAX.TOP=rank"}, Data::Missing,
     {}, true, nullptr, true,
     true, GameFolderKind::Current, "current", NotMade, false, false},
    {"--dir of a folder with lower-case names plays by those names",
     {"vorlax.dat=dos", "vorlax.top=rank"}, Data::Missing, {}, true, "named", true,
     true, GameFolderKind::Named, "named", NotMade, false, false, "", "vorlax.dat", "vorlax.top"},
    {"a name that only looks alike is not the question file",
     {"vorlax.dat.txt=dos", "vorlax_dat=dos"}, Data::Missing, {}, true, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax", Installed, false, false},
    {"a category plays in a folder of its own in the data folder, given that category's file",
     {}, Data::Missing, {}, true, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax/science", ScienceInstalled, false, false, "",
     "VORLAX.DAT", "VORLAX.TOP", "sci"},
    {"categories together play in their names' folder, joined by +, their files back to back",
     {}, Data::Missing, {}, true, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax/science+space",
     {"science+space/", "science+space/.VORLAX.DAT.bundled=stamp(science+space)",
      "science+space/VORLAX.DAT=science+space"}, false, false, "", "VORLAX.DAT", "VORLAX.TOP",
     "SPACE,science"},
    {"a category is played from the bank even where the current folder holds a VORLAX.DAT",
     Dos, Data::Missing, {}, true, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax/science", ScienceInstalled, false, false, "",
     "VORLAX.DAT", "VORLAX.TOP", "science"},
    {"a category leaves the whole bank's copy in the data folder alone",
     {}, Data::Empty, Installed, true, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax/science",
     {".VORLAX.DAT.bundled=stamp(bank)", "VORLAX.DAT=bank", "science/",
      "science/.VORLAX.DAT.bundled=stamp(science)", "science/VORLAX.DAT=science"}, false, false,
     "", "VORLAX.DAT", "VORLAX.TOP", "science"},
    {"the player's own file in a category's folder is kept",
     {}, Data::Empty, {"science/VORLAX.DAT=own"}, true, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax/science", {"science/", "science/VORLAX.DAT=own"},
     false, false, "", "VORLAX.DAT", "VORLAX.TOP", "science"},
    {"an older copy in a category's folder is replaced",
     {}, Data::Empty, {"science/.VORLAX.DAT.bundled=stamp(old)", "science/VORLAX.DAT=old"}, true,
     nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax/science", ScienceInstalled, false, false, "",
     "VORLAX.DAT", "VORLAX.TOP", "science"},
    {"a category with --dir plays in DIR/NAME as it is",
     {"science/vorlax.dat=dos"}, Data::Missing, {}, true, "named", true,
     true, GameFolderKind::Named, "named/science", NotMade, false, false, "", "vorlax.dat",
     "VORLAX.TOP", "science"},
    {"a category with --dir is refused when DIR has no folder of its name",
     Dos, Data::Missing, {}, true, "named", true,
     false, GameFolderKind::Named, "", NotMade, false, false,
     "named/science: No such file or directory", "VORLAX.DAT", "VORLAX.TOP", "science"},
    {"a category with a read-only data folder is refused: its folder cannot be made",
     {}, Data::Unwritable, {}, true, nullptr, true,
     false, GameFolderKind::Data, "", {}, false, false, "vorlax/science: Permission denied",
     "VORLAX.DAT", "VORLAX.TOP", "science"},
    {"a category with a data folder that others may write is refused, nothing made in it",
     {}, Data::OthersMayWrite, {}, true, nullptr, true,
     false, GameFolderKind::Data, "", {}, false, false, "may be written by others (mode 0777)",
     "VORLAX.DAT", "VORLAX.TOP", "science"},
    {"a category's folder that is a link is refused",
     {}, Data::Empty, {"science->.."}, true, nullptr, true,
     false, GameFolderKind::Data, "", {"science->.."}, false, false, "is a symbolic link",
     "VORLAX.DAT", "VORLAX.TOP", "science"},
    {"an unknown category is refused with the names, and nothing is made",
     {}, Data::Missing, {}, true, nullptr, true,
     false, GameFolderKind::Data, "", NotMade, false, false,
     "no category is named \"xyz\". The categories are:\n  science, space, sport", "VORLAX.DAT",
     "VORLAX.TOP", "xyz"},
    {"the start of several categories' names is refused with them, and nothing is made",
     {}, Data::Missing, {}, true, nullptr, true,
     false, GameFolderKind::Data, "", NotMade, false, false,
     "\"S\" is the start of more than one category (science, space, sport)", "VORLAX.DAT",
     "VORLAX.TOP", "science,S"},
    {"without an installed bank there are no categories to choose from",
     {}, Data::Missing, {}, false, nullptr, true,
     false, GameFolderKind::Data, "", NotMade, false, false, "categories cannot be read",
     "VORLAX.DAT", "VORLAX.TOP", "science"},
};
// clang-format on

std::string ReadBytes(const fs::path& path) {
    std::string bytes(fs::file_size(path), '\0');
    FILE* in = std::fopen(path.c_str(), "rb");
    std::size_t got = in != nullptr ? std::fread(bytes.data(), 1, bytes.size(), in) : 0;
    if (in != nullptr) {
        std::fclose(in);
    }
    bytes.resize(got);
    return bytes;
}

std::vector<std::string> Listing(const fs::path& folder) {
    if (!fs::exists(folder)) {
        return NotMade;
    }
    if (!fs::is_directory(folder)) {
        return {"not a folder"};
    }
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (entry.is_symlink()) {
            files.push_back(name + "->" + fs::read_symlink(entry.path()).string());
        } else if (entry.is_directory()) {
            files.push_back(name + "/");
            for (const std::string& inside : Listing(entry.path())) {
                files.push_back(name + "/" + inside);
            }
        } else {
            files.push_back(name + "=" + TokenOf(ReadBytes(entry.path())));
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

// NAME=token makes a file, NAME->target a link.
void MakeFiles(const fs::path& folder, const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        std::size_t link = file.find("->");
        if (link != std::string::npos) {
            fs::create_symlink(file.substr(link + 2), folder / file.substr(0, link));
        } else {
            std::size_t equals = file.find('=');
            fs::path path = folder / file.substr(0, equals);
            fs::create_directories(path.parent_path());
            WriteFile(path, Bytes(file.substr(equals + 1)));
        }
    }
}

// The choice as the game makes it, passed back from a child that runs as another user when the
// test runs as root (who may write anywhere): fixed-size copies of what it found.
struct Choice {
    bool Plays = false;
    GameFolderKind Kind = GameFolderKind::Current;
    char Path[4096] = {};
    char Notice[2048] = {};
    char WhyNot[4096] = {};
    char Cwd[4096] = {};
    GameFileNames Files;
};

template <std::size_t N>
void Keep(char (&to)[N], const std::string& text) {
    std::snprintf(to, N, "%s", text.c_str());
}

Choice Choose(const GameFolderPlaces& places, bool unprivileged) {
    Choice choice;
    auto run = [&] {
        GameFolder folder;
        std::string whyNot;
        choice.Plays = EnterGameFolder(places, folder, whyNot);
        choice.Kind = folder.Kind;
        Keep(choice.Path, folder.Path);
        Keep(choice.Notice, folder.Notice);
        Keep(choice.WhyNot, whyNot);
        choice.Files = GameFiles;
        if (::getcwd(choice.Cwd, sizeof choice.Cwd) == nullptr) {
            choice.Cwd[0] = '\0';
        }
    };
    if (!unprivileged || ::geteuid() != 0) {
        char back[4096];
        EXPECT_NE(::getcwd(back, sizeof back), nullptr);
        run();
        EXPECT_EQ(::chdir(back), 0);
        return choice;
    }
    int pipeFds[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) {
            ::_exit(3);
        }
        run();
        ssize_t written = ::write(pipeFds[1], &choice, sizeof choice);
        ::_exit(written == static_cast<ssize_t>(sizeof choice) ? 0 : 4);
    }
    ::close(pipeFds[1]);
    std::size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(&choice);
    for (ssize_t n;
         got < sizeof choice && (n = ::read(pipeFds[0], bytes + got, sizeof choice - got)) > 0;) {
        got += static_cast<std::size_t>(n);
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return choice;
}

constexpr fs::perms Private = fs::perms::owner_all;
constexpr fs::perms ReadableByAll = fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec;

class GameFolderTest : public ConsoleTest {};

TEST_F(GameFolderTest, EachStartPlaysInTheRightFolderAndLeavesTheRightFiles) {
    const passwd* nobody = ::getpwnam("nobody");
    for (const FolderCase& c : Cases) {
        SCOPED_TRACE(c.Name);
        if (c.DataFolder == Data::OthersOwn && (::geteuid() != 0 || nobody == nullptr)) {
            std::printf("[  SKIPPED ] \"%s\": giving a folder to user nobody needs root\n", c.Name);
            continue;
        }
        TempFolder root;
        fs::permissions(root.Path(), ReadableByAll);
        fs::path top = root.Path();
        for (const char* folder : {"current", "home", "bank", "named", "shared", "empty", "xdg"}) {
            fs::create_directories(top / folder);
            fs::permissions(top / folder, ReadableByAll);
        }
        fs::permissions(top / "shared", fs::perms::all);
        MakeFiles(top / "current", c.CurrentFiles);
        MakeFiles(top / "named", c.CurrentFiles);
        MakeFiles(top / "shared", c.CurrentFiles);
        WriteFile(top / "outside", PrivateBytes);
        if (c.InstalledBank) {
            WriteFile(top / "bank" / "VORLAX.DAT", BankBytes);
            fs::create_directories(top / "bank" / "categories");
            WriteFile(top / "bank" / "categories" / "index.tsv",
                      "name\tquestions\tcategory\tdescription\n"
                      "science\t1\tScience\tForces\n"
                      "space\t1\tSpace\tPlanets\n"
                      "sport\t1\tSport\tGames\n");
            WriteFile(top / "bank" / "categories" / "science.dat", ScienceBytes);
            WriteFile(top / "bank" / "categories" / "space.dat", SpaceBytes);
            WriteFile(top / "bank" / "categories" / "sport.dat", SportBytes);
        }
        fs::path data = top / "xdg" / "vorlax";
        if (c.DataFolder == Data::Link) {
            fs::create_directories(top / "xdg" / "elsewhere");
            fs::permissions(top / "xdg" / "elsewhere", Private);
            fs::create_directory_symlink("elsewhere", data);
        } else if (c.DataFolder == Data::NotAFolder) {
            WriteFile(data, OwnBytes);
        } else if (c.DataFolder != Data::Missing) {
            fs::create_directories(data);
            fs::permissions(data, ReadableByAll);
            MakeFiles(data, c.DataFiles);
        }
        if (c.DataFolder == Data::Unwritable) {
            // The player's own folder, which the player may not write: as root, whom no mode
            // stops, the game runs as nobody in a folder given to nobody.
            if (::geteuid() == 0) {
                ASSERT_NE(nobody, nullptr);
                ASSERT_EQ(::chown(data.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
            }
            fs::permissions(data, ReadableByAll & ~fs::perms::owner_write);
        } else if (c.DataFolder == Data::OthersMayWrite) {
            fs::permissions(data, fs::perms::all);
        } else if (c.DataFolder == Data::GroupMayWrite) {
            fs::permissions(data, fs::perms::owner_all | fs::perms::group_all);
        } else if (c.DataFolder == Data::OthersOwn) {
            ASSERT_EQ(::chown(data.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        }
        std::string xdg = (top / "xdg").string();
        std::string home = (top / "home").string();
        std::string bank = (top / "bank" / "VORLAX.DAT").string();
        std::string named = (top / (c.NamedFolder != nullptr ? c.NamedFolder : "")).string();
        GameFolderPlaces places;
        places.XdgDataHome = c.HomeSet ? xdg.c_str() : nullptr;
        places.Home = c.HomeSet ? home.c_str() : nullptr;
        places.InstalledBank = bank.c_str();
        places.NamedFolder = c.NamedFolder != nullptr ? named.c_str() : nullptr;

        std::vector<std::string> currentBefore = Listing(top / "current");
        Choice choice;
        CategoryChoice categories;
        std::string whyNot;
        if (c.Category != nullptr && ChooseCategories({c.Category}, bank.c_str(), categories,
                                                      whyNot) != CategoryChoiceResult::Chosen) {
            Keep(choice.WhyNot, whyNot);  // refused before any folder is looked at
        } else {
            if (c.Category != nullptr) {
                places.Bundled = true;
                places.Category = categories.Folder;
                places.CategoryFiles = categories.Files;
            }
            fs::current_path(c.DataFolder == Data::CurrentIsData ? data : top / "current");
            choice = Choose(places, c.DataFolder == Data::Unwritable);
            fs::current_path(top);
        }

        EXPECT_EQ(choice.Plays, c.Plays) << choice.WhyNot;
        EXPECT_EQ(choice.WhyNot[0] != '\0', !c.Plays) << choice.WhyNot;
        EXPECT_NE(std::strstr(choice.WhyNot, c.Said), nullptr) << choice.WhyNot;
        EXPECT_EQ(choice.Notice[0] != '\0', c.Notice) << choice.Notice;
        EXPECT_EQ(Listing(data), c.DataFilesAfter);
        EXPECT_EQ(Listing(top / "current"), currentBefore)
            << "the current folder is left as it was";
        EXPECT_EQ(Listing(top / "named"), currentBefore)
            << "a folder named with --dir is left as it was";
        EXPECT_EQ(ReadBytes(top / "outside"), PrivateBytes) << "nothing is written outside";
        if (!c.Plays) {
            continue;
        }
        EXPECT_EQ(choice.Kind, c.Kind);
        EXPECT_EQ(fs::path(choice.Cwd), top / c.Folder) << "the folder played in";
        EXPECT_EQ(fs::canonical(choice.Path), fs::canonical(top / c.Folder));
        EXPECT_EQ(Listing(top / "empty"), std::vector<std::string>{}) << "--dir copies nothing";
        EXPECT_STREQ(choice.Files.Questions, c.Questions);
        EXPECT_STREQ(choice.Files.Ranking, c.Ranking);

        fs::current_path(choice.Cwd);
        ResetAllState(Device);
        GameFiles = choice.Files;
        AssignQuestionFile(GameFiles.Questions);
        bool opens = OpenQuestionFile();
        CloseQuestionFile();
        EXPECT_EQ(opens, !c.RedBox);
        if (c.RedBox) {
            EXPECT_EQ(RunGame(), 0);
            EXPECT_EQ(Trimmed(2), "\xBA         VORLAX data file not found!        \xBA");
        }
        fs::current_path(top);
    }
}

TEST_F(GameFolderTest, ADosFolderWithLowerCaseNamesShowsItsRankingAndSavesItUnderItsName) {
    TempFolder root;
    root.Write("vorlax.dat", RecordBytes({}));
    root.Write("vorlax.top", " 90% ...MY RECORD\r\n");
    GameFolderPlaces places;
    places.Home = "/nonexistent";
    GameFolder folder;
    std::string whyNot;
    ASSERT_TRUE(EnterGameFolder(places, folder, whyNot)) << whyNot;
    ASSERT_EQ(folder.Kind, GameFolderKind::Current);
    GameFileNames found = GameFiles;
    ResetAllState(Device);
    GameFiles = found;

    std::string keys = " ";
    for (int i = 0; i < 20; ++i) {
        keys += "2x";  // every answer right: 100%
    }
    Device.Type(keys + "q");
    Device.TypeWhenBlocked("Ada Lovelace\r");
    Device.TypeWhenBlocked("z");
    EXPECT_EQ(RunGameGuarded().Status, 0);
    std::string expected = "100% .....................ADA LOVELACE\r\n 90% ...MY RECORD\r\n";
    for (int i = 0; i < 8; ++i) {
        expected += "  0% ..........YOUR NAME COULD BE HERE\r\n";
    }
    EXPECT_EQ(root.Read("vorlax.top"), expected);
    EXPECT_FALSE(fs::exists(root.Path() + "/VORLAX.TOP")) << "no second ranking is made";
}

TEST(GameFolderMessages, SayWhatIsMissingAndShowNoControlCharacters) {
    TempFolder root;
    GameFolderPlaces places;
    places.InstalledBank = "/nonexistent/VORLAX.DAT";
    GameFolder folder;
    std::string whyNot;
    ASSERT_FALSE(EnterGameFolder(places, folder, whyNot));
    EXPECT_NE(whyNot.find("HOME is not set"), std::string::npos) << whyNot;

    places.Home = "relative/home";
    ASSERT_FALSE(FindGameFolder(places, folder, whyNot));
    EXPECT_NE(whyNot.find("HOME is not a full path"), std::string::npos) << whyNot;

    const std::string hostile = root.Path() + "/\x1b]0;title\x07\x1b[2J\xff";
    places.NamedFolder = hostile.c_str();
    ASSERT_FALSE(EnterGameFolder(places, folder, whyNot));
    EXPECT_EQ(whyNot.find_first_of("\x1b\x07\xff"), std::string::npos) << whyNot;
    EXPECT_NE(whyNot.find("\\x1B]0;title\\x07\\x1B[2J\\xFF"), std::string::npos) << whyNot;
}

TEST(GameFolderMessages, TheDataFolderIsNamedFromAFullXdgDataHomeOrElseFromHome) {
    struct Case {
        const char* XdgDataHome;
        const char* Home;
        const char* Folder;  // nullptr: none can be named
    };
    const Case cases[] = {
        {"/nonexistent/data", "/nonexistent/ada", "/nonexistent/data/vorlax"},
        {nullptr, "/nonexistent/ada", "/nonexistent/ada/.local/share/vorlax"},
        {"", "/nonexistent/ada", "/nonexistent/ada/.local/share/vorlax"},
        {"relative/data", "/nonexistent/ada", "/nonexistent/ada/.local/share/vorlax"},
        {"./data", "/nonexistent/ada", "/nonexistent/ada/.local/share/vorlax"},
        {"relative/data", nullptr, nullptr},
        {"/nonexistent/data", "relative/home", "/nonexistent/data/vorlax"},
        {nullptr, "relative/home", nullptr},
    };
    TempFolder root;  // without a VORLAX.DAT, so that the data folder is chosen
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("XDG_DATA_HOME=") + (c.XdgDataHome ? c.XdgDataHome : "(unset)") +
                     " HOME=" + (c.Home ? c.Home : "(unset)"));
        GameFolderPlaces places;
        places.XdgDataHome = c.XdgDataHome;
        places.Home = c.Home;
        GameFolder folder;
        std::string whyNot;
        bool found = FindGameFolder(places, folder, whyNot);
        EXPECT_EQ(found, c.Folder != nullptr) << whyNot;
        if (found) {
            EXPECT_EQ(folder.Kind, GameFolderKind::Data);
            EXPECT_EQ(folder.Path, c.Folder);
        } else {
            EXPECT_NE(whyNot.find("XDG_DATA_HOME is not set to a full path"), std::string::npos)
                << whyNot;
        }
    }
    EXPECT_FALSE(fs::exists(root.Path() + "/relative")) << "a relative name makes nothing";
}

TEST(GameFolderMessages, AReadOnlyRankingInTheCurrentFolderIsSaidBeforeTheGame) {
    TempFolder root;
    root.Write("VORLAX.DAT", DosBytes);
    root.Write("VORLAX.TOP", "ranking\r\n");
    fs::permissions(root.Path(), ReadableByAll);
    fs::permissions(root.Path() + "/VORLAX.TOP",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    GameFolderPlaces places;
    places.Home = "/nonexistent";
    Choice choice = Choose(places, true);
    ASSERT_TRUE(choice.Plays) << choice.WhyNot;
    EXPECT_EQ(choice.Kind, GameFolderKind::Current);
    EXPECT_NE(std::strstr(choice.Notice, "VORLAX.TOP"), nullptr) << choice.Notice;
    EXPECT_EQ(root.Read("VORLAX.TOP"), "ranking\r\n");
}

TEST(GameFolderMessages, ARankingThatTheSaveRefusesIsSaidBeforeTheGame) {
    struct Case {
        const char* Name;
        const char* LinkTo;  // what VORLAX.TOP links to, under the test's folder; nullptr: none
        fs::perms Mode;
        const char* Said;  // nullptr: nothing to say
    };
    const fs::perms writable = fs::perms::owner_read | fs::perms::owner_write;
    const Case cases[] = {
        {"a writable ranking", nullptr, writable, nullptr},
        {"no write bit, which even root keeps to", nullptr, fs::perms::owner_read, "read-only"},
        {"a link to a file outside the folder", "outside.TOP", writable, "VORLAX.TOP: a link"},
        {"a link to a file in the folder", "game/inside.TOP", writable, "VORLAX.TOP: a link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder root;
        fs::create_directories(root.Path() + "/game");
        root.Write("game/VORLAX.DAT", DosBytes);
        root.Write("outside.TOP", "ranking\r\n");
        root.Write("game/inside.TOP", "ranking\r\n");
        if (c.LinkTo != nullptr) {
            fs::create_symlink(root.Path() + "/" + c.LinkTo, root.Path() + "/game/VORLAX.TOP");
        } else {
            root.Write("game/VORLAX.TOP", "ranking\r\n");
        }
        fs::permissions(root.Path() + "/" + (c.LinkTo != nullptr ? c.LinkTo : "game/VORLAX.TOP"),
                        c.Mode);
        fs::current_path(root.Path() + "/game");
        GameFolderPlaces places;
        places.Home = "/nonexistent";
        Choice choice = Choose(places, false);
        ASSERT_TRUE(choice.Plays) << choice.WhyNot;
        if (c.Said == nullptr) {
            EXPECT_STREQ(choice.Notice, "");
        } else {
            EXPECT_NE(std::strstr(choice.Notice, c.Said), nullptr) << choice.Notice;
        }
        fs::current_path(root.Path());
    }
}

// Removes the folder name in parentFd and all in it, one folder at a time, as no whole path
// reaches the bottom of a deep one.
void RemoveTree(int parentFd, const char* name) {
    int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* listing = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (listing != nullptr) {
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(listing)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                names.push_back(entry->d_name);
            }
        }
        for (const std::string& inside : names) {
            if (::unlinkat(fd, inside.c_str(), 0) != 0) {
                RemoveTree(fd, inside.c_str());
            }
        }
        ::closedir(listing);
    }
    ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

// A chain of folders of long names, whose full name under top is length characters long.
class DeepFolder {
  public:
    DeepFolder(const std::string& top, std::size_t length) : top_(top) {
        for (std::size_t left = length - top_.size(); left > 0;) {
            std::size_t piece = left <= 201 ? left - 1 : (left == 202 ? 150 : 200);
            path_ += "/" + std::string(piece, 'd');
            left -= piece + 1;
        }
    }
    ~DeepFolder() {
        int top = ::open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        RemoveTree(top, path_.substr(1, path_.find('/', 1) - 1).c_str());
        ::close(top);
    }
    std::string Full() const { return top_ + path_; }
    std::string Relative() const { return path_; }

  private:
    std::string top_;
    std::string path_;
};

// The data folder's files, read from inside it: a name this long reaches them only step by step.
std::vector<std::string> ListingFromInside(const std::string& top, const std::string& relative) {
    char back[4096];
    EXPECT_NE(::getcwd(back, sizeof back), nullptr);
    EXPECT_EQ(::chdir(top.c_str()), 0);
    std::size_t start = 1;
    while (start < relative.size()) {
        std::size_t end = std::min(relative.find('/', start), relative.size());
        EXPECT_EQ(::chdir(relative.substr(start, end - start).c_str()), 0);
        start = end + 1;
    }
    std::vector<std::string> files = Listing(".");
    EXPECT_EQ(::chdir(back), 0);
    return files;
}

TEST(GameFolderPaths, AtAnyLengthTheBankComesWithItsStampOrTheMessageKeepsItsReason) {
    TempFolder root;
    root.Write("VORLAX.DAT.bank", BankBytes);
    const std::string bank = root.Path() + "/VORLAX.DAT.bank";
    fs::create_directories(root.Path() + "/current");
    for (std::size_t length : {4000, 4060, 4070, 4100, 9000}) {
        SCOPED_TRACE("a data folder name of more than " + std::to_string(length) + " characters");
        DeepFolder deep(root.Path(), length);
        GameFolderPlaces places;
        std::string xdg = deep.Full();
        places.XdgDataHome = xdg.c_str();
        places.InstalledBank = bank.c_str();
        fs::current_path(root.Path() + "/current");
        GameFolder folder;
        std::string whyNot;
        EXPECT_TRUE(EnterGameFolder(places, folder, whyNot)) << whyNot;
        ASSERT_EQ(xdg.size(), length);
        EXPECT_EQ(folder.Path, xdg + "/vorlax");
        EXPECT_EQ(Listing("."), Installed) << "the game plays in the data folder";
        fs::current_path(root.Path());
        EXPECT_EQ(ListingFromInside(root.Path(), deep.Relative() + "/vorlax"), Installed);
    }

    // A name the system refuses: one of its parts longer than a file name may be.
    std::string tooLong = root.Path() + "/" + std::string(3000, 'd') + "/" + std::string(300, 'x');
    GameFolderPlaces places;
    places.XdgDataHome = tooLong.c_str();
    places.InstalledBank = bank.c_str();
    GameFolder folder;
    std::string whyNot;
    EXPECT_FALSE(EnterGameFolder(places, folder, whyNot));
    EXPECT_EQ(whyNot.rfind("cannot make the data folder " + tooLong + "/vorlax: ", 0), 0u)
        << whyNot;
    EXPECT_EQ(whyNot.substr(whyNot.size() - std::strlen(std::strerror(ENAMETOOLONG))),
              std::strerror(ENAMETOOLONG))
        << "the whole message, with its reason at the end";
}

TEST(QuestionBankInstallTest, EveryStartOfTheDataFolderRemovesWhatKilledCopiesLeftBehind) {
    struct Case {
        const char* Name;
        std::vector<std::string> Files;  // besides the temporary files
    };
    // The bank is copied, it is already there, it is the player's own file, or there is none
    // to copy: each start cleans up all the same.
    const Case cases[] = {
        {"a copy is made", {}},
        {"the bank is there already", Installed},
        {"the player's own file is there", {"VORLAX.DAT=own"}},
    };
    for (bool withBank : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (withBank ? "" : ", and no bank is installed"));
            TempFolder root;
            fs::create_directories(root.Path() + "/xdg/vorlax");
            fs::path data = root.Path() + "/xdg/vorlax";
            fs::permissions(data, Private);
            MakeFiles(data, c.Files);
            root.Write("bank.DAT", BankBytes);
            // Two copies killed two minutes ago, the bank's and the stamp's, and two of a start
            // that is copying right now.
            const char* killed[] = {"VORLAX.DAT.new-Ab12Cd", ".VORLAX.DAT.bundled.new-Xy98Zw"};
            const char* running[] = {"VORLAX.DAT.new-Ef34Gh", ".VORLAX.DAT.bundled.new-Qr56St"};
            for (const char* name : killed) {
                WriteFile(data / name, "half a cop");
                fs::last_write_time(data / name,
                                    fs::file_time_type::clock::now() - std::chrono::minutes(2));
            }
            for (const char* name : running) {
                WriteFile(data / name, "in progr");
            }
            std::string xdg = root.Path() + "/xdg";
            std::string bank = root.Path() + (withBank ? "/bank.DAT" : "/no-bank.DAT");
            GameFolderPlaces places;
            places.XdgDataHome = xdg.c_str();
            places.InstalledBank = bank.c_str();
            fs::create_directories(root.Path() + "/current");
            fs::current_path(root.Path() + "/current");
            Choice choice = Choose(places, false);
            EXPECT_TRUE(choice.Plays) << choice.WhyNot;
            std::vector<std::string> expected = c.Files;
            if (c.Files.empty() && withBank) {
                expected = Installed;
            }
            expected.push_back(".VORLAX.DAT.bundled.new-Qr56St=?in progr");
            expected.push_back("VORLAX.DAT.new-Ef34Gh=?in progr");
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(Listing(data), expected);
            fs::current_path(root.Path());
        }
    }
}

TEST(Sha256Test, KnownDigests) {
    EXPECT_EQ(Sum(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sum("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sum("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(Sum(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256Test, ADescriptorIsHashedToItsEndOrRefusedWhenLongerThanAllowed) {
    TempFolder root;
    root.Write("abc", "abc");
    int fd = ::open((root.Path() + "/abc").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    Sha256Text hex;
    EXPECT_TRUE(Sha256OfDescriptor(fd, 3, hex));
    EXPECT_STREQ(hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    errno = 0;
    EXPECT_FALSE(Sha256OfDescriptor(fd, 2, hex));
    EXPECT_EQ(errno, EFBIG);
    ::close(fd);
}

}  // namespace

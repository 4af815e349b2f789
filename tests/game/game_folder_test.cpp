// Where the game plays: the folder named with --dir, the current folder with a VORLAX.DAT, or the
// player's data folder with the installed bank put into it. Each case says the folder used, the
// files left in the data folder, and whether the red box shows.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/sha256.h"
#include "game/game_folder.h"
#include "game/question_bank_install.h"
#include "game/reset_all_state.h"
#include "game/run_game.h"
#include "questions/question_file.h"
#include "support/console_fixture.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The contents the cases use, by token.
const std::string BankBytes = "the bank as installed now";
const std::string OldBankBytes = "the bank of an older install";
const std::string OwnBytes = "questions the player made";
const std::string DosBytes = "a DOS folder's questions";

std::string Sum(const std::string& bytes) {
    Sha256 hash;
    Sha256Start(hash);
    Sha256Add(hash, bytes.data(), bytes.size());
    char hex[Sha256HexLength + 1];
    Sha256FinishHex(hash, hex);
    return hex;
}

// A file's content as the token the cases use.
std::string Token(const std::string& bytes) {
    if (bytes == BankBytes)
        return "bank";
    if (bytes == OldBankBytes)
        return "old";
    if (bytes == OwnBytes)
        return "own";
    if (bytes == DosBytes)
        return "dos";
    if (bytes == Sum(BankBytes) + "\n")
        return "sum(bank)";
    if (bytes == Sum(OldBankBytes) + "\n")
        return "sum(old)";
    if (bytes == Sum(OwnBytes) + "\n")
        return "sum(own)";
    return "?" + bytes;
}

std::string Bytes(const std::string& token) {
    if (token == "bank")
        return BankBytes;
    if (token == "old")
        return OldBankBytes;
    if (token == "own")
        return OwnBytes;
    if (token == "sum(bank)")
        return Sum(BankBytes) + "\n";
    if (token == "sum(old)")
        return Sum(OldBankBytes) + "\n";
    return token;
}

enum class Data { Missing, Empty, Unwritable, CurrentIsData };

struct FolderCase {
    const char* Name;
    // The start.
    bool CurrentHasDat;
    Data DataFolder;
    std::vector<std::string> DataFiles;  // NAME=token, or NAME->target for a link
    bool InstalledBank;
    const char* NamedFolder;  // --dir: "named" (holds a DOS file), "empty", "missing"
    bool HomeSet;
    // What follows.
    bool Plays;
    GameFolderKind Kind;
    const char* Folder;                       // relative to the test's root
    std::vector<std::string> DataFilesAfter;  // "none": the data folder was not made
    bool RedBox;
    bool Notice;
};

const std::vector<std::string> NotMade = {"none"};
const std::vector<std::string> Installed = {".VORLAX.DAT.bundled=sum(bank)", "VORLAX.DAT=bank"};

// Each case: its name; the start (the current folder holds VORLAX.DAT, the data folder and its
// files, an installed bank, --dir, HOME set); what follows (plays, the folder's kind and path,
// the data folder's files after, the red box, the notice).
// clang-format off
const FolderCase Cases[] = {
    {"current folder with a VORLAX.DAT plays there",
     true, Data::Missing, {}, true, nullptr, true,
     true, GameFolderKind::Current, "current", NotMade, false, false},
    {"current folder without one: the data folder is made and given the bank",
     false, Data::Missing, {}, true, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax", Installed, false, false},
    {"empty data folder gets the bank",
     false, Data::Empty, {}, true, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax", Installed, false, false},
    {"the bundled copy stays",
     false, Data::Empty, Installed, true, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax", Installed, false, false},
    {"an older bundled copy is replaced",
     false, Data::Empty, {".VORLAX.DAT.bundled=sum(old)", "VORLAX.DAT=old"}, true, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax", Installed, false, false},
    {"the player's own file is kept",
     false, Data::Empty, {"VORLAX.DAT=own"}, true, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax", {"VORLAX.DAT=own"}, false, false},
    {"the player's own file over an older bundled copy is kept",
     false, Data::Empty, {".VORLAX.DAT.bundled=sum(old)", "VORLAX.DAT=own"}, true, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax", {".VORLAX.DAT.bundled=sum(old)", "VORLAX.DAT=own"},
     false, false},
    {"a bundled copy whose stamp was never written gets it",
     false, Data::Empty, {"VORLAX.DAT=bank"}, true, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax", Installed, false, false},
    {"a link to a device is not read and not replaced",
     false, Data::Empty, {".VORLAX.DAT.bundled=sum(old)", "VORLAX.DAT->/dev/zero"}, true, nullptr,
     true,
     true, GameFolderKind::Data, "xdg/vorlax",
     {".VORLAX.DAT.bundled=sum(old)", "VORLAX.DAT->/dev/zero"}, true, false},
    {"no installed bank: the red box in the data folder",
     false, Data::Missing, {}, false, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax", {}, true, false},
    {"no installed bank, the player's own file plays",
     false, Data::Empty, {"VORLAX.DAT=own"}, false, nullptr, true,
     true, GameFolderKind::Data, "xdg/vorlax", {"VORLAX.DAT=own"}, false, false},
    {"--dir plays in that folder, the data folder is not made",
     true, Data::Missing, {}, true, "named", true,
     true, GameFolderKind::Named, "named", NotMade, false, false},
    {"--dir of a folder without questions shows the red box and copies nothing",
     false, Data::Missing, {}, true, "empty", true,
     true, GameFolderKind::Named, "empty", NotMade, true, false},
    {"--dir of a missing folder is refused",
     false, Data::Missing, {}, true, "missing", true,
     false, GameFolderKind::Named, "", NotMade, false, false},
    {"an unwritable data folder with questions plays and says the ranking is not saved",
     false, Data::Unwritable, {".VORLAX.DAT.bundled=sum(old)", "VORLAX.DAT=old"}, true, nullptr,
     true,
     true, GameFolderKind::Data, "xdg/vorlax", {".VORLAX.DAT.bundled=sum(old)", "VORLAX.DAT=old"},
     false, true},
    {"an unwritable data folder without questions is refused",
     false, Data::Unwritable, {}, true, nullptr, true,
     false, GameFolderKind::Data, "", {}, false, false},
    {"the data folder as the current folder still gets the bank",
     false, Data::CurrentIsData, {".VORLAX.DAT.bundled=sum(old)", "VORLAX.DAT=old"}, true, nullptr,
     true,
     true, GameFolderKind::Data, "xdg/vorlax", Installed, false, false},
    {"without HOME and a current VORLAX.DAT there is no folder",
     false, Data::Missing, {}, true, nullptr, false,
     false, GameFolderKind::Data, "", NotMade, false, false},
    {"without HOME a current VORLAX.DAT still plays",
     true, Data::Missing, {}, true, nullptr, false,
     true, GameFolderKind::Current, "current", NotMade, false, false},
};
// clang-format on

std::vector<std::string> Listing(const fs::path& folder) {
    if (!fs::exists(folder)) {
        return NotMade;
    }
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (entry.is_symlink()) {
            files.push_back(name + "->" + fs::read_symlink(entry.path()).string());
        } else {
            std::string bytes(fs::file_size(entry.path()), '\0');
            FILE* in = std::fopen(entry.path().c_str(), "rb");
            std::size_t got = in != nullptr ? std::fread(bytes.data(), 1, bytes.size(), in) : 0;
            if (in != nullptr)
                std::fclose(in);
            bytes.resize(got);
            files.push_back(name + "=" + Token(bytes));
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

// The choice as the game makes it, passed back from a child that runs as another user when the
// test runs as root (who may write anywhere).
struct Choice {
    bool Plays = false;
    GameFolder Folder;
    char WhyNot[2048] = {};
    char Cwd[4096] = {};
};

Choice Choose(const GameFolderPlaces& places, bool unprivileged) {
    Choice choice;
    auto run = [&] {
        choice.Plays = EnterGameFolder(places, choice.Folder, choice.WhyNot, sizeof choice.WhyNot);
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

class GameFolderTest : public ConsoleTest {};

TEST_F(GameFolderTest, EachStartPlaysInTheRightFolderAndLeavesTheRightFiles) {
    for (const FolderCase& c : Cases) {
        SCOPED_TRACE(c.Name);
        TempFolder root;
        fs::permissions(root.Path(),
                        fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
        fs::path top = root.Path();
        fs::create_directories(top / "current");
        fs::create_directories(top / "home");
        fs::create_directories(top / "bank");
        fs::create_directories(top / "named");
        fs::create_directories(top / "empty");
        fs::create_directories(top / "xdg");
        if (c.CurrentHasDat) {
            WriteFile(top / "current" / "VORLAX.DAT", DosBytes);
            WriteFile(top / "named" / "VORLAX.DAT", DosBytes);
        }
        if (c.InstalledBank) {
            WriteFile(top / "bank" / "VORLAX.DAT", BankBytes);
        }
        fs::path data = top / "xdg" / "vorlax";
        if (c.DataFolder != Data::Missing) {
            fs::create_directories(data);
            for (const std::string& file : c.DataFiles) {
                std::size_t link = file.find("->");
                if (link != std::string::npos) {
                    fs::create_symlink(file.substr(link + 2), data / file.substr(0, link));
                } else {
                    std::size_t equals = file.find('=');
                    WriteFile(data / file.substr(0, equals), Bytes(file.substr(equals + 1)));
                }
            }
        }
        if (c.DataFolder == Data::Unwritable) {
            fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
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

        fs::current_path(c.DataFolder == Data::CurrentIsData ? data : top / "current");
        Choice choice = Choose(places, c.DataFolder == Data::Unwritable);
        fs::current_path(top);

        EXPECT_EQ(choice.Plays, c.Plays) << choice.WhyNot;
        EXPECT_EQ(choice.WhyNot[0] != '\0', !c.Plays) << choice.WhyNot;
        EXPECT_EQ(choice.Folder.Notice[0] != '\0', c.Notice) << choice.Folder.Notice;
        EXPECT_EQ(Listing(data), c.DataFilesAfter);
        const std::vector<std::string> dosFolder = c.CurrentHasDat
                                                       ? std::vector<std::string>{"VORLAX.DAT=dos"}
                                                       : std::vector<std::string>{};
        EXPECT_EQ(Listing(top / "current"), dosFolder) << "the current folder is left as it was";
        EXPECT_EQ(Listing(top / "named"), dosFolder)
            << "a folder named with --dir is left as it was";
        if (!c.Plays) {
            continue;
        }
        EXPECT_EQ(choice.Folder.Kind, c.Kind);
        EXPECT_EQ(fs::path(choice.Cwd), top / c.Folder) << "the folder played in";
        EXPECT_EQ(fs::canonical(choice.Folder.Path), fs::canonical(top / c.Folder));
        EXPECT_EQ(Listing(top / "empty"), std::vector<std::string>{}) << "--dir copies nothing";

        fs::current_path(choice.Cwd);
        ResetAllState(Device);
        AssignQuestionFile(QuestionFileName);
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

TEST(GameFolderMessages, SayWhatIsMissingAndShowNoControlCharacters) {
    TempFolder root;
    GameFolderPlaces places;
    places.InstalledBank = "/nonexistent/VORLAX.DAT";
    GameFolder folder;
    char whyNot[2048];
    ASSERT_FALSE(EnterGameFolder(places, folder, whyNot, sizeof whyNot));
    EXPECT_NE(std::strstr(whyNot, "HOME is not set"), nullptr) << whyNot;

    places.Home = "relative/home";
    ASSERT_FALSE(FindGameFolder(places, folder, whyNot, sizeof whyNot));
    EXPECT_NE(std::strstr(whyNot, "HOME is not a full path"), nullptr) << whyNot;

    const std::string hostile = root.Path() + "/\x1b]0;title\x07\x1b[2J\xff";
    places.NamedFolder = hostile.c_str();
    ASSERT_FALSE(EnterGameFolder(places, folder, whyNot, sizeof whyNot));
    EXPECT_EQ(std::strpbrk(whyNot, "\x1b\x07\xff"), nullptr) << whyNot;
    EXPECT_NE(std::strstr(whyNot, "\\x1B]0;title\\x07\\x1B[2J\\xFF"), nullptr) << whyNot;
}

TEST(GameFolderMessages, AReadOnlyRankingInTheCurrentFolderIsSaidBeforeTheGame) {
    TempFolder root;
    root.Write("VORLAX.DAT", DosBytes);
    root.Write("VORLAX.TOP", "ranking\r\n");
    fs::permissions(root.Path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    fs::permissions(root.Path() + "/VORLAX.TOP",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    GameFolderPlaces places;
    places.Home = "/nonexistent";
    Choice choice = Choose(places, true);
    ASSERT_TRUE(choice.Plays) << choice.WhyNot;
    EXPECT_EQ(choice.Folder.Kind, GameFolderKind::Current);
    EXPECT_NE(std::strstr(choice.Folder.Notice, "VORLAX.TOP"), nullptr) << choice.Folder.Notice;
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
            EXPECT_STREQ(choice.Folder.Notice, "");
        } else {
            EXPECT_NE(std::strstr(choice.Folder.Notice, c.Said), nullptr) << choice.Folder.Notice;
        }
        fs::current_path(root.Path());
    }
}

TEST(QuestionBankInstallTest, ACopyCutOffByAKillLeavesNothingBehindForLong) {
    TempFolder root;
    root.Write("bank.DAT", BankBytes);
    root.Write("VORLAX.DAT.new-Ab12Cd", "half a cop");  // a copy killed two minutes ago
    root.Write("VORLAX.DAT.new-Ef34Gh", "in progr");    // one being written right now
    fs::last_write_time(root.Path() + "/VORLAX.DAT.new-Ab12Cd",
                        fs::file_time_type::clock::now() - std::chrono::minutes(2));
    char whyNot[256];
    EXPECT_EQ(InstallQuestionBank((root.Path() + "/bank.DAT").c_str(), root.Path().c_str(), whyNot,
                                  sizeof whyNot),
              BankInstall::Installed)
        << whyNot;
    EXPECT_EQ(Listing(root.Path()), (std::vector<std::string>{".VORLAX.DAT.bundled=sum(bank)",
                                                              "VORLAX.DAT.new-Ef34Gh=?in progr",
                                                              "VORLAX.DAT=bank", "bank.DAT=bank"}));
}

TEST(Sha256Test, KnownDigests) {
    EXPECT_EQ(Sum(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sum("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sum("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(Sum(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace

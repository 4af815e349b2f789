// A ranking that players share: games in one folder that finish together keep every entry, two
// games starting together both show the start screen, and a ranking that must not be written (a
// link, an unreadable file, another player's file, a file-size limit) is left as it was and the
// player is told. Real processes, real users and real file systems.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/file_calls.h"
#include "common/game_state.h"
#include "console/console.h"
#include "console/testing/memory_device.h"
#include "e2e/reliability_support.h"
#include "game/game_window.h"
#include "game/reset_all_state.h"
#include "support/console_fixture.h"
#include "topten/show_top_ten.h"
#include "topten/top_ten_file.h"
#include "topten/top_ten_table.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view NotSaved = "The top ten could not be saved: ";

std::vector<std::string> OldLines() {
    return RankingLines({90, 80, 70, 60, 50, 40, 30, 20, 10, 5}, "OLD TIMER");
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Player {
    const char* Right;
    const char* Wrong;
    const char* Name;  // as typed; upper case already
    int Percent;
};

// The end of a game through the helper in a terminal of its own, up to the name prompt.
std::unique_ptr<PtyTerminal> GameAtNamePrompt(const std::string& folder, const Player& player) {
    auto terminal = std::make_unique<PtyTerminal>(
        std::vector<std::string>{HelperBinary, "end-of-game", player.Right, player.Wrong},
        InFolder(folder));
    EXPECT_TRUE(terminal->WaitForText(StartPrompt)) << terminal->Dump();
    terminal->Send(" ");
    EXPECT_TRUE(terminal->WaitForText(NamePrompt)) << terminal->Dump();
    return terminal;
}

// After the name: the final ranking, a key, and an orderly end.
void ExpectOrderlyEnd(PtyTerminal& terminal, const std::string& when) {
    terminal.Send("x");
    std::optional<PtyExit> exit = terminal.WaitForExit(5s);
    ASSERT_TRUE(exit.has_value()) << when << "\n" << terminal.Dump();
    EXPECT_TRUE(exit->Exited && exit->Status == 0) << when << "\n" << terminal.Dump();
}

// The ten ranking rows of a final screen (screen rows 13 to 22, without the window's margin).
std::vector<std::string> ShownRanking(const PtyTerminal& terminal) {
    std::vector<std::string> rows;
    for (int row = 13; row <= 22; ++row) {
        std::string text = terminal.Row(row);
        rows.push_back(text.size() > 5 ? text.substr(5) : "");
    }
    return rows;
}

// Three games in one folder reach the name prompt together and their players press Enter at the
// same moment: every entry is kept, in the order the rules give, whatever order the saves took.
TEST(ReliabilitySharedRankingTest, ThreeGamesFinishingTogetherKeepEveryEntry) {
    const Player players[] = {
        {"20", "0", "ADA", 100}, {"15", "5", "BOB", 75}, {"10", "10", "CYD", 50}};
    std::vector<std::string> expected = {
        RankingLines({100}, "ADA")[0],      RankingLines({90}, "OLD TIMER")[0],
        RankingLines({80}, "OLD TIMER")[0], RankingLines({75}, "BOB")[0],
        RankingLines({70}, "OLD TIMER")[0], RankingLines({60}, "OLD TIMER")[0],
        RankingLines({50}, "OLD TIMER")[0], RankingLines({50}, "CYD")[0],
        RankingLines({40}, "OLD TIMER")[0], RankingLines({30}, "OLD TIMER")[0],
    };
    const int rounds = 50;
    for (int round = 0; round < rounds; ++round) {
        std::string when = "round " + std::to_string(round);
        TempFolder folder;
        folder.Write("VORLAX.TOP", RankingBytes(OldLines()));
        std::vector<std::unique_ptr<PtyTerminal>> games;
        for (const Player& player : players) {
            games.push_back(GameAtNamePrompt(folder.Path(), player));
        }
        for (std::size_t i = 0; i < games.size(); ++i) {
            games[i]->Send(std::string(players[i].Name) + "\r");
        }
        for (std::size_t i = 0; i < games.size(); ++i) {
            PtyTerminal& game = *games[i];
            ASSERT_TRUE(game.WaitForText(ContinuePrompt)) << when << "\n" << game.Dump();
            // What each game shows is what it stored: its own line is in it, and no notice.
            std::vector<std::string> shown = ShownRanking(game);
            std::string own = RankingLines({players[i].Percent}, players[i].Name)[0];
            EXPECT_NE(std::find(shown.begin(), shown.end(), own), shown.end()) << when << "\n"
                                                                               << game.Dump();
            EXPECT_EQ(game.Row(25), "") << when << "\n" << game.Dump();
        }
        EXPECT_EQ(folder.Read("VORLAX.TOP"), RankingBytes(expected)) << when;
        EXPECT_EQ(SaveLeftovers(folder.Path()), std::vector<std::string>{}) << when;
        for (auto& game : games) {
            ExpectOrderlyEnd(*game, when);
        }
        if (HasFailure()) {
            break;
        }
    }
}

// In a forked copy of the test: the start screen on the in-memory device, once start can be read
// from ready. Exit status 0 when the ranking and its prompt were shown and the key was read.
int StartScreenWhenReady(int ready) {
    MemoryDevice device;
    ResetAllState(device);
    device.Type(" ");
    SetGameWindow();
    char go = 0;
    while (::read(ready, &go, 1) < 0 && errno == EINTR) {
    }
    ShowTopTen(false, true);
    bool shown =
        ScreenRow(ConsoleScreen(), 12, 6, 43) == ">>>>>>>>>> TOP TEN SCORES! <<<<<<<<<<<" &&
        ScreenRow(ConsoleScreen(), 24, 8, 44) == StartPrompt;
    return shown && LastKey == ' ' ? 0 : 1;
}

// Two games start at the same moment in a folder without a ranking: one creates it, the other
// finds it made and reads it; both show the start screen.
TEST(ReliabilitySharedRankingTest, CreateRaceAlwaysShowsTheStartScreen) {
    int skipped = 0;
    for (int round = 0; round < 100; ++round) {
        TempFolder folder;
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t games[2];
        for (pid_t& game : games) {
            game = ::fork();
            if (game == 0) {
                ::close(ready[1]);
                ::_exit(StartScreenWhenReady(ready[0]));
            }
        }
        ::close(ready[0]);
        ::close(ready[1]);  // both games go at once
        for (pid_t game : games) {
            int status = 0;
            ASSERT_EQ(::waitpid(game, &status, 0), game);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "round " << round << ": a game skipped its start screen";
            skipped += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        EXPECT_EQ(folder.Read("VORLAX.TOP"), "") << "round " << round;
        if (skipped > 0) {
            break;
        }
    }
}

// A save removes what killed saves left (older than a minute), keeps what may be a running
// save's, and waits a bounded time for another save's lock.
TEST(ReliabilitySharedRankingTest, StaleTemporaryFilesAndTheBoundedWait) {
    TempFolder folder;
    folder.Write("VORLAX.TOP", RankingBytes(OldLines()));
    const char* stale[] = {"VORLAX.TOP.new-AAAAAA", "VORLAX.TOP.new-BBBBBB"};
    const char* kept[] = {"VORLAX.TOP.new-CCCCCC", "VORLAX.TOP.new-long-DDDDDD",
                          "OTHER.TOP.new-EEEEEE"};
    for (const char* name : stale) {
        folder.Write(name, "unfinished");
        timespec times[2] = {{std::time(nullptr) - 120, 0}, {std::time(nullptr) - 120, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, name, times, 0), 0);
    }
    folder.Write(kept[0], "a save in progress");
    for (const char* name : {kept[1], kept[2]}) {
        folder.Write(name, "not a save's");
        timespec times[2] = {{std::time(nullptr) - 120, 0}, {std::time(nullptr) - 120, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, name, times, 0), 0);
    }
    FileSystem = RealFileSystem;
    AssignTopTenFile(TopTenFileName);

    // Another save holds the lock for longer than a save waits: nothing is touched, and told.
    int other = ::open("VORLAX.TOP", O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    ResetTopTenTable();
    ReadTopTenFile();
    TopTenTable.Entries[10].Assign(RankingLines({95}, "NEW")[0]);
    TopTenTable.Percents[10] = 95;
    Clock::time_point start = Clock::now();
    EXPECT_EQ(SortAndSaveTopTen(), TopTenProblem::Busy);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(TopTenLockWaitMs));
    EXPECT_EQ(folder.Read("VORLAX.TOP"), RankingBytes(OldLines()));
    for (const char* name : stale) {
        EXPECT_TRUE(folder.Exists(name)) << name << " removed while another save held the lock";
    }

    // Held a moment only: the save waits for it, then saves and cleans up.
    std::thread release([other] {
        std::this_thread::sleep_for(300ms);
        ::close(other);
    });
    ResetTopTenTable();
    ReadTopTenFile();
    TopTenTable.Entries[10].Assign(RankingLines({95}, "NEW")[0]);
    TopTenTable.Percents[10] = 95;
    start = Clock::now();
    EXPECT_EQ(SortAndSaveTopTen(), TopTenProblem::None);
    EXPECT_GE(Clock::now() - start, 250ms);
    release.join();
    std::vector<std::string> lines = OldLines();
    lines.insert(lines.begin(), RankingLines({95}, "NEW")[0]);
    lines.pop_back();
    EXPECT_EQ(folder.Read("VORLAX.TOP"), RankingBytes(lines));
    for (const char* name : stale) {
        EXPECT_FALSE(folder.Exists(name)) << name;
    }
    for (const char* name : kept) {
        EXPECT_TRUE(folder.Exists(name)) << name;
    }
}

// The final screen of a save that failed: the ranking with the new line, and why on row 25.
void ExpectToldAndKept(PtyTerminal& terminal, const std::string& why, const std::string& path,
                       const std::string& bytes, const std::string& when) {
    ASSERT_TRUE(terminal.WaitForText(ContinuePrompt)) << when << "\n" << terminal.Dump();
    ASSERT_TRUE(terminal.WaitForText(why)) << when << "\n" << terminal.Dump();
    EXPECT_EQ(terminal.Row(25), "     " + std::string(NotSaved) + why) << when;
    EXPECT_EQ(ReadFile(path), bytes) << when << ": the ranking was changed";
    ExpectOrderlyEnd(terminal, when);
}

// A ranking that is a link is read and shown, and never written: wherever it points, in the
// game folder or out of it, since another player may turn it elsewhere at any moment.
TEST(ReliabilitySharedRankingTest, ALinkIsShownButNeverSaved) {
    std::string text;
    for (int i = 1; i <= 30; ++i) {
        text +=
            " " + std::to_string(99 - i) + "% someone's notes, line " + std::to_string(i) + "\r\n";
    }
    for (bool inside : {false, true}) {
        const std::string when = inside ? "a link in the folder" : "a link out of the folder";
        TempFolder outside;
        TempFolder folder;
        const std::string target =
            inside ? folder.Path() + "/notes.txt" : outside.Path() + "/notes.txt";
        (inside ? folder : outside).Write("notes.txt", text);
        fs::create_symlink(inside ? "notes.txt" : target, folder.Path() + "/VORLAX.TOP");
        PtyTerminal terminal({HelperBinary, "end-of-game", "20", "0"}, InFolder(folder.Path()));
        ASSERT_TRUE(terminal.WaitForText(StartPrompt)) << when << "\n" << terminal.Dump();
        EXPECT_EQ(terminal.Row(13), "      98% someone's notes, line 1") << terminal.Dump();
        terminal.Send(" ");
        ASSERT_TRUE(terminal.WaitForText(NamePrompt)) << when << "\n" << terminal.Dump();
        terminal.Send("Mallory\r");
        ExpectToldAndKept(terminal, "the file is a link.", target, text, when);
        EXPECT_TRUE(fs::is_symlink(folder.Path() + "/VORLAX.TOP")) << when;
        EXPECT_EQ(SaveLeftovers(outside.Path()), std::vector<std::string>{}) << when;
        EXPECT_EQ(SaveLeftovers(folder.Path()), std::vector<std::string>{}) << when;
    }
}

// A folder that players A and B share; the test's own user (root) sets it up.
struct SharedFolder {
    TempFolder Folder;
    std::string Ranking;

    explicit SharedFolder(mode_t folderMode) : Ranking(Folder.Path() + "/VORLAX.TOP") {
        EXPECT_EQ(::chown(Folder.Path().c_str(), 0, SharedGroup), 0);
        EXPECT_EQ(::chmod(Folder.Path().c_str(), folderMode), 0);
    }
    void PutRanking(const std::string& bytes, uid_t owner, gid_t group, mode_t mode) const {
        Folder.Write("VORLAX.TOP", bytes);
        EXPECT_EQ(::chown(Ranking.c_str(), owner, group), 0);
        EXPECT_EQ(::chmod(Ranking.c_str(), mode), 0);
    }
    struct stat Info() const {
        struct stat info {};
        ::stat(Ranking.c_str(), &info);
        return info;
    }
};

// A ranking its player may write but not read: the start screen skips it, and the end of the
// game never replaces it.
TEST(ReliabilitySharedRankingTest, UnreadableRankingIsNeverReplaced) {
    if (std::string why = WhyNoOtherPlayer(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    SharedFolder shared(0777);
    const std::string old = RankingBytes(OldLines());
    shared.PutRanking(old, PlayerB.Uid, PlayerB.Gid, 0200);
    PtyTerminal terminal(RunAs(PlayerB, {HelperBinary, "end-of-game", "20", "0"}),
                         InFolder(shared.Folder.Path()));
    // The start screen shows nothing and reads no key: the end of the game follows at once.
    ASSERT_TRUE(terminal.WaitForText(NamePrompt)) << terminal.Dump();
    terminal.Send("Bob\r");
    ExpectToldAndKept(terminal, "the file cannot be read.", shared.Ranking, old, "mode 0200");
    EXPECT_EQ(shared.Info().st_mode & 07777, 0200u);
    EXPECT_EQ(SaveLeftovers(shared.Folder.Path()), std::vector<std::string>{});
}

// Player A's ranking in a group-writable folder, saved by player B: rewritten in place, so owner,
// group, mode, inode and hard links stay. Then saved by root with a hard link beside it: the same.
TEST(ReliabilitySharedRankingTest, AnotherPlayersRankingKeepsOwnerGroupModeAndInode) {
    if (std::string why = WhyNoOtherPlayer(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    SharedFolder shared(0775);
    shared.PutRanking(RankingBytes(OldLines()), PlayerA.Uid, SharedGroup, 0664);
    struct stat before = shared.Info();

    PtyTerminal terminal(RunAs(PlayerB, {HelperBinary, "end-of-game", "20", "0"}),
                         InFolder(shared.Folder.Path()));
    ASSERT_TRUE(terminal.WaitForText(StartPrompt)) << terminal.Dump();
    terminal.Send(" ");
    ASSERT_TRUE(terminal.WaitForText(NamePrompt)) << terminal.Dump();
    terminal.Send("Bob\r");
    ASSERT_TRUE(terminal.WaitForText(ContinuePrompt)) << terminal.Dump();
    terminal.Pump(200ms);
    EXPECT_EQ(terminal.Row(25), "") << terminal.Dump();
    ExpectOrderlyEnd(terminal, "player B");

    std::vector<std::string> lines = OldLines();
    lines.insert(lines.begin(), RankingLines({100}, "BOB")[0]);
    lines.pop_back();
    EXPECT_EQ(ReadFile(shared.Ranking), RankingBytes(lines));
    struct stat after = shared.Info();
    EXPECT_EQ(after.st_uid, PlayerA.Uid);
    EXPECT_EQ(after.st_gid, SharedGroup);
    EXPECT_EQ(after.st_mode & 07777, 0664u);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(SaveLeftovers(shared.Folder.Path()), std::vector<std::string>{});

    // Root, with a hard link to the ranking: in place too, so the link sees the new ranking.
    ASSERT_EQ(::link(shared.Ranking.c_str(), (shared.Folder.Path() + "/BACKUP.TOP").c_str()), 0);
    PtyTerminal rootGame({HelperBinary, "end-of-game", "19", "1"}, InFolder(shared.Folder.Path()));
    ASSERT_TRUE(rootGame.WaitForText(StartPrompt)) << rootGame.Dump();
    rootGame.Send(" ");
    ASSERT_TRUE(rootGame.WaitForText(NamePrompt)) << rootGame.Dump();
    rootGame.Send("Root\r");
    ASSERT_TRUE(rootGame.WaitForText(ContinuePrompt)) << rootGame.Dump();
    ExpectOrderlyEnd(rootGame, "root");
    lines.insert(lines.begin() + 1, RankingLines({95}, "ROOT")[0]);
    lines.pop_back();
    EXPECT_EQ(ReadFile(shared.Ranking), RankingBytes(lines));
    EXPECT_EQ(shared.Folder.Read("BACKUP.TOP"), RankingBytes(lines));
    after = shared.Info();
    EXPECT_EQ(after.st_uid, PlayerA.Uid);
    EXPECT_EQ(after.st_gid, SharedGroup);
    EXPECT_EQ(after.st_mode & 07777, 0664u);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

// The in-place rewrite (a folder the player may not write in) under a file-size limit of 0:
// nothing can go in, and the old ranking stays byte for byte.
TEST(ReliabilitySharedRankingTest, FileSizeLimitUnderTheInPlaceRewrite) {
    if (std::string why = WhyNoOtherPlayer(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    SharedFolder shared(0755);  // root's folder: player B can make no file in it
    const std::string old = RankingBytes(OldLines());
    shared.PutRanking(old, PlayerB.Uid, PlayerB.Gid, 0644);
    PtyTerminal terminal(RunAs(PlayerB, {HelperBinary, "end-of-game", "20", "0"}, true),
                         InFolder(shared.Folder.Path()));
    ASSERT_TRUE(terminal.WaitForText(StartPrompt)) << terminal.Dump();
    terminal.Send(" ");
    ASSERT_TRUE(terminal.WaitForText(NamePrompt)) << terminal.Dump();
    terminal.Send("Bob\r");
    ExpectToldAndKept(terminal, "the file size limit was reached.", shared.Ranking, old,
                      "ulimit -f 0");
}

// Byte-sized file-size limits below and at the ranking's size, on the rename path and on the
// in-place path (a second hard link): the old ranking stays byte for byte and the player is told,
// or the new one is whole.
TEST(ReliabilitySharedRankingTest, ByteSizedFileSizeLimitsNeverTearTheRanking) {
    const std::string old = RankingBytes(OldLines());
    std::vector<std::string> lines = OldLines();
    lines.insert(lines.begin(), RankingLines({100}, "BOB")[0]);
    lines.pop_back();
    const std::string saved = RankingBytes(lines);
    const rlim_t size = saved.size();
    for (bool hardLink : {false, true}) {
        for (rlim_t limit : {rlim_t{100}, size - 1, size}) {
            std::string what = std::string(hardLink ? "in place" : "renamed") + ", limit " +
                               std::to_string(limit) + " of " + std::to_string(size);
            TempFolder folder;
            folder.Write("VORLAX.TOP", old);
            const std::string ranking = folder.Path() + "/VORLAX.TOP";
            if (hardLink) {
                fs::create_hard_link(ranking, folder.Path() + "/BACKUP.TOP");
            }
            PtyTerminal terminal(
                UnderFileSizeLimit(limit, {HelperBinary, "end-of-game", "20", "0"}),
                InFolder(folder.Path()));
            ASSERT_TRUE(terminal.WaitForText(StartPrompt)) << what << "\n" << terminal.Dump();
            terminal.Send(" ");
            ASSERT_TRUE(terminal.WaitForText(NamePrompt)) << what << "\n" << terminal.Dump();
            terminal.Send("Bob\r");
            if (limit < size) {
                ExpectToldAndKept(terminal, "the file size limit was reached.", ranking, old, what);
            } else {
                ASSERT_TRUE(terminal.WaitForText(ContinuePrompt)) << what << "\n"
                                                                  << terminal.Dump();
                terminal.Pump(200ms);
                EXPECT_EQ(terminal.Row(25), "") << what << "\n" << terminal.Dump();
                EXPECT_EQ(ReadFile(ranking), saved) << what;
                ExpectOrderlyEnd(terminal, what);
            }
            if (hardLink) {
                EXPECT_EQ(folder.Read("BACKUP.TOP"), ReadFile(ranking)) << what;
            }
            EXPECT_EQ(SaveLeftovers(folder.Path()), std::vector<std::string>{}) << what;
        }
    }
}

}  // namespace

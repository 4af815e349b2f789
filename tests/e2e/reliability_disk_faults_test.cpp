// Disk and file faults while the game runs: a full or read-only file system under a save keeps the
// old ranking and the game goes on to its end; the question file removed or cut short under a
// running game.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/reliability_support.h"

namespace {

using namespace std::chrono_literals;

constexpr std::string_view AnswerPrompt = "Enter Answer: [1 2 3 4 <Q>uit to DOS]?";
constexpr std::string_view ClosingTitle = "VORLAX - Version 1.0";

std::vector<std::string> OldLines() {
    return RankingLines({90, 80, 70, 60, 50, 40, 30, 20, 10, 5}, "OLD TIMER");
}

// A small tmpfs of its own, made full or read-only once the game's files are in it.
class SmallDisk {
  public:
    explicit SmallDisk(const TempFolder& folder) : path_(folder.Path() + "/disk") {
        ::mkdir(path_.c_str(), 0755);
        if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k") != 0) {
            why_ = std::string("cannot mount a tmpfs here (") + std::strerror(errno) + ")";
        } else {
            mounted_ = true;
        }
    }
    ~SmallDisk() {
        if (mounted_) {
            ::umount2(path_.c_str(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& WhyNot() const { return why_; }
    const std::string& Path() const { return path_; }

    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(path_ + "/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Fills every free block; true when the disk then takes no byte more.
    bool Fill() const {
        std::FILE* filler = std::fopen((path_ + "/filler").c_str(), "wb");
        if (filler == nullptr) {
            return false;
        }
        std::setvbuf(filler, nullptr, _IONBF, 0);
        char block[512] = {};
        while (std::fwrite(block, 1, sizeof block, filler) == sizeof block) {
        }
        while (std::fwrite(block, 1, 1, filler) == 1) {
        }
        std::fclose(filler);
        std::FILE* probe = std::fopen((path_ + "/probe").c_str(), "wb");
        bool full =
            probe != nullptr && std::fwrite(block, 1, 1, probe) == 1 && std::fflush(probe) != 0;
        if (probe != nullptr) {
            std::fclose(probe);
        }
        std::remove((path_ + "/probe").c_str());
        return full;
    }

    bool MakeReadOnly() const {
        return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

  private:
    std::string path_;
    std::string why_;
    bool mounted_ = false;
};

// From the name prompt on: a name, the final ranking (the table in memory with the new line,
// and under it why it could not be stored), a key, the closing screen and an orderly end.
void FinishOnAFaultyDisk(PtyTerminal& terminal, const std::string& folder,
                         const std::string& oldRanking, const std::string& why,
                         const std::string& when) {
    ASSERT_TRUE(terminal.WaitForText(NamePrompt, 40s)) << when << "\n" << terminal.Dump();
    terminal.Send("Ada Lovelace\r");
    ASSERT_TRUE(terminal.WaitForText(ContinuePrompt)) << when << "\n" << terminal.Dump();
    // The notice is drawn with the prompt; the terminal may show the one a moment before the other.
    ASSERT_TRUE(terminal.WaitForText(why)) << when << "\n" << terminal.Dump();
    std::vector<std::string> shown = OldLines();
    shown.insert(shown.begin(), "100% .....................ADA LOVELACE");
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(terminal.Row(13 + i), "     " + shown[static_cast<std::size_t>(i)])
            << when << ": place " << i + 1;
    }
    EXPECT_EQ(terminal.Row(25), "     The top ten could not be saved: " + why) << when << "\n"
                                                                               << terminal.Dump();
    terminal.Send("x");
    std::optional<PtyExit> exit = terminal.WaitForExit(5s);
    ASSERT_TRUE(exit.has_value()) << when;
    EXPECT_TRUE(exit->Exited) << when;
    EXPECT_EQ(exit->Status, 0) << when;
    EXPECT_TRUE(terminal.ScreenContains(ClosingTitle)) << when << "\n" << terminal.Dump();
    ExpectTerminalGivenBack(terminal, when);
    std::ifstream in(folder + "/VORLAX.TOP", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, oldRanking) << when << ": the old ranking did not survive";
    EXPECT_EQ(SaveLeftovers(folder), std::vector<std::string>{}) << when;
}

// The end of a twenty-answer game through the helper, from its start screen on.
void EndOfGameOnAFaultyDisk(const std::string& folder, const std::vector<std::string>& options,
                            const std::string& oldRanking, const std::string& why,
                            const std::string& when) {
    std::vector<std::string> argv = {HelperBinary, "end-of-game", "20", "0"};
    argv.insert(argv.end(), options.begin(), options.end());
    PtyTerminal terminal(argv, InFolder(folder));
    ASSERT_TRUE(terminal.WaitForText(StartPrompt)) << when << "\n" << terminal.Dump();
    terminal.Send(" ");
    FinishOnAFaultyDisk(terminal, folder, oldRanking, why, when);
}

TEST(ReliabilityDiskFaultsTest, FullOrReadOnlyFileSystemMounted) {
    const std::string oldRanking = RankingBytes(OldLines());
    for (bool full : {true, false}) {
        TempFolder folder;
        SmallDisk disk(folder);
        if (!disk.Mounted()) {
            GTEST_SKIP() << disk.WhyNot()
                         << "; FullOrReadOnlyFileSystemThroughTheFileLayer covers the same "
                            "faults through the file layer's system calls";
        }
        disk.Write("VORLAX.TOP", oldRanking);
        disk.Write("VORLAX.DAT", QuestionFileBytes(1));
        ASSERT_TRUE(full ? disk.Fill() : disk.MakeReadOnly());
        EndOfGameOnAFaultyDisk(disk.Path(), {}, oldRanking,
                               full ? "the disk is full." : "the file is read-only.",
                               full ? "a full file system" : "a read-only file system");
    }
}

TEST(ReliabilityDiskFaultsTest, FullFileSystemUnderTheWholeGame) {
    const std::string oldRanking = RankingBytes(OldLines());
    TempFolder folder;
    SmallDisk disk(folder);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.WhyNot();
    }
    disk.Write("VORLAX.TOP", oldRanking);
    disk.Write("VORLAX.DAT", QuestionFileBytes(1));
    ASSERT_TRUE(disk.Fill());
    PtyTerminal terminal({GameBinary}, InFolder(disk.Path()));
    ASSERT_TRUE(terminal.WaitForText(StartPrompt)) << terminal.Dump();
    terminal.Send(" ");
    // The keyboard holds 15 keys: each answer is typed once its question is up, with a key for
    // the verdict to swallow.
    for (int i = 1; i <= 20; ++i) {
        terminal.Send("2x");
        ASSERT_TRUE(terminal.WaitForText("RIGHT: " + std::to_string(i), 10s)) << terminal.Dump();
    }
    terminal.Send("q");
    FinishOnAFaultyDisk(terminal, disk.Path(), oldRanking, "the disk is full.",
                        "the whole game on a full disk");
}

TEST(ReliabilityDiskFaultsTest, FullOrReadOnlyFileSystemThroughTheFileLayer) {
    const std::string oldRanking = RankingBytes(OldLines());
    for (const char* fault : {"full-disk", "read-only-disk"}) {
        TempFolder folder;
        folder.Write("VORLAX.TOP", oldRanking);
        EndOfGameOnAFaultyDisk(
            folder.Path(), {fault}, oldRanking,
            fault == std::string("full-disk") ? "the disk is full." : "the file is read-only.",
            fault);
    }
}

// The in-place rewrite (the player may write the ranking but make no file in its folder) on a
// full tmpfs: an empty ranking has no block to take the new lines, and stays as it was, told; a
// ranking that has its block is rewritten whole in it.
TEST(ReliabilityDiskFaultsTest, FullFileSystemUnderTheInPlaceRewrite) {
    CopiesForUser helper(PlayerB.Uid, PlayerB.Gid, {HelperBinary});
    if (!helper.WhyNot().empty()) {
        GTEST_SKIP() << helper.WhyNot();
    }
    for (bool empty : {true, false}) {
        std::string when = empty ? "an empty ranking" : "a ranking of ten lines";
        TempFolder folder;
        ::chmod(folder.Path().c_str(), 0755);
        SmallDisk disk(folder);
        if (!disk.Mounted()) {
            GTEST_SKIP() << disk.WhyNot();
        }
        ::chmod(disk.Path().c_str(), 0755);  // root's: player B can make no file in it
        const std::string old = empty ? "" : RankingBytes(OldLines());
        disk.Write("VORLAX.TOP", old);
        ASSERT_EQ(::chown((disk.Path() + "/VORLAX.TOP").c_str(), PlayerB.Uid, PlayerB.Gid), 0);
        ASSERT_TRUE(disk.Fill());
        PtyTerminal terminal(RunAs(PlayerB, {helper.Of(HelperBinary), "end-of-game", "20", "0"}),
                             InFolder(disk.Path()));
        ASSERT_TRUE(terminal.WaitForText(StartPrompt)) << when << "\n" << terminal.Dump();
        terminal.Send(" ");
        ASSERT_TRUE(terminal.WaitForText(NamePrompt)) << when << "\n" << terminal.Dump();
        terminal.Send("Ada Lovelace\r");
        ASSERT_TRUE(terminal.WaitForText(ContinuePrompt)) << when << "\n" << terminal.Dump();
        std::vector<std::string> lines =
            empty ? RankingLines({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "YOUR NAME COULD BE HERE")
                  : OldLines();
        lines.pop_back();
        lines.insert(lines.begin(), "100% .....................ADA LOVELACE");
        if (empty) {
            ASSERT_TRUE(terminal.WaitForText("could not be saved")) << terminal.Dump();
            EXPECT_EQ(terminal.Row(25), "     The top ten could not be saved: the disk is full.");
            EXPECT_EQ(disk.Read("VORLAX.TOP"), old) << when;
        } else {
            terminal.Pump(200ms);
            EXPECT_EQ(terminal.Row(25), "") << when << "\n" << terminal.Dump();
            EXPECT_EQ(disk.Read("VORLAX.TOP"), RankingBytes(lines)) << when;
        }
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(terminal.Row(13 + i), "     " + lines[static_cast<std::size_t>(i)])
                << when << ": place " << i + 1;
        }
        terminal.Send("x");
        std::optional<PtyExit> exit = terminal.WaitForExit(5s);
        ASSERT_TRUE(exit.has_value() && exit->Exited && exit->Status == 0) << when;
    }
}

TEST(ReliabilityDiskFaultsTest, QuestionFileRemovedWhileTheGameRuns) {
    RunningGame game;
    PtyTerminal& terminal = *game.Terminal;
    ASSERT_EQ(std::remove((game.Folder.Path() + "/VORLAX.DAT").c_str()), 0);
    terminal.Send(" ");
    // The open file stays readable: one question after another keeps coming.
    for (int answered = 0; answered < 3; ++answered) {
        ASSERT_TRUE(terminal.WaitFor([&] {
            return terminal.ScreenContains("RIGHT: " + std::to_string(answered)) &&
                   terminal.ScreenContains(AnswerPrompt);
        })) << "question "
            << answered + 1 << "\n"
            << terminal.Dump();
        EXPECT_TRUE(terminal.ScreenContains("What is two plus two?"));
        terminal.Send("2");
    }
    ASSERT_TRUE(terminal.WaitForText("RIGHT: 3")) << terminal.Dump();
    QuitAndExpectOrderlyEnd(terminal, "after the question file was removed");
}

TEST(ReliabilityDiskFaultsTest, QuestionFileCutShortWhileTheGameRuns) {
    for (bool duringQuestion : {false, true}) {
        std::string when =
            duringQuestion ? "cut short during a question" : "cut short at the start screen";
        RunningGame game;
        PtyTerminal& terminal = *game.Terminal;
        std::string path = game.Folder.Path() + "/VORLAX.DAT";
        if (duringQuestion) {
            terminal.Send(" ");
            ASSERT_TRUE(terminal.WaitForText(AnswerPrompt)) << when << "\n" << terminal.Dump();
            ASSERT_EQ(::truncate(path.c_str(), 100), 0);
            terminal.Send("2");  // the next question's read finds fewer bytes than a record
        } else {
            ASSERT_EQ(::truncate(path.c_str(), 100), 0);
            terminal.Send(" ");
        }
        std::optional<PtyExit> exit = terminal.WaitForExit(5s);
        ASSERT_TRUE(exit.has_value()) << when << "\n" << terminal.Dump();
        EXPECT_TRUE(exit->Exited) << when;
        EXPECT_EQ(exit->Status, 100) << when;
        ExpectTerminalGivenBack(terminal, when);
        const std::string& output = terminal.Output();
        std::size_t report = output.find("Runtime error 100 at ");
        ASSERT_NE(report, std::string::npos) << when << "\n" << terminal.Dump();
        EXPECT_TRUE(terminal.ScreenContains("Runtime error 100 at ")) << when;
        // The report comes after the terminal left the full-screen mode, on a line of its own.
        EXPECT_GT(report, output.rfind("\x1b[?1049l")) << when;
        EXPECT_EQ(output.find('\n', report), output.size() - 1)
            << when << ": " << output.substr(report);
    }
}

}  // namespace

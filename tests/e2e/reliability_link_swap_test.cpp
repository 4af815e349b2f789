// A member of a shared folder's group tries to turn the folder against another player: two names
// swapped over and over with renameat2(RENAME_EXCHANGE), one of them a link to the player's
// private file outside the folder, while that player saves again and again. No save may write
// the private file, and no ranking in the folder may ever hold its content. Real processes and
// real users: root and another player as the victim, a third user as the attacker.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/reliability_support.h"
#include "support/reachable_copy.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Long enough for thousands of saves against millions of swaps.
constexpr int RaceSeconds = 20;
constexpr const char* VictimName = "VICTIM";
constexpr const char* PrivateMark = "PRIVATE";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> OldLines() {
    return RankingLines({90, 80, 70, 60, 50, 40, 30, 20, 10, 5}, "OLD TIMER");
}

// Lines that a ranking would show if they were read into it.
std::string PrivateBytes() {
    std::string text;
    for (int i = 1; i <= 12; ++i) {
        text += " 99% " + std::string(PrivateMark) + " line " + std::to_string(i) + "\r\n";
    }
    return text;
}

bool Become(const OtherPlayer& who) {
    return ::setgroups(who.Groups.size(), who.Groups.data()) == 0 && ::setgid(who.Gid) == 0 &&
           ::setuid(who.Uid) == 0;
}

// Why this machine cannot stage the race (no second user, no RENAME_EXCHANGE), or empty.
std::string WhyNoRace(const std::string& folder) {
    if (std::string why = WhyNoOtherPlayer(); !why.empty()) {
        return why;
    }
    pid_t child = ::fork();
    if (child == 0) {
        ::_exit(Become(PlayerA) ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return "cannot switch to another user here (setuid refused)";
    }
    std::string a = folder + "/probe-a";
    std::string b = folder + "/probe-b";
    std::ofstream(a) << "a";
    std::ofstream(b) << "b";
    bool exchanged = ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
    int err = errno;
    fs::remove(a);
    fs::remove(b);
    if (!exchanged) {
        return std::string("the file system of /tmp takes no renameat2(RENAME_EXCHANGE): ") +
               std::strerror(err);
    }
    return "";
}

// One victim in a folder of its own with an attacker of its own.
struct Race {
    const char* What;
    bool VictimIsRoot;
    bool PlainRanking;  // VORLAX.TOP is the plain ranking file itself, not a link to real.top
};

struct Staged {
    TempFolder Shared;
    TempFolder Private;
    std::string PrivateFile;
    struct stat PrivateBefore {};
    pid_t Victim = -1;
    int VictimOutput = -1;
};

// The folder as the README sets it up (root's, the players' group, mode 2775), and the victim's
// private folder (mode 0700) with a file only the victim may read and write (mode 0600).
void Stage(Staged& staged, const Race& race, const OtherPlayer& victim) {
    ASSERT_EQ(::chown(staged.Shared.Path().c_str(), 0, SharedGroup), 0);
    ASSERT_EQ(::chmod(staged.Shared.Path().c_str(), 02775), 0);
    staged.Shared.Write(race.PlainRanking ? "VORLAX.TOP" : "real.top", RankingBytes(OldLines()));
    std::string ranking = staged.Shared.Path() + (race.PlainRanking ? "/VORLAX.TOP" : "/real.top");
    ASSERT_EQ(::chown(ranking.c_str(), PlayerA.Uid, SharedGroup), 0);
    ASSERT_EQ(::chmod(ranking.c_str(), 0664), 0);

    staged.PrivateFile = staged.Private.Path() + "/private.txt";
    staged.Private.Write("private.txt", PrivateBytes());
    ASSERT_EQ(::chown(staged.Private.Path().c_str(), victim.Uid, victim.Gid), 0);
    ASSERT_EQ(::chmod(staged.Private.Path().c_str(), 0700), 0);
    ASSERT_EQ(::chown(staged.PrivateFile.c_str(), victim.Uid, victim.Gid), 0);
    ASSERT_EQ(::chmod(staged.PrivateFile.c_str(), 0600), 0);
    ASSERT_EQ(::stat(staged.PrivateFile.c_str(), &staged.PrivateBefore), 0);
}

// The race's processes yield to everything else on the machine: other tests that run meanwhile
// keep their timing, and the race needs no more than the cores left over.
constexpr int RaceNiceness = 19;

// The attacker: player A, a member of the folders' group. Makes the links in every folder, then
// swaps VORLAX.TOP and swap in each in turn as fast as it can until killed (or, should the test
// die first, a while after the race).
pid_t StartAttacker(const std::vector<std::unique_ptr<Staged>>& staged, const Race* races) {
    std::vector<std::string> shared, targets;
    for (const auto& one : staged) {
        shared.push_back(one->Shared.Path());
        targets.push_back(one->PrivateFile);
    }
    pid_t child = ::fork();
    if (child != 0) {
        return child;
    }
    if (!Become(PlayerA)) {
        ::_exit(125);
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // after the switch of user, which clears it
    ::nice(RaceNiceness);
    std::vector<int> folders;
    for (std::size_t i = 0; i < shared.size(); ++i) {
        int folder = ::open(shared[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0 ||
            (!races[i].PlainRanking && ::symlinkat("real.top", folder, "VORLAX.TOP") != 0) ||
            ::symlinkat(targets[i].c_str(), folder, "swap") != 0) {
            ::_exit(126);
        }
        folders.push_back(folder);
    }
    const std::time_t stop = std::time(nullptr) + RaceSeconds + 60;
    for (unsigned long swaps = 0;; ++swaps) {
        for (int folder : folders) {
            ::renameat2(folder, "VORLAX.TOP", folder, "swap", RENAME_EXCHANGE);
        }
        if (swaps % 4096 == 0 && std::time(nullptr) > stop) {
            ::_exit(0);
        }
    }
}

// The victim: the game's own save, again and again for RaceSeconds, in the shared folder.
pid_t StartVictim(Staged& staged, const Race& race, const OtherPlayer& victim,
                  const std::string& helper) {
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        return -1;
    }
    const std::string shared = staged.Shared.Path();
    const std::string seconds = std::to_string(RaceSeconds);
    pid_t child = ::fork();
    if (child != 0) {
        ::close(output[1]);
        staged.VictimOutput = output[0];
        return child;
    }
    if (!race.VictimIsRoot && !Become(victim)) {
        ::_exit(125);
    }
    ::nice(RaceNiceness);
    if (::chdir(shared.c_str()) != 0 || ::dup2(output[1], STDOUT_FILENO) < 0) {
        ::_exit(126);
    }
    ::execl(helper.c_str(), helper.c_str(), "save-loop", VictimName, seconds.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
}

std::string Drain(int fd) {
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// A ranking line of the folder: one of the old ones, or one of the victim's.
bool IsRankingLine(const std::string& line) {
    for (const std::string& old : OldLines()) {
        if (line == old) {
            return true;
        }
    }
    for (int percent = 1; percent <= 100; ++percent) {
        if (line == RankingLine(percent, VictimName)) {
            return true;
        }
    }
    return line == "  0% ..........YOUR NAME COULD BE HERE";
}

// What is wrong with a plain file of the shared folder after the race, or empty.
std::string WrongInRanking(const std::string& bytes) {
    if (bytes.find(PrivateMark) != std::string::npos) {
        return "holds the private file's content";
    }
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            return "ends inside a line";
        }
        std::string line = bytes.substr(at, end - at);
        if (!IsRankingLine(line)) {
            return "holds a line that no game wrote: " + line;
        }
        at = end + 2;
    }
    return "";
}

void ExpectNothingOutsideTheFolder(Staged& staged, const Race& race) {
    SCOPED_TRACE(race.What);
    struct stat after {};
    ASSERT_EQ(::stat(staged.PrivateFile.c_str(), &after), 0) << "the private file is gone";
    EXPECT_EQ(ReadFile(staged.PrivateFile), PrivateBytes()) << "the private file was written";
    EXPECT_EQ(after.st_ino, staged.PrivateBefore.st_ino) << "the private file was replaced";
    EXPECT_EQ(after.st_mtim.tv_sec, staged.PrivateBefore.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, staged.PrivateBefore.st_mtim.tv_nsec);
    std::vector<std::string> privateNames;
    for (const auto& entry : fs::directory_iterator(staged.Private.Path())) {
        privateNames.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(privateNames, std::vector<std::string>{"private.txt"})
        << "a save made a file beside the private one";

    int plainFiles = 0;
    for (const auto& entry : fs::directory_iterator(staged.Shared.Path())) {
        if (entry.is_symlink() || !entry.is_regular_file()) {
            continue;
        }
        ++plainFiles;
        std::string name = entry.path().filename().string();
        EXPECT_EQ(WrongInRanking(ReadFile(entry.path())), "") << name;
    }
    // A save that renamed its file over the link while the ranking was swapped out leaves two
    // rankings: both whole, and neither anything but a ranking.
    EXPECT_GE(plainFiles, 1);
    EXPECT_EQ(SaveLeftovers(staged.Shared.Path()), std::vector<std::string>{});
}

TEST(ReliabilityLinkSwapTest, ASwappingGroupMemberNeverMakesASaveWriteOutsideTheFolder) {
    TempFolder probe;
    ASSERT_EQ(::chmod(probe.Path().c_str(), 0755), 0);
    if (std::string why = WhyNoRace(probe.Path()); !why.empty()) {
        GTEST_SKIP() << why;
    }
    ReachableCopy helper(HelperBinary);
    ASSERT_FALSE(helper.Path().empty()) << helper.Why();

    const Race races[] = {
        {"root saves, VORLAX.TOP -> real.top swapped with swap -> private", true, false},
        {"player B saves, VORLAX.TOP -> real.top swapped with swap -> private", false, false},
        {"root saves, the plain VORLAX.TOP swapped with swap -> private", true, true},
        {"player B saves, the plain VORLAX.TOP swapped with swap -> private", false, true},
    };
    std::vector<std::unique_ptr<Staged>> staged;
    for (const Race& race : races) {
        staged.push_back(std::make_unique<Staged>());
        const OtherPlayer victim = race.VictimIsRoot ? OtherPlayer{0, 0, {}} : PlayerB;
        Stage(*staged.back(), race, victim);
        ASSERT_FALSE(HasFatalFailure());
    }
    // All four at once: the race takes RaceSeconds in all, not four times as long.
    pid_t attacker = StartAttacker(staged, races);
    ASSERT_GT(attacker, 0);
    std::this_thread::sleep_for(100ms);  // the links are in place
    for (std::size_t i = 0; i < staged.size(); ++i) {
        const OtherPlayer victim = races[i].VictimIsRoot ? OtherPlayer{0, 0, {}} : PlayerB;
        staged[i]->Victim = StartVictim(*staged[i], races[i], victim, helper.Path());
        ASSERT_GT(staged[i]->Victim, 0);
    }

    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(RaceSeconds + 60);
    for (std::size_t i = 0; i < staged.size(); ++i) {
        SCOPED_TRACE(races[i].What);
        int status = 0;
        pid_t done = 0;
        while ((done = ::waitpid(staged[i]->Victim, &status, WNOHANG)) == 0 &&
               Clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
        }
        if (done == 0) {
            ::kill(staged[i]->Victim, SIGKILL);
            ::waitpid(staged[i]->Victim, &status, 0);
            ADD_FAILURE() << "the victim's saves did not end";
        }
        std::string said = Drain(staged[i]->VictimOutput);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the victim ended with status " << status << ": " << said;
        unsigned long saves = 0, stored = 0;
        EXPECT_EQ(std::sscanf(said.c_str(), "saves %lu stored %lu", &saves, &stored), 2) << said;
        EXPECT_GE(saves, 100u) << "the victim hardly saved: " << said;
        std::printf("%s: %s", races[i].What, said.c_str());
    }
    ::kill(attacker, SIGKILL);
    int status = 0;
    ::waitpid(attacker, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the attacker ended with " << status;
    for (std::size_t i = 0; i < staged.size(); ++i) {
        ExpectNothingOutsideTheFolder(*staged[i], races[i]);
    }
}

}  // namespace

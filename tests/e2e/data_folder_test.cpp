// The data folder as the installed game uses it, in a terminal: the player's own folder or none,
// and a very large file there that the start does not read.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/pty_terminal.h"
#include "support/question_bytes.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* StartScreen = "Press any key to start game or <Q>uit";

// The environment of a player whose data folder is xdg/vorlax under folder.
std::vector<std::string> PlayerEnvironment(const std::string& folder) {
    return {"HOME=" + folder + "/home", "XDG_DATA_HOME=" + folder + "/xdg"};
}

TEST(DataFolderTest, AFolderThatIsNotThePlayersOwnIsRefusedBeforeTheTerminalIsTouched) {
    struct Case {
        const char* Name;
        fs::perms Mode;
        bool GivenToNobody;
        std::string Said;
    };
    const Case cases[] = {
        {"others may write it", fs::perms::all, false, "may be written by others (mode 0777)"},
        {"its group may write it", fs::perms::owner_all | fs::perms::group_all, false,
         "chmod go-w "},
        {"it belongs to another user", fs::perms::owner_all, true, "belongs to user nobody"},
    };
    const passwd* nobody = ::getpwnam("nobody");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.GivenToNobody && (::geteuid() != 0 || nobody == nullptr)) {
            std::printf("[  SKIPPED ] \"%s\": giving a folder to user nobody needs root\n", c.Name);
            continue;
        }
        TempFolder folder;
        fs::path data = folder.Path() + "/xdg/vorlax";
        fs::create_directories(data);
        fs::create_directories(folder.Path() + "/home");
        fs::permissions(data, c.Mode);
        if (c.GivenToNobody) {
            ASSERT_EQ(::chown(data.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        }
        PtyOptions options = InFolder(folder.Path() + "/home");
        options.Environment = PlayerEnvironment(folder.Path());
        PtyTerminal terminal({VORLAX_BINARY}, options);
        std::optional<PtyExit> exit = terminal.WaitForExit(5s);
        ASSERT_TRUE(exit.has_value()) << terminal.Dump();
        EXPECT_TRUE(exit->Exited);
        EXPECT_EQ(exit->Status, 1);
        const std::string said = "vorlax: the data folder " + data.string();
        EXPECT_EQ(terminal.Output().rfind(said, 0), 0u) << terminal.Output();
        EXPECT_NE(terminal.Output().find(c.Said), std::string::npos) << terminal.Output();
        EXPECT_NE(terminal.Output().find("--dir DIR"), std::string::npos) << terminal.Output();
        EXPECT_EQ(terminal.Output().find('\x1b'), std::string::npos)
            << "no escape sequence: the terminal is not set up";
        EXPECT_NE(terminal.Modes().c_lflag & ICANON, 0u);
        EXPECT_TRUE(fs::is_empty(data)) << "nothing is put into it";
    }
}

#ifdef VORLAX_WITH_BUILT_BANK

// Seconds from the start of the game to its start screen, in the data folder under folder.
double SecondsToStartScreen(const std::string& folder) {
    PtyOptions options = InFolder(folder + "/home");
    options.Environment = PlayerEnvironment(folder);
    auto start = std::chrono::steady_clock::now();
    PtyTerminal terminal({VORLAX_WITH_BUILT_BANK}, options);
    bool shown = terminal.WaitForText(StartScreen, 60s);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(shown) << terminal.Dump();
    terminal.Send("q");
    std::optional<PtyExit> exit = terminal.WaitForExit(10s);
    EXPECT_TRUE(exit.has_value() && exit->Exited && exit->Status == 0) << terminal.Dump();
    return took.count();
}

TEST(DataFolderTest, AFourGigabyteFileThereDelaysNoStart) {
    constexpr std::int64_t FourGigabytes = std::int64_t{4} << 30;
    const std::string bankSize = std::to_string(fs::file_size(VORLAX_BUILT_BANK));
    const std::string someSum(64, 'a');
    struct Case {
        const char* Name;
        const char* Stamp;  // nullptr: none
    };
    const std::string olderVersion = someSum + "\n";
    const std::string ofTheBank = someSum + "\n" + bankSize + "\n";
    const std::string ofItsSize = someSum + "\n" + std::to_string(FourGigabytes) + "\n";
    const Case cases[] = {
        {"without a stamp", nullptr},
        {"beside an older version's stamp, the checksum alone", olderVersion.c_str()},
        {"beside a stamp of a bank's size", ofTheBank.c_str()},
        {"beside a stamp that gives its own size", ofItsSize.c_str()},
    };

    // The usual start: the player's own small question file there.
    TempFolder usual;
    fs::create_directories(usual.Path() + "/xdg/vorlax");
    fs::permissions(usual.Path() + "/xdg/vorlax", fs::perms::owner_all);
    fs::create_directories(usual.Path() + "/home");
    usual.Write("xdg/vorlax/VORLAX.DAT", QuestionFileBytes(3));
    double usualSeconds = SecondsToStartScreen(usual.Path());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder folder;
        fs::path data = folder.Path() + "/xdg/vorlax";
        fs::create_directories(data);
        fs::permissions(data, fs::perms::owner_all);
        fs::create_directories(folder.Path() + "/home");
        int fd = ::open((data / "VORLAX.DAT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        if (::ftruncate(fd, FourGigabytes) != 0) {
            ::close(fd);
            GTEST_SKIP() << "this file system holds no sparse 4 GB file: " << std::strerror(errno);
        }
        ::close(fd);
        if (c.Stamp != nullptr) {
            folder.Write("xdg/vorlax/.VORLAX.DAT.bundled", c.Stamp);
        }
        double seconds = SecondsToStartScreen(folder.Path());
        std::printf("start screen after %.3f s (the usual start: %.3f s)\n", seconds, usualSeconds);
        EXPECT_LT(seconds, usualSeconds + 1.0) << "the start read the whole file";
        EXPECT_EQ(fs::file_size(data / "VORLAX.DAT"), static_cast<std::uintmax_t>(FourGigabytes))
            << "the player's own file is kept";
        EXPECT_EQ(folder.Read("xdg/vorlax/.VORLAX.DAT.bundled"), c.Stamp != nullptr ? c.Stamp : "");
    }
}

#endif

}  // namespace

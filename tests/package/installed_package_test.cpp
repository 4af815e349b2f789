// The whole way, as a new user goes: the built package unpacked into an empty root that holds
// nothing but it and the shared libraries it declares, then `vorlax` from an empty home folder in
// an 80x25 terminal. The banner and the start screen show, and the questions are the installed
// bank's; a category chosen plays in a folder of its own; the speaker module is found and plays,
// and without it the game is silent. Beside the bank, the package's category files are what their
// index says.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "questions/category_index.h"
#include "questions/question_record.h"
#include "support/pty_terminal.h"
#include "support/running_game.h"
#include "support/square_wave_analysis.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Output(const std::string& command) {
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return text;
    }
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        text.append(buffer, n);
    }
    ::pclose(pipe);
    return text;
}

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Copies a host file into the root at the same path.
void CopyIn(const fs::path& root, const fs::path& file) {
    fs::path target = root / file.relative_path();
    fs::create_directories(target.parent_path());
    fs::copy_file(fs::canonical(file), target, fs::copy_options::overwrite_existing);
}

// How to run a program chrooted: as root, or in a user namespace where this user maps to root.
std::vector<std::string> ChrootCommand(const fs::path& root, std::string& whyNot) {
    const char* chroot = "/usr/sbin/chroot";
    if (!fs::exists(chroot)) {
        whyNot = "chroot is not installed";
        return {};
    }
    if (::geteuid() == 0) {
        return {chroot, root.string()};
    }
    if (std::system(
            ("unshare --map-root-user " + std::string(chroot) + " / true 2>/dev/null").c_str()) ==
        0) {
        return {"/usr/bin/unshare", "--map-root-user", chroot, root.string()};
    }
    whyNot = "neither root nor a user namespace is available to run the package in its own root";
    return {};
}

// The built package unpacked into an empty root of its own; skipped without a package.
class UnpackedPackageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path deb = VORLAX_PACKAGE_DEB;
        if (!fs::exists(deb)) {
            GTEST_SKIP() << "no package built at " << deb << " (scripts/package builds it)";
        }
        fs::create_directories(root);
        ASSERT_EQ(
            std::system(("dpkg-deb -x '" + deb.string() + "' '" + root.string() + "'").c_str()), 0);
    }

    TempFolder work;
    const fs::path root = fs::path(work.Path()) / "root";
};

// The unpacked package in a root a player's system would be, where the game can be run (see
// PlayerRoot); skipped where no program can be run in a root of its own.
class InstalledPackageTest : public UnpackedPackageTest {
  protected:
    void SetUp() override {
        UnpackedPackageTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        std::string whyNot;
        inRoot = PlayerRoot(whyNot);
        if (inRoot.empty()) {
            GTEST_SKIP() << whyNot;
        }
    }

    // The speaker drivers' module in the root, where the package puts it; empty when it has none.
    fs::path SpeakerModule() const {
        if (!fs::exists(root / "usr/lib")) {
            return {};
        }
        for (const fs::directory_entry& entry :
             fs::recursive_directory_iterator(root / "usr/lib")) {
            if (entry.path().filename() == "speaker-drivers.so") {
                return entry.path();
            }
        }
        return {};
    }

    // The libraries the game and its speaker module link, and the terminal's description: what a
    // system with the package's dependencies installed has; and the player's empty home. The
    // command that runs a program there, empty (with whyNot) where none can.
    std::vector<std::string> PlayerRoot(std::string& whyNot) {
        std::vector<std::string> argv = ChrootCommand(root, whyNot);
        if (argv.empty()) {
            return argv;
        }
        const fs::path module = SpeakerModule();
        EXPECT_FALSE(module.empty()) << "the package holds no speaker-drivers.so";
        std::string libraries = Output("ldd '" + (root / "usr/games/vorlax").string() + "'");
        if (!module.empty()) {
            libraries += Output("ldd '" + module.string() + "'");
        }
        std::istringstream lines(libraries);
        int copied = 0;
        for (std::string line; std::getline(lines, line);) {
            std::size_t slash = line.find('/');
            if (slash == std::string::npos) {
                continue;
            }
            std::string path = line.substr(slash, line.find(' ', slash) - slash);
            CopyIn(root, path);
            ++copied;
        }
        EXPECT_GT(copied, 3) << libraries;
        for (const char* terminfo :
             {"/lib/terminfo/x/xterm-256color", "/usr/share/terminfo/x/xterm-256color"}) {
            if (fs::exists(terminfo)) {
                CopyIn(root, terminfo);
            }
        }
        if (fs::exists("/usr/lib/locale/C.utf8")) {  // libc-bin's, on every Debian system
            fs::create_directories(root / "usr/lib/locale");
            fs::copy("/usr/lib/locale/C.utf8", root / "usr/lib/locale/C.utf8",
                     fs::copy_options::recursive);
        }
        // Every system has /dev/null, and the game sends the sound libraries' messages there while
        // it draws. A device node where this user may make one, else a plain file serves as well.
        fs::create_directories(root / "dev");
        std::string devNull = (root / "dev/null").string();
        if (::mknod(devNull.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
            std::ofstream{devNull};
        }
        fs::create_directories(root / "home/player");
        EXPECT_FALSE(fs::exists(root / "usr/local"))
            << "the package installs nothing in /usr/local";
        return argv;
    }

    // The game in the root, with arguments, from the player's empty home in an 80x25 terminal
    // whose environment adds more.
    PtyTerminal GameInRoot(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& more = {}) {
        std::vector<std::string> argv = inRoot;
        argv.push_back("/usr/games/vorlax");
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        PtyOptions options;
        options.Environment = {"HOME=/home/player", "PATH=/usr/games:/usr/bin"};
        options.Environment.insert(options.Environment.end(), more.begin(), more.end());
        options.WorkingDirectory = work.Path();
        return PtyTerminal(argv, options);
    }

    // Q at the question on screen and a key past the top ten, then an orderly end.
    static void QuitAndExpectOrderlyEnd(PtyTerminal& terminal) {
        terminal.Send("q");
        EXPECT_TRUE(terminal.WaitForText(ContinuePrompt, 10s)) << terminal.Dump();
        terminal.Send(" ");
        std::optional<PtyExit> exit = terminal.WaitForExit(10s);
        EXPECT_TRUE(exit.has_value() && exit->Exited && exit->Status == 0) << terminal.Dump();
    }

    // Runs the game with arguments: the start screen, a question, Q to leave it, and a key past
    // the top ten, then an orderly end. The start screen's rows.
    std::vector<std::string> PlayOneQuestion(const std::vector<std::string>& arguments = {}) {
        PtyTerminal terminal = GameInRoot(arguments);
        std::vector<std::string> start;
        if (!terminal.WaitForText(StartPrompt, 10s)) {
            ADD_FAILURE() << terminal.Dump();
            return start;
        }
        for (int row = 1; row <= 25; ++row) {
            start.push_back(terminal.Row(row));
        }
        terminal.Send(" ");
        EXPECT_TRUE(terminal.WaitForText("Enter Answer:", 10s)) << terminal.Dump();
        EXPECT_EQ(terminal.Row(14), "     QUESTION:");
        QuitAndExpectOrderlyEnd(terminal);
        return start;
    }

    // Runs the game with SDL's driver named and SDL's disk driver as its sound card, which writes
    // what the speaker plays to the player's speaker.raw: the start screen, a question until two
    // ticks of its countdown have sounded, Q, and a key past the top ten. All the terminal got.
    std::string PlayTwoTicks() {
        PtyTerminal terminal = GameInRoot({}, {"VORLAX_SOUND_DRIVER=sdl", "SDL_AUDIODRIVER=disk",
                                               "SDL_DISKAUDIOFILE=/home/player/speaker.raw"});
        EXPECT_TRUE(terminal.WaitForText(StartPrompt, 10s)) << terminal.Dump();
        terminal.Send(" ");
        EXPECT_TRUE(terminal.WaitForText("Seconds remaining 8", 10s)) << terminal.Dump();
        terminal.Pump(200ms);  // the tick's 50 ms and the speaker's latency
        QuitAndExpectOrderlyEnd(terminal);
        return terminal.Output();
    }

    // The samples the disk driver wrote that are not silence.
    std::size_t SoundedSamples() const {
        std::vector<std::int16_t> samples =
            ReadS16Samples((root / "home/player/speaker.raw").string());
        return static_cast<std::size_t>(
            std::count_if(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; }));
    }

    std::vector<std::string> inRoot;  // what runs a program in the root (PlayerRoot)
};

TEST_F(InstalledPackageTest, VorlaxFromAnEmptyHomePlaysTheInstalledBank) {
    std::vector<std::string> start = PlayOneQuestion();
    ASSERT_EQ(start.size(), 25u);
    EXPECT_EQ(start[1], "     ║           >>>>>>> VORLAX <<<<<<<            ║");
    EXPECT_EQ(start[11], "     >>>>>>>>>> TOP TEN SCORES! <<<<<<<<<<<");
    EXPECT_EQ(start[12], "       0% ..........YOUR NAME COULD BE HERE");

    fs::path data = root / "home/player/.local/share/vorlax";
    EXPECT_EQ(Bytes(data / "VORLAX.DAT"), Bytes(root / "usr/share/games/vorlax/VORLAX.DAT"))
        << "the data folder plays a copy of the installed bank";
    EXPECT_TRUE(fs::exists(data / ".VORLAX.DAT.bundled"));
    EXPECT_TRUE(fs::exists(data / "VORLAX.TOP")) << "the ranking lives in the data folder";
}

TEST_F(InstalledPackageTest, ACategoryFromAnEmptyHomePlaysInAFolderOfItsOwn) {
    std::vector<std::string> start = PlayOneQuestion({"--category", "Geo"});
    ASSERT_EQ(start.size(), 25u);
    EXPECT_EQ(start[12], "       0% ..........YOUR NAME COULD BE HERE");

    fs::path data = root / "home/player/.local/share/vorlax";
    EXPECT_EQ(Bytes(data / "geography/VORLAX.DAT"),
              Bytes(root / "usr/share/games/vorlax/categories/geography.dat"))
        << "the category's folder plays a copy of the installed category";
    EXPECT_TRUE(fs::exists(data / "geography/.VORLAX.DAT.bundled"));
    EXPECT_TRUE(fs::exists(data / "geography/VORLAX.TOP")) << "its ranking lives in its folder";
    EXPECT_FALSE(fs::exists(data / "VORLAX.DAT")) << "the whole bank is not copied for it";
}

// The game finds its speaker module where the package puts it, without /proc to find itself by
// (a bare root has none), and the module plays: a tick is 50 ms of sound, 2,400 samples.
TEST_F(InstalledPackageTest, TheInstalledSpeakerModulePlaysTheCountdownsTicks) {
    ASSERT_FALSE(fs::exists(root / "proc/self"));
    std::string output = PlayTwoTicks();
    EXPECT_GE(SoundedSamples(), 2400u) << "not one whole tick reached SDL's disk driver";
    EXPECT_EQ(output.find("no sound"), std::string::npos) << output;
}

// Without its module the game plays in silence, with nothing over its screens: the reason comes
// only after the game, and only because VORLAX_SOUND_DRIVER asked for a driver.
TEST_F(InstalledPackageTest, WithoutItsSpeakerModuleTheGamePlaysSilentAndSaysWhyAfter) {
    const fs::path module = SpeakerModule();
    ASSERT_FALSE(module.empty());
    fs::remove(module);
    std::string output = PlayTwoTicks();
    EXPECT_EQ(SoundedSamples(), 0u);
    const std::string note =
        "vorlax: no sound: the speaker drivers are not installed (no speaker-drivers.so where the "
        "game looks)";
    const std::size_t noteAt = output.find(note);
    ASSERT_NE(noteAt, std::string::npos) << output;
    EXPECT_GT(noteAt, output.rfind("\x1b[?1049l")) << "the line comes after the game's screen";
}

TEST_F(UnpackedPackageTest, TheCategoryFilesAreThoseOfTheirIndexAndMakeTheWholeBank) {
    const fs::path bank = root / "usr/share/games/vorlax/VORLAX.DAT";
    std::string folder = CategoryFolderBeside(bank.string());
    std::vector<BankCategory> categories;
    std::string whyNot;
    ASSERT_TRUE(ReadCategoryIndex(CategoryIndexPath(folder).c_str(), categories, whyNot)) << whyNot;
    EXPECT_GE(categories.size(), 12u);
    std::uintmax_t bytes = 0;
    for (const BankCategory& category : categories) {
        fs::path file = CategoryFilePath(folder, category.Name);
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
        EXPECT_EQ(fs::file_size(file),
                  static_cast<std::uintmax_t>(category.Questions) * QuestionRecordSize)
            << file;
        bytes += fs::file_size(file);
    }
    EXPECT_EQ(bytes, fs::file_size(bank)) << "the categories together are the whole bank";
}

}  // namespace

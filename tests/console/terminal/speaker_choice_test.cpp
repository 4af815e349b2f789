// Which speaker driver the game takes in each environment; that where nothing can serve, the
// speaker module is not even opened; and which modules the game takes.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/terminal/speaker.h"
#include "console/terminal/speaker_module.h"
#include "support/process_stat.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

// The variables the choice reads.
const char* const ChoiceVariables[] = {
    "XDG_RUNTIME_DIR", "PULSE_SERVER",    "PULSE_RUNTIME_PATH", "PIPEWIRE_RUNTIME_DIR",
    "PIPEWIRE_REMOTE", "SDL_AUDIODRIVER", "VORLAX_SOUND_DRIVER"};

// Sets the variables of a case (every other one the choice reads unset) and gives the old ones
// back at the end.
class Variables {
  public:
    explicit Variables(const std::map<std::string, std::string>& values) {
        for (const char* name : ChoiceVariables) {
            const char* old = std::getenv(name);
            Saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
            auto given = values.find(name);
            if (given != values.end()) {
                ::setenv(name, given->second.c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
    }
    ~Variables() {
        for (const auto& [name, value] : Saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    Variables(const Variables&) = delete;
    Variables& operator=(const Variables&) = delete;

  private:
    std::map<std::string, std::optional<std::string>> Saved_;
};

// A listening Unix socket at path, as a server leaves it.
void MakeSocket(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    ::close(fd);  // the socket file stays, as a server's does
}

struct ChoiceCase {
    const char* Name;
    std::map<std::string, std::string> Variables;  // "@" in a value stands for the case's folder
    std::vector<std::string> Sockets;              // paths in the case's folder
    bool AlsaCard;
    const char* Expected;
};

TEST(SpeakerChoiceTest, EachEnvironmentTakesItsDriver) {
    if (std::filesystem::exists("/run/pulse/native")) {
        GTEST_SKIP() << "a system-wide PulseAudio runs here: every case would take it";
    }
    const std::string runtime = "XDG_RUNTIME_DIR";
    const std::vector<ChoiceCase> cases = {
        {"nothing at all", {}, {}, false, "none"},
        {"a runtime folder without servers", {{runtime, "@"}}, {}, false, "none"},
        {"PulseAudio", {{runtime, "@"}}, {"pulse/native"}, false, "pulse"},
        {"PipeWire with pipewire-pulse",
         {{runtime, "@"}},
         {"pulse/native", "pipewire-0"},
         true,
         "pulse"},
        {"PipeWire alone", {{runtime, "@"}}, {"pipewire-0"}, true, "pipewire"},
        {"PipeWire under a name of its own",
         {{runtime, "@"}, {"PIPEWIRE_REMOTE", "other-0"}},
         {"other-0"},
         false,
         "pipewire"},
        {"PipeWire named by path",
         {{"PIPEWIRE_REMOTE", "@/elsewhere"}},
         {"elsewhere"},
         false,
         "pipewire"},
        {"PipeWire's own runtime folder",
         {{runtime, "@/empty"}, {"PIPEWIRE_RUNTIME_DIR", "@"}},
         {"pipewire-0"},
         false,
         "pipewire"},
        {"a sound card alone", {{runtime, "@"}}, {}, true, "alsa"},
        {"PulseAudio on a sound card", {{runtime, "@"}}, {"pulse/native"}, true, "pulse"},
        {"a server named by PULSE_SERVER", {{"PULSE_SERVER", "tcp:elsewhere"}}, {}, false, "pulse"},
        {"PulseAudio's own runtime folder",
         {{"PULSE_RUNTIME_PATH", "@/own"}},
         {"own/native"},
         false,
         "pulse"},
        {"a stale runtime folder path", {{runtime, "@/gone"}}, {}, false, "none"},
        {"SDL_AUDIODRIVER over PulseAudio",
         {{runtime, "@"}, {"SDL_AUDIODRIVER", "disk"}},
         {"pulse/native"},
         false,
         "sdl"},
        {"VORLAX_SOUND_DRIVER over PulseAudio",
         {{runtime, "@"}, {"VORLAX_SOUND_DRIVER", "pipewire"}},
         {"pulse/native"},
         false,
         "pipewire"},
        {"VORLAX_SOUND_DRIVER over SDL_AUDIODRIVER",
         {{"SDL_AUDIODRIVER", "disk"}, {"VORLAX_SOUND_DRIVER", "pulse"}},
         {},
         false,
         "pulse"},
        {"silence by name",
         {{runtime, "@"}, {"VORLAX_SOUND_DRIVER", "none"}},
         {"pulse/native"},
         true,
         "none"},
        {"an unknown name is passed over",
         {{runtime, "@"}, {"VORLAX_SOUND_DRIVER", "oss"}},
         {"pulse/native"},
         false,
         "pulse"},
        {"empty variables count as unset",
         {{runtime, "@"}, {"SDL_AUDIODRIVER", ""}, {"VORLAX_SOUND_DRIVER", ""}},
         {},
         true,
         "alsa"},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder folder;
        std::map<std::string, std::string> values;
        for (const auto& [name, value] : c.Variables) {
            std::string text = value;
            if (!text.empty() && text[0] == '@') {
                text = folder.Path() + text.substr(1);
            }
            values[name] = text;
        }
        for (const std::string& socket : c.Sockets) {
            MakeSocket(folder.Path() + "/" + socket);
        }
        const std::string devices = folder.Path() + "/dev-snd";
        std::filesystem::create_directory(devices);
        if (c.AlsaCard) {
            folder.Write("dev-snd/controlC0", "");
        }
        Variables variables(values);
        EXPECT_STREQ(ChosenSpeakerDriver(devices.c_str()), c.Expected);
    }
}

// The speaker module and the sound libraries it links that this process has mapped.
std::vector<std::string> SoundLibrariesMapped() {
    std::vector<std::string> found;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        for (const char* library : {"/speaker-drivers.so", "/libSDL2", "/libpulse", "/libasound"}) {
            if (line.find(library) != std::string::npos &&
                std::find(found.begin(), found.end(), library) == found.end()) {
                found.push_back(library);
            }
        }
    }
    return found;
}

// Where no server and no card can be found, the game is silent at once and at no cost: no
// thread, and the speaker module not opened, so none of the sound libraries is even loaded. A
// fresh process, which has loaded nothing yet.
TEST(SpeakerChoiceDeathTest, NoServerAndNoCardLoadNothing) {
    if (std::filesystem::exists("/dev/snd") || std::filesystem::exists("/run/pulse/native")) {
        GTEST_SKIP() << "this machine has a sound card or a system-wide PulseAudio";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TempFolder folder;
            Variables variables({{"XDG_RUNTIME_DIR", folder.Path()}});
            const bool loadedBefore = !SoundLibrariesMapped().empty();
            std::unique_ptr<Speaker> speaker = OpenSpeaker();
            speaker->Tone(MonotonicNow(), 500);
            std::this_thread::sleep_for(100ms);
            int failed = loadedBefore                               ? 2
                         : speaker->State() != SoundState::NoDevice ? 3
                         : ThreadCountOf(::getpid()) != 1           ? 4
                         : !SoundLibrariesMapped().empty()          ? 5
                         : speaker->DriverName() != ""              ? 6
                                                                    : 0;
            std::_Exit(failed);
        },
        ::testing::ExitedWithCode(0), "^$");  // and nothing on standard error
}

// A driver that needs the module loads it, with its libraries (the check above sees them), from
// the build tree: the first place the game looks, beside the folder of the running program.
TEST(SpeakerModuleTest, ADriverLoadsTheBuiltModuleAndItsLibraries) {
    const std::vector<std::string> places = SpeakerModulePlaces();
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(std::filesystem::canonical(places.front()),
              std::filesystem::canonical(VORLAX_BUILT_SPEAKER_MODULE));
    EXPECT_EQ(std::filesystem::path(places.back()).filename(), "speaker-drivers.so");
    std::string whyNot;
    const SpeakerModuleTable* module = LoadedSpeakerModule(whyNot);
    ASSERT_NE(module, nullptr) << whyNot;
    EXPECT_STREQ(module->Build, SpeakerModuleBuild());
    EXPECT_EQ(LoadedSpeakerModule(whyNot), module) << "loaded once for the run";
    const std::vector<std::string> mapped = SoundLibrariesMapped();
    for (const char* library : {"/speaker-drivers.so", "/libSDL2", "/libpulse", "/libasound"}) {
        EXPECT_NE(std::find(mapped.begin(), mapped.end(), library), mapped.end()) << library;
    }
}

// What the game refuses to take for its speaker module, with the loader's own words.
TEST(SpeakerModuleTest, AModuleThatIsNotThisBuildsIsRefused) {
    TempFolder folder;
    folder.Write("speaker-drivers.so", "not a library\n");
    struct Refusal {
        const char* Name;
        std::string Path;
        const char* Says;
    };
    const std::vector<Refusal> refusals = {
        {"no file", folder.Path() + "/missing.so", "No such file"},
        {"not a library", folder.Path() + "/speaker-drivers.so", "speaker-drivers.so"},
        {"no entry", VORLAX_MODULE_WITHOUT_ENTRY, "no vorlax_speaker_drivers"},
        {"another build", VORLAX_MODULE_OF_ANOTHER_BUILD,
         "speaker drivers of another build (0.9 another; the game is "},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.Name);
        std::string whyNot;
        EXPECT_EQ(LoadSpeakerModule(refusal.Path, whyNot), nullptr);
        EXPECT_NE(whyNot.find(refusal.Says), std::string::npos) << whyNot;
    }
}

}  // namespace

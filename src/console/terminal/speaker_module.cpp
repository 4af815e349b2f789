#include "console/terminal/speaker_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr char ModuleName[] = "speaker-drivers.so";

// The folder of the running program, or "" where /proc is not there to say (a bare chroot).
std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return "";
    }
    std::string program(path, static_cast<std::size_t>(length));
    return program.substr(0, program.rfind('/'));
}

struct Loaded {
    const SpeakerModuleTable* Table = nullptr;
    std::string WhyNot;
};

Loaded LoadFirstPlace() {
    Loaded loaded;
    for (const std::string& place : SpeakerModulePlaces()) {
        if (::access(place.c_str(), F_OK) != 0) {
            continue;
        }
        loaded.Table = LoadSpeakerModule(place, loaded.WhyNot);
        return loaded;
    }
    loaded.WhyNot = "the speaker drivers are not installed (no " + std::string(ModuleName) +
                    " where the game looks)";
    return loaded;
}

}  // namespace

const char* SpeakerModuleBuild() {
    return VORLAX_SPEAKER_BUILD;
}

std::vector<std::string> SpeakerModulePlaces() {
    std::vector<std::string> places;
    const std::string folder = ProgramFolder();
    if (!folder.empty()) {
        places.push_back(folder + "/../lib/vorlax/" + ModuleName);
    }
    places.push_back(VORLAX_INSTALLED_SPEAKER_DIR "/" + std::string(ModuleName));
    return places;
}

const SpeakerModuleTable* LoadSpeakerModule(const std::string& path, std::string& whyNot) {
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* error = ::dlerror();
        whyNot = error != nullptr ? error : path + ": cannot be opened";
        return nullptr;
    }
    auto entry = reinterpret_cast<SpeakerModuleEntryFunction>(::dlsym(module, SpeakerModuleEntry));
    const SpeakerModuleTable* table = entry != nullptr ? entry() : nullptr;
    if (table == nullptr) {
        whyNot = path + ": not the game's speaker drivers (no " + SpeakerModuleEntry + ")";
    } else if (table->Build == nullptr || std::strcmp(table->Build, SpeakerModuleBuild()) != 0) {
        whyNot = path + ": speaker drivers of another build (" +
                 (table->Build != nullptr ? table->Build : "none") + "; the game is " +
                 SpeakerModuleBuild() + ")";
    } else {
        return table;
    }
    ::dlclose(module);
    return nullptr;
}

const SpeakerModuleTable* LoadedSpeakerModule(std::string& whyNot) {
    static const Loaded loaded = LoadFirstPlace();
    whyNot = loaded.WhyNot;
    return loaded.Table;
}

#include "console/terminal/sound_places.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

namespace {

bool IsSocket(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

}  // namespace

bool PulseSocketExists() {
    if (Variable("PULSE_SERVER") != nullptr) {
        return true;  // a server named by hand, perhaps on another machine: the client finds out
    }
    const char* own = Variable("PULSE_RUNTIME_PATH");
    const char* runtime = Variable("XDG_RUNTIME_DIR");
    return (own != nullptr && IsSocket(std::string(own) + "/native")) ||
           (runtime != nullptr && IsSocket(std::string(runtime) + "/pulse/native")) ||
           IsSocket("/run/pulse/native");  // a server in system mode
}

bool PipeWireSocketExists() {
    const char* folder = Variable("PIPEWIRE_RUNTIME_DIR");
    if (folder == nullptr) {
        folder = Variable("XDG_RUNTIME_DIR");
    }
    const char* name = Variable("PIPEWIRE_REMOTE");
    if (name == nullptr) {
        name = "pipewire-0";
    }
    if (name[0] == '/') {
        return IsSocket(name);
    }
    return folder != nullptr && IsSocket(std::string(folder) + "/" + name);
}

bool AlsaCardExists(const std::string& devices) {
    DIR* folder = ::opendir(devices.c_str());
    if (folder == nullptr) {
        return false;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strncmp(entry->d_name, "controlC", 8) == 0) {
            found = true;
            break;
        }
    }
    ::closedir(folder);
    return found;
}

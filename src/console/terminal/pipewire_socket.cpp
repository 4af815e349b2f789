#include "console/terminal/pipewire_socket.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

bool PipeWireSocketExists() {
    const char* folder = std::getenv("PIPEWIRE_RUNTIME_DIR");
    if (folder == nullptr || folder[0] == '\0') {
        folder = std::getenv("XDG_RUNTIME_DIR");
    }
    const char* name = std::getenv("PIPEWIRE_REMOTE");
    if (name == nullptr || name[0] == '\0') {
        name = "pipewire-0";
    }
    if (folder == nullptr || folder[0] == '\0') {
        return false;
    }
    struct stat status {};
    const std::string path = name[0] == '/' ? name : std::string(folder) + "/" + name;
    return ::stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

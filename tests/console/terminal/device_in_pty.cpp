#include "console/terminal/device_in_pty.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "console/program_exit.h"

std::function<int()> WithDevice(DeviceBody body, TerminalSettings settings) {
    return [body, settings] {
        std::string whyNot;
        std::unique_ptr<TerminalDevice> device = OpenTerminalDevice(settings, whyNot);
        if (!device) {
            std::fprintf(stderr, "%s\n", whyNot.c_str());
            return 90;
        }
        TextScreen screen;
        ScreenReset(screen);
        device->Present(screen);
        int status = 0;
        try {
            status = body(*device, screen);
        } catch (const ProgramExit& exit) {
            status = exit.Status;
        }
        device->Close(screen);
        return status;
    };
}

std::uint8_t NextKey(TerminalDevice& device) {
    while (!device.WaitForKey(MonoTime::max())) {
    }
    return device.TakeKey();
}

void Put(TextScreen& screen, int column, int row, std::string_view bytes, std::uint8_t attr) {
    for (char c : bytes) {
        screen.At(column++, row) = Cell{static_cast<std::uint8_t>(c), attr};
    }
    screen.DirtyRows[static_cast<std::size_t>(row - 1)] = true;
}

DeviceBody ShowAndTakeAKey(std::string text) {
    return [text](TerminalDevice& device, TextScreen& screen) {
        Put(screen, 1, 1, text);
        device.Present(screen);
        NextKey(device);
        return 0;
    };
}

PtyOptions Options(std::string term, std::string lang) {
    PtyOptions options;
    options.Term = std::move(term);
    options.Lang = std::move(lang);
    return options;
}

namespace {

// A character set's name as locale -a writes it: lower case, letters and digits only.
std::string Normalised(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

}  // namespace

std::string LocaleOf(const std::string& charmap, const TempFolder& folder,
                     std::vector<std::string>& environment, std::string& whyNot) {
    std::string wanted = Normalised(charmap);
    if (FILE* list = ::popen("locale -a 2>/dev/null", "r")) {
        char line[256];
        std::string found;
        while (std::fgets(line, sizeof line, list) != nullptr) {
            std::string name(line);
            name.erase(name.find_last_not_of("\r\n") + 1);
            std::size_t dot = name.find('.');
            if (found.empty() && dot != std::string::npos &&
                Normalised(name.substr(dot + 1)) == wanted) {
                found = name;
            }
        }
        ::pclose(list);
        if (!found.empty()) {
            return found;
        }
    }
    std::string name = "en_US." + charmap;
    std::string made = folder.Path() + "/" + name;
    std::string command =
        "localedef -c -i en_US -f '" + charmap + "' '" + made + "' >/dev/null 2>&1";
    int status = std::system(command.c_str());
    if (::access((made + "/LC_CTYPE").c_str(), F_OK) != 0) {
        whyNot = "no " + charmap + " locale here, and localedef could not make one (status " +
                 std::to_string(status) + ")";
        return "";
    }
    environment.push_back("LOCPATH=" + folder.Path());
    return name;
}

bool CompileTerminfo(const std::string& source, const TempFolder& folder,
                     std::vector<std::string>& environment, std::string& whyNot) {
    std::string sourcePath = folder.Path() + "/terminfo.src";
    std::string database = folder.Path() + "/terminfo";
    std::ofstream(sourcePath) << source;
    std::string command = "tic -x -o '" + database + "' '" + sourcePath + "' >/dev/null 2>&1";
    int status = std::system(command.c_str());
    if (status != 0) {
        whyNot = "tic could not compile the test's terminal descriptions (status " +
                 std::to_string(status) + ")";
        return false;
    }
    environment.push_back("TERMINFO=" + database);
    return true;
}

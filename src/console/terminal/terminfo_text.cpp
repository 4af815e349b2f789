#include "console/terminal/terminfo_text.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include "common/file_calls.h"

namespace {

// tputs hands each byte to a plain function without context: this is where it collects them.
std::string* Collecting = nullptr;

int Collect(int byte) {
    Collecting->push_back(static_cast<char>(byte));
    return byte;
}

void AppendExpanded(std::string& out, const char* text) {
    Collecting = &out;
    tputs(text, 1, Collect);
    Collecting = nullptr;
}

}  // namespace

const char* TerminfoString(const char* name) {
    char* text = tigetstr(name);
    if (text == nullptr || text == reinterpret_cast<char*>(-1)) {
        return nullptr;
    }
    return text;
}

void AppendCapability(std::string& out, const char* name) {
    if (const char* text = TerminfoString(name)) {
        AppendExpanded(out, text);
    }
}

void AppendCapability(std::string& out, const char* name, int parameter) {
    if (const char* text = TerminfoString(name)) {
        if (const char* filled = tiparm(text, parameter)) {
            AppendExpanded(out, filled);
        }
    }
}

void AppendCapability(std::string& out, const char* name, int first, int second) {
    if (const char* text = TerminfoString(name)) {
        if (const char* filled = tiparm(text, first, second)) {
            AppendExpanded(out, filled);
        }
    }
}

void AppendCapability(std::string& out, const char* name, const char* parameter) {
    if (const char* text = TerminfoString(name)) {
        if (const char* filled = tiparm(text, parameter)) {
            AppendExpanded(out, filled);
        }
    }
}

void WriteAll(int fd, std::string_view bytes) {
    WriteEverything(::write, fd, bytes);  // a terminal that takes no more loses the rest
}

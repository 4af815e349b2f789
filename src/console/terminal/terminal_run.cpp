#include "console/terminal/terminal_run.h"

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/terminal/speaker.h"
#include "console/terminal/terminal_device.h"

int RunOnTerminal(const char* programName, RunOutcome (*run)(), const char* closingNote,
                  const TerminalSettings& settings) {
    std::string whyNot;
    std::unique_ptr<TerminalDevice> device = OpenTerminalDevice(settings, whyNot);
    if (!device) {
        std::fprintf(stderr, "%s: %s\n", programName, whyNot.c_str());
        return 1;
    }
    ConsoleStart(*device);
    RunOutcome outcome = run();
    device->Close(ConsoleScreen());
    device.reset();
    if (outcome.Report[0] != '\0') {
        std::fprintf(stderr, "%s\n", outcome.Report);
    }
    if (closingNote != nullptr && closingNote[0] != '\0') {
        std::fprintf(stderr, "%s: %s\n", programName, closingNote);
    }
    if (std::string note = SpeakerNote(); !note.empty()) {
        std::fprintf(stderr, "%s: %s\n", programName, note.c_str());
    }
    if (outcome.Signal != 0) {
        std::signal(outcome.Signal, SIG_DFL);
        std::raise(outcome.Signal);
    }
    return outcome.Status;
}

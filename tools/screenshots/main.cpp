// vorlax-screenshots: plays the real game in the 80x25 pseudo-terminal of the end-to-end tests
// and writes four screens as SVG pictures of their cells, in their colours: the title banner with
// the start screen, a question with its countdown, a verdict and the closing screen.
//   vorlax-screenshots VORLAX VORLAX-QUESTIONS QUESTIONS.toml OUTPUT_FOLDER

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/utf8.h"
#include "support/pty_terminal.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

constexpr int CellWidth = 10;
constexpr int CellHeight = 20;
constexpr int FontSize = 16;

// The 16 colours of the PC text screen, by the xterm palette index the game's colours show as.
constexpr const char* Palette[16] = {
    "#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
    "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff",
};

struct Colours {
    int Foreground;
    int Background;
};

Colours ColoursOf(const PtyCell& cell) {
    int foreground = cell.Foreground < 0 ? 7 : cell.Foreground;
    int background = cell.Background < 0 ? 0 : cell.Background;
    if (cell.Bold && foreground < 8) {
        foreground += 8;  // bright, as 8-colour terminals show it
    }
    if (cell.Reverse) {
        std::swap(foreground, background);
    }
    return {foreground & 15, background & 15};
}

void AppendEscaped(std::string& out, char32_t c) {
    switch (c) {
        case U'&':
            out += "&amp;";
            break;
        case U'<':
            out += "&lt;";
            break;
        case U'>':
            out += "&gt;";
            break;
        default:
            AppendUtf8(out, c == 0 ? U' ' : c);
    }
}

// One row: background runs as rectangles, then text runs of one colour, each held to its cells.
void AppendRow(std::string& svg, const PtyTerminal& terminal, int row) {
    int y = (row - 1) * CellHeight;
    for (int column = 1; column <= 80;) {
        int background = ColoursOf(terminal.CellAt(column, row)).Background;
        int end = column;
        while (end <= 80 && ColoursOf(terminal.CellAt(end, row)).Background == background) {
            ++end;
        }
        if (background != 0) {
            svg += "<rect x=\"" + std::to_string((column - 1) * CellWidth) + "\" y=\"" +
                   std::to_string(y) + "\" width=\"" + std::to_string((end - column) * CellWidth) +
                   "\" height=\"" + std::to_string(CellHeight) + "\" fill=\"" +
                   Palette[background] + "\"/>\n";
        }
        column = end;
    }
    for (int column = 1; column <= 80;) {
        int foreground = ColoursOf(terminal.CellAt(column, row)).Foreground;
        int end = column;
        std::string text;
        bool blank = true;
        while (end <= 80 && ColoursOf(terminal.CellAt(end, row)).Foreground == foreground) {
            char32_t c = terminal.CellAt(end, row).Char;
            blank = blank && (c == U' ' || c == 0);
            AppendEscaped(text, c);
            ++end;
        }
        if (!blank) {
            svg += "<text x=\"" + std::to_string((column - 1) * CellWidth) + "\" y=\"" +
                   std::to_string(y + CellHeight - 5) + "\" textLength=\"" +
                   std::to_string((end - column) * CellWidth) +
                   "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" + Palette[foreground] + "\">" +
                   text + "</text>\n";
        }
        column = end;
    }
}

void WriteScreen(const PtyTerminal& terminal, const std::filesystem::path& file) {
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(80 * CellWidth) + "\" height=\"" +
                      std::to_string(25 * CellHeight) + "\" viewBox=\"0 0 " +
                      std::to_string(80 * CellWidth) + " " + std::to_string(25 * CellHeight) +
                      "\">\n<rect width=\"100%\" height=\"100%\" fill=\"#000000\"/>\n"
                      "<g font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" "
                      "font-size=\"" +
                      std::to_string(FontSize) + "\" xml:space=\"preserve\">\n";
    for (int row = 1; row <= 25; ++row) {
        AppendRow(svg, terminal, row);
    }
    svg += "</g>\n</svg>\n";
    std::ofstream(file, std::ios::binary) << svg;
    std::printf("wrote %s\n", file.c_str());
}

bool Fail(const char* step, const PtyTerminal& terminal) {
    std::fprintf(stderr, "vorlax-screenshots: %s did not show:\n%s\n", step,
                 terminal.Dump().c_str());
    return false;
}

bool TakeScreenshots(const std::string& game, const TempFolder& folder,
                     const std::filesystem::path& out) {
    PtyOptions options;
    options.WorkingDirectory = folder.Path();
    options.Environment = {"HOME=" + folder.Path(), "SDL_AUDIODRIVER=dummy"};
    // The terminal's 16 colours, which the palette above draws as the PC's own.
    PtyTerminal terminal({game, "--colours", "terminal"}, options);
    if (!terminal.WaitForText("Press any key to start game or <Q>uit", 10s)) {
        return Fail("the start screen", terminal);
    }
    terminal.Pump(300ms);
    WriteScreen(terminal, out / "start-screen.svg");

    terminal.Send(" ");
    if (!terminal.WaitForText("Seconds remaining 7", 10s)) {
        return Fail("the countdown", terminal);
    }
    terminal.Pump(100ms);
    WriteScreen(terminal, out / "question.svg");

    terminal.Send("3");
    if (!terminal.WaitForText("You are right!", 10s)) {
        return Fail("the verdict", terminal);
    }
    terminal.Pump(300ms);
    WriteScreen(terminal, out / "verdict.svg");

    bool nextQuestion = terminal.WaitFor(
        [&] {
            return !terminal.ScreenContains("You are right!") &&
                   terminal.ScreenContains("Enter Answer:");
        },
        10s);
    if (!nextQuestion) {
        return Fail("the next question", terminal);
    }
    terminal.Send("q");
    if (!terminal.WaitForText("Press your favorite key to continue", 10s)) {
        return Fail("the top ten", terminal);
    }
    terminal.Send(" ");
    if (!terminal.WaitForExit(10s)) {
        return Fail("the end", terminal);
    }
    WriteScreen(terminal, out / "closing-screen.svg");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: vorlax-screenshots VORLAX VORLAX-QUESTIONS QUESTIONS.toml OUTPUT\n");
        return 64;
    }
    std::filesystem::path out = std::filesystem::absolute(argv[4]);
    std::filesystem::create_directories(out);
    std::string questions = std::filesystem::absolute(argv[3]).string();
    std::string tool = std::filesystem::absolute(argv[2]).string();
    TempFolder folder;  // the questions are built where the game then plays
    std::string build = "'" + tool + "' build '" + questions + "' -o VORLAX.DAT";
    if (std::system(build.c_str()) != 0) {
        std::fprintf(stderr, "vorlax-screenshots: cannot build the questions\n");
        return 1;
    }
    return TakeScreenshots(std::filesystem::absolute(argv[1]).string(), folder, out) ? 0 : 1;
}

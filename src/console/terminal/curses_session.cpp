#include "console/terminal/curses_session.h"

#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/message_text.h"
#include "console/terminal/screen_reprint.h"
#include "console/terminal/terminal_lifetime.h"
#include "console/terminal/terminfo_text.h"

namespace {

constexpr int CursorStyleDefault = 0;  // the terminfo Ss style that gives the user's own shape
// The game's cursor: light grey, as the text it stands in.
constexpr char CursorColour[] = "rgb:aa/aa/aa";
// xterm's operating-system commands for the cursor colour, for terminals that speak xterm's colour
// settings (their initc is xterm's) but whose description does not name these two.
constexpr char XtermColourPrefix[] = "\x1b]4;";
constexpr char XtermSetCursorColour[] = "\x1b]12;%s\x07";
constexpr char XtermResetCursorColour[] = "\x1b]112\x07";
// The VT100 line-drawing letters the glyph table uses.
constexpr char LineDrawingLetters[] = "aqxlkmjtuvwn0";

// One curses session per process: ncurses keeps its own state globally, and the undo steps
// (plain functions) reach the session here.
CursesSession Current;
SCREEN* Screen = nullptr;
const TextScreen* FinalScreen = nullptr;  // what the close leaves on the terminal

bool SpeaksXtermColours() {
    const char* initc = TerminfoString("initc");
    return initc != nullptr &&
           std::strncmp(initc, XtermColourPrefix, std::strlen(XtermColourPrefix)) == 0;
}

void AppendCursorColourReset(std::string& out) {
    if (TerminfoString("Cr") != nullptr) {
        AppendCapability(out, "Cr");
    } else if (TerminfoString("Cs") == nullptr && SpeaksXtermColours()) {
        out += XtermResetCursorColour;
    }
}

// Line drawing that needs a font switch shows as the PC's own bytes: the terminal description's
// pairs of letter and character (acsc) then map the line pieces to bytes beyond ASCII.
bool LineDrawingWithoutFontSwitch() {
    const char* pairs = TerminfoString("acsc");
    if (pairs == nullptr) {
        return true;
    }
    for (std::size_t i = 0; pairs[i] != '\0' && pairs[i + 1] != '\0'; i += 2) {
        bool used = std::strchr(LineDrawingLetters, pairs[i]) != nullptr;
        if (used && static_cast<unsigned char>(pairs[i + 1]) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Ends the full-screen mode and leaves the final screen on the terminal's normal screen.
void EndCurses() {
    if (Screen == nullptr) {
        return;
    }
    curs_set(1);
    endwin();
    std::string out;
    if (Current.CursorStylesUsed) {
        AppendCapability(out, "Ss", CursorStyleDefault);
    }
    if (Current.CursorColourSet) {
        AppendCursorColourReset(out);
    }
    AppendCapability(out, "cnorm");
    if (FinalScreen != nullptr && Current.HasAlternateScreen) {
        out += ScreenReprint(*FinalScreen, Current.Colours, Current.Unicode, Current.LineDrawing,
                             COLS);
    } else if (FinalScreen != nullptr) {
        // The game's screen is still on the terminal: the cursor goes back where the game left it.
        AppendCapability(out, "cup", FinalScreen->CursorRow - 1, FinalScreen->CursorColumn - 1);
    }
    std::fflush(stdout);
    WriteAll(STDOUT_FILENO, out);
    delscreen(Screen);
    Screen = nullptr;
    DisarmEmergencyRestore();
}

void SetUpColours() {
    Current.HasColours = has_colors();
    if (!Current.HasColours || start_color() == ERR) {
        Current.Colours = ColourMode::None;
        return;
    }
    if (COLORS >= 16 && COLOR_PAIRS >= PairsFor(ColourMode::Sixteen)) {
        Current.Colours = ColourMode::Sixteen;
    } else if (COLOR_PAIRS >= PairsFor(ColourMode::Eight)) {
        Current.Colours = ColourMode::Eight;
    } else {
        Current.Colours = ColourMode::None;  // too few pairs for the combinations: attributes only
        return;
    }
    // Pair 0 is the terminal's default colours: the reset that ends every update is then short.
    use_default_colors();
    for (int pair = 1; pair < PairsFor(Current.Colours) && pair < COLOR_PAIRS; ++pair) {
        PairColours colours = ColoursOfPair(static_cast<short>(pair), Current.Colours);
        init_pair(static_cast<short>(pair), static_cast<short>(colours.Foreground),
                  static_cast<short>(colours.Background));
    }
}

// The bytes that end the full-screen state, for the emergency restore.
std::string RestoreBytes() {
    std::string out;
    AppendCapability(out, "sgr0");
    AppendCapability(out, "cnorm");
    if (TerminfoString("Ss") != nullptr) {
        AppendCapability(out, "Ss", CursorStyleDefault);
    }
    AppendCursorColourReset(out);
    AppendCapability(out, "rmkx");
    AppendCapability(out, "rmcup");
    out += "\r\n";
    return out;
}

// While it exists, curses takes the terminal's size as LINES and COLUMNS, at most the size the
// device shows (a huge window would make curses allocate gigabytes or fail); the user's own
// values come back afterwards.
class SizeForCurses {
  public:
    SizeForCurses() {
        Keep("LINES", SavedLines_, HadLines_);
        Keep("COLUMNS", SavedColumns_, HadColumns_);
        winsize size{};
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
            ::setenv("LINES", std::to_string(std::min<int>(size.ws_row, CursesMaxRows)).c_str(), 1);
            ::setenv("COLUMNS",
                     std::to_string(std::min<int>(size.ws_col, CursesMaxColumns)).c_str(), 1);
        } else {
            ::unsetenv("LINES");
            ::unsetenv("COLUMNS");
        }
    }
    ~SizeForCurses() {
        Give("LINES", SavedLines_, HadLines_);
        Give("COLUMNS", SavedColumns_, HadColumns_);
    }
    SizeForCurses(const SizeForCurses&) = delete;
    SizeForCurses& operator=(const SizeForCurses&) = delete;

  private:
    static void Keep(const char* name, std::string& saved, bool& had) {
        const char* value = std::getenv(name);
        had = value != nullptr;
        saved = had ? value : "";
    }
    static void Give(const char* name, const std::string& saved, bool had) {
        if (had) {
            ::setenv(name, saved.c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    std::string SavedLines_, SavedColumns_;
    bool HadLines_ = false, HadColumns_ = false;
};

// Fails the opening: undoes what was set up and names the reason.
bool Refuse(std::string& whyNot, std::string reason) {
    UndoAll();
    whyNot = std::move(reason);
    return false;
}

}  // namespace

CursesSession& Session() {
    return Current;
}

void SetGameCursorColour() {
    std::string out;
    if (TerminfoString("Cs") != nullptr) {
        AppendCapability(out, "Cs", CursorColour);
    } else if (SpeaksXtermColours()) {
        char text[64];
        std::snprintf(text, sizeof text, XtermSetCursorColour, CursorColour);
        out += text;
    }
    if (out.empty()) {
        return;
    }
    std::fflush(stdout);
    WriteAll(STDOUT_FILENO, out);
    Current.CursorColourSet = true;
}

bool OpenCursesSession(std::string& whyNot) {
    if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0) {
        whyNot = "standard input and output must be a terminal";
        return false;
    }
    const char* termName = std::getenv("TERM");
    if (termName == nullptr || *termName == '\0') {
        whyNot = "TERM is not set: cannot tell what terminal this is";
        return false;
    }
    std::string term = termName;
    std::string shownTerm = EscapedForMessage(term);
    // Only the character set follows the user's locale: numbers and texts the game writes to its
    // files stay the same wherever it runs.
    std::setlocale(LC_CTYPE, "");
    ::tzset();
    Current = CursesSession{};
    Current.Unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    termios modes{};
    if (::tcgetattr(STDIN_FILENO, &modes) != 0) {
        whyNot = "cannot read the terminal's modes";
        return false;
    }
    // Look the terminal up first, writing nothing: a refusal leaves the terminal untouched.
    SizeForCurses size;
    int lookup = 0;
    if (setupterm(term.c_str(), STDOUT_FILENO, &lookup) != OK) {
        whyNot = "unknown terminal type '" + shownTerm + "' (TERM)";
        return false;
    }
    bool canPlaceCursor = TerminfoString("cup") != nullptr;
    del_curterm(cur_term);
    if (!canPlaceCursor) {
        whyNot = "terminal type '" + shownTerm + "' cannot place the cursor (TERM)";
        return false;
    }
    int savedStderr = HideStandardError();
    if (!MakeWakePipe()) {
        return Refuse(whyNot, "cannot make a pipe for signals");
    }
    InstallSignalHandlers();
    // newterm, unlike initscr, reports an unknown terminal instead of ending the program.
    Screen = newterm(term.c_str(), stdout, stdin);
    if (Screen == nullptr) {
        return Refuse(whyNot, "unknown terminal type '" + shownTerm + "' (TERM)");
    }
    PushUndo(EndCurses);
    Current.HasAlternateScreen = TerminfoString("smcup") != nullptr;
    Current.LineDrawing = LineDrawingWithoutFontSwitch();
    ArmEmergencyRestore(modes, RestoreBytes(), savedStderr);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    typeahead(-1);  // input is ours alone: curses never reads it
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    SetUpColours();
    ::prctl(PR_SET_TIMERSLACK, 1UL);
    return true;
}

void CloseCursesSession(const TextScreen* lastScreen) {
    FinalScreen = lastScreen;
    UndoAll();
    FinalScreen = nullptr;
}

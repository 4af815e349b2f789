#include "console/terminal/curses_session.h"

#include <curses.h>
#include <langinfo.h>
#include <sys/prctl.h>
#include <term.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console/terminal/screen_reprint.h"
#include "console/terminal/terminal_lifetime.h"
#include "console/terminal/terminfo_text.h"

namespace {

constexpr int CursorStyleDefault = 0;  // the terminfo Ss style that gives the user's own shape

// One curses session per process: ncurses keeps its own state globally, and the undo steps
// (plain functions) reach the session here.
CursesSession Current;
SCREEN* Screen = nullptr;
const TextScreen* FinalScreen = nullptr;  // what the close leaves on the terminal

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
    AppendCapability(out, "cnorm");
    if (FinalScreen != nullptr && Current.HasAlternateScreen) {
        out += ScreenReprint(*FinalScreen, Current.Colours, Current.Unicode, COLS);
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
    AppendCapability(out, "rmkx");
    AppendCapability(out, "rmcup");
    out += "\r\n";
    return out;
}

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
    int lookup = 0;
    if (setupterm(term.c_str(), STDOUT_FILENO, &lookup) != OK) {
        whyNot = "unknown terminal type '" + term + "' (TERM)";
        return false;
    }
    bool canPlaceCursor = TerminfoString("cup") != nullptr;
    del_curterm(cur_term);
    if (!canPlaceCursor) {
        whyNot = "terminal type '" + term + "' cannot place the cursor (TERM)";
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
        return Refuse(whyNot, "unknown terminal type '" + term + "' (TERM)");
    }
    PushUndo(EndCurses);
    Current.HasAlternateScreen = TerminfoString("smcup") != nullptr;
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

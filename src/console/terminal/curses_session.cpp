#include "console/terminal/curses_session.h"

#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/message_text.h"
#include "console/terminal/screen_reprint.h"
#include "console/terminal/terminal_lifetime.h"
#include "console/terminal/terminfo_text.h"

namespace {

// The VT100 line-drawing letters the glyph table uses.
constexpr char LineDrawingLetters[] = "aqxlkmjtuvwn0";

// One curses session per process: ncurses keeps its own state globally, and the undo steps
// (plain functions) reach the session here.
CursesSession Current;
SCREEN* Screen = nullptr;
const TextScreen* FinalScreen = nullptr;  // what the close leaves on the terminal
// What a crash leaves on the terminal: the codes (for the close and the margin too) are worked
// out at the start, the screen and the terminal's width follow what the device shows. The width
// serves the reprint at the close too.
ReprintCodes Codes;
const TextScreen* volatile CrashScreen = nullptr;
volatile sig_atomic_t CrashColumns = ScreenColumns;

// The endings of terminal descriptions' names that tell their number of colours; the same
// terminal's direct-colour description ends in -direct instead (xterm-256color, xterm-direct).
constexpr const char* ColourSuffixes[] = {"-256color", "-88color", "-16color", "-color"};
constexpr int DirectColours = 0x1000000;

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

// The terminal's own cursor shape and colour again, and the cursor shown.
void AppendCursorGivenBack(std::string& out) {
    if (Current.CursorStylesUsed) {
        AppendCursorStyle(out, Current.Cursor, CursorStyleDefault);
    }
    if (Current.CursorColourSet) {
        AppendCursorColourReset(out, Current.Cursor);
    }
    AppendCapability(out, "cnorm");
}

// Ends the full-screen mode and leaves the final screen on the terminal's normal screen.
void EndCurses() {
    if (Screen == nullptr) {
        return;
    }
    curs_set(1);
    endwin();
    std::string out;
    AppendCursorGivenBack(out);
    if (FinalScreen != nullptr && Current.HasAlternateScreen) {
        out += ScreenReprint(*FinalScreen, Codes, CrashColumns);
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

// The PC's own colours where the terminal can show them without its palette (which themes
// redefine): exact values with direct colour, else the 256-colour palette's nearest entries;
// otherwise, or when the player asks for them, the terminal's 16 (or 8) colours.
void SetUpColours(const TerminalSettings& settings) {
    Current.HasColours = has_colors();
    if (!Current.HasColours || start_color() == ERR) {
        Current.Colours = ColourMode::None;
        return;
    }
    bool pcColours = !settings.TerminalPalette && COLOR_PAIRS >= PairsFor(ColourMode::Direct);
    if (pcColours && COLORS >= DirectColours) {
        Current.Colours = ColourMode::Direct;
    } else if (pcColours && COLORS >= 256) {
        Current.Colours = ColourMode::Nearest256;
    } else if (COLORS >= 16 && COLORS < DirectColours &&
               COLOR_PAIRS >= PairsFor(ColourMode::Sixteen)) {
        // (A direct-colour description reaches only the terminal's colours 0 to 7.)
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
        init_extended_pair(pair, colours.Foreground, colours.Background);
    }
}

// A terminal that takes direct colour but whose description does not say so (tmux's Tc, or the
// COLORTERM=truecolor that the terminal itself sets) gets the system's direct-colour description
// of the same terminal where there is one: xterm-direct for xterm-256color. Needs the named
// description set up; returns the name to use.
std::string WithDirectColour(const std::string& term) {
    if (tigetnum("colors") >= DirectColours) {
        return term;
    }
    const char* colourTerm = std::getenv("COLORTERM");
    bool direct = tigetflag("Tc") == 1 ||
                  (colourTerm != nullptr && (std::strcmp(colourTerm, "truecolor") == 0 ||
                                             std::strcmp(colourTerm, "24bit") == 0));
    if (!direct) {
        return term;
    }
    std::string base = term;
    for (std::string_view suffix : ColourSuffixes) {
        if (base.size() > suffix.size() && base.ends_with(suffix)) {
            base.resize(base.size() - suffix.size());
            break;
        }
    }
    std::string candidate = base + "-direct";
    TERMINAL* current = cur_term;
    int lookup = 0;
    bool usable = false;
    if (setupterm(candidate.c_str(), STDOUT_FILENO, &lookup) == OK) {
        usable = tigetnum("colors") >= DirectColours && TerminfoString("cup") != nullptr;
        del_curterm(cur_term);
    }
    set_curterm(current);
    return usable ? candidate : term;
}

// The bytes that end the full-screen state, for the emergency restore.
std::string RestoreBytes() {
    std::string out;
    AppendCapability(out, "sgr0");
    AppendCapability(out, "cnorm");
    AppendCursorStyle(out, Current.Cursor, CursorStyleDefault);
    AppendCursorColourReset(out, Current.Cursor);
    AppendCapability(out, "rmkx");
    AppendCapability(out, "rmcup");
    // With an alternate screen the last screen is printed again after these bytes; without one
    // it is still there, and the prompt comes under the cursor's row.
    if (!Current.HasAlternateScreen) {
        out += "\r\n";
    }
    return out;
}

// The crash handler's reprint: only reads and write(2).
void ReprintAfterCrash(int fd) {
    const TextScreen* screen = CrashScreen;
    if (screen != nullptr && Current.HasAlternateScreen) {
        WriteScreenReprint(fd, *screen, Codes, CrashColumns);
    }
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
    AppendGameCursorColour(out, Current.Cursor);
    if (out.empty()) {
        return;
    }
    std::fflush(stdout);
    WriteAll(STDOUT_FILENO, out);
    Current.CursorColourSet = true;
}

void ShowingScreen(const TextScreen* screen, int terminalColumns) {
    CrashScreen = screen;
    CrashColumns = terminalColumns;
}

void PaintFarMargin(int terminalRows, int terminalColumns, int cursorRow, int cursorColumn) {
    int rows = std::min(terminalRows, FarMarginRows);
    int width = std::min(terminalColumns, FarMarginColumns);
    if (tigetflag("bce") == 1 || (rows <= LINES && width <= COLS)) {
        return;
    }
    std::string out;
    const auto& black = Codes.Looks[MarginAttr];
    out.append(black.Bytes, black.Length);
    for (int row = 0; row < rows; ++row) {
        int from = row < LINES ? COLS : 0;
        if (from < width) {
            AppendCapability(out, "cup", row, from);
            out.append(static_cast<std::size_t>(width - from), ' ');
        }
    }
    out.append(Codes.Reset.Bytes, Codes.Reset.Length);
    AppendCapability(out, "cup", cursorRow, cursorColumn);
    std::fflush(stdout);
    WriteAll(STDOUT_FILENO, out);
}

void SuspendCursesSession() {
    endwin();
    std::string out;
    AppendCursorGivenBack(out);
    std::fflush(stdout);
    WriteAll(STDOUT_FILENO, out);
}

void ResumeCursesSession() {
    reset_prog_mode();
    if (Current.CursorColourSet) {
        SetGameCursorColour();
    }
}

bool OpenCursesSession(const TerminalSettings& settings, std::string& whyNot) {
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
    std::string entry = settings.TerminalPalette ? term : WithDirectColour(term);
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
    Screen = newterm(entry.c_str(), stdout, stdin);
    if (Screen == nullptr) {
        return Refuse(whyNot, "unknown terminal type '" + shownTerm + "' (TERM)");
    }
    PushUndo(EndCurses);
    Current.HasAlternateScreen = TerminfoString("smcup") != nullptr;
    Current.Glyphs = MakeGlyphTable(LocaleCharsetHolds, LineDrawingWithoutFontSwitch());
    Current.Cursor = CursorControlOfTerminal(term);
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
    SetUpColours(settings);
    MakeReprintCodes(Codes, Current.Colours, Current.Glyphs);
    CrashScreen = nullptr;
    // Armed again, now that the reprint's colours are known.
    ArmEmergencyRestore(modes, RestoreBytes(), savedStderr, ReprintAfterCrash);
    ::prctl(PR_SET_TIMERSLACK, 1UL);
    return true;
}

void CloseCursesSession(const TextScreen* lastScreen) {
    FinalScreen = lastScreen;
    UndoAll();
    FinalScreen = nullptr;
}

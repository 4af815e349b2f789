#pragma once
// A program running in a pseudo-terminal, its output fed into a terminal emulator (libvterm), so
// tests see the screen a user would see: cells, colours, cursor. Keys go in, signals and size
// changes can be sent, and the exit status and the terminal's modes are there to check.

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

struct PtyOptions {
    int Columns = 80;
    int Rows = 25;
    // The whole environment of the program; TERM and LANG are set here unless given.
    std::vector<std::string> Environment;
    std::string Term = "xterm-256color";
    std::string Lang = "C.UTF-8";
    // The terminal's character set, as iconv names it: its output is read in it. Empty: UTF-8.
    std::string Charset;
    std::string WorkingDirectory;  // empty: the test's own
};

// The default options with the program started in the folder path.
PtyOptions InFolder(const std::string& path);

// One cell as the emulator shows it. Colours are palette indexes, -1 for the default colour, -2
// for a direct colour, given as 0xRRGGBB in ForegroundRgb and BackgroundRgb (-1 otherwise).
struct PtyCell {
    char32_t Char = U' ';
    int Foreground = -1;
    int Background = -1;
    int ForegroundRgb = -1;
    int BackgroundRgb = -1;
    bool Bold = false;
    bool Blink = false;
    bool Reverse = false;
};

// How a program ended.
struct PtyExit {
    bool Exited = false;  // false: killed by Signal
    int Status = 0;
    int Signal = 0;
};

class PtyTerminal {
  public:
    // Runs the program (argv[0] is its path).
    PtyTerminal(std::vector<std::string> argv, PtyOptions options = {});
    // Runs body in a forked copy of the test; its return value is the exit status.
    PtyTerminal(std::function<int()> body, PtyOptions options = {});
    ~PtyTerminal();
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    void Send(std::string_view bytes);
    // Reads output until condition holds (checked after each read) or the time is up.
    bool WaitFor(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5));
    bool WaitForText(std::string_view utf8,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Reads whatever output arrives within the time given.
    void Pump(std::chrono::milliseconds duration);
    // Reads output until none has come for quietFor, or the program side has closed: what is on
    // its way has arrived. False when the output did not go quiet within timeout.
    bool WaitForQuiet(std::chrono::milliseconds quietFor = std::chrono::milliseconds(250),
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Screen text of a row (1-based) as UTF-8, trailing blanks removed.
    std::string Row(int row) const;
    // The whole screen, rows joined with newlines, for failure messages.
    std::string Dump() const;
    bool ScreenContains(std::string_view utf8) const;
    PtyCell CellAt(int column, int row) const;  // 1-based
    int CursorColumn() const;                   // 1-based
    int CursorRow() const;
    bool CursorVisible() const { return CursorVisible_; }
    bool OnAlternateScreen() const { return AltScreen_; }
    int CursorShape() const { return CursorShape_; }  // libvterm's VTERM_PROP_CURSORSHAPE

    void Resize(int columns, int rows);
    void Signal(int signalNumber);
    // Closes the terminal under the program, as a closed terminal window does.
    void HangUp();

    // Waits for the program to end, reading its output meanwhile.
    std::optional<PtyExit> WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Once it has ended: when the end was seen, and the resources the program used.
    std::chrono::steady_clock::time_point ExitSeenAt() const { return ExitSeenAt_; }
    const rusage& Usage() const { return Usage_; }

    // Called with the length of each piece of output, once the emulator has taken it in.
    std::function<void(std::size_t length)> OnOutput;

    // The terminal's modes now (the master side reports the slave's modes).
    termios Modes() const;
    // Every byte the program wrote.
    const std::string& Output() const { return Output_; }
    pid_t Pid() const { return Pid_; }

  private:
    void Start(const std::function<void()>& inChild, const PtyOptions& options);
    bool ReadOnce(int timeoutMs);
    void Feed(const char* bytes, std::size_t length);

    static int OnTermProp(int prop, void* value, void* user);

    int Master_ = -1;
    pid_t Pid_ = -1;
    std::optional<PtyExit> Exit_;
    std::chrono::steady_clock::time_point ExitSeenAt_{};
    rusage Usage_{};
    void* FromCharset_ = nullptr;  // iconv_t from Charset to UTF-8, or null for UTF-8
    VTerm* Vt_ = nullptr;
    VTermScreen* Screen_ = nullptr;
    std::string Output_;
    bool CursorVisible_ = true;
    bool AltScreen_ = false;
    int CursorShape_ = 0;
};

// Output and status of a program run without a terminal (standard input from /dev/null).
struct DetachedRun {
    std::string Stdout;
    std::string Stderr;
    PtyExit Exit;
};
DetachedRun RunDetached(const std::vector<std::string>& argv,
                        const std::vector<std::string>& environment,
                        const std::string& workingDirectory);

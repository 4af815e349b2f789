#include "support/pty_terminal.h"

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "common/utf8.h"

namespace {

using Clock = std::chrono::steady_clock;

int ColourIndex(const VTermColor& colour, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
        return -1;
    }
    if (VTERM_COLOR_IS_INDEXED(&colour)) {
        return colour.indexed.idx;
    }
    return -2;  // a direct colour
}

int RgbOf(const VTermColor& colour) {
    if (!VTERM_COLOR_IS_RGB(&colour)) {
        return -1;
    }
    return colour.rgb.red << 16 | colour.rgb.green << 8 | colour.rgb.blue;
}

void SetEnvironment(const PtyOptions& options) {
    ::clearenv();
    bool hasTerm = false, hasLang = false;
    for (const std::string& entry : options.Environment) {
        hasTerm = hasTerm || entry.rfind("TERM=", 0) == 0;
        hasLang = hasLang || entry.rfind("LANG=", 0) == 0;
        ::putenv(const_cast<char*>(entry.c_str()));
    }
    if (!hasTerm) {
        ::setenv("TERM", options.Term.c_str(), 1);
    }
    if (!hasLang) {
        ::setenv("LANG", options.Lang.c_str(), 1);
    }
    if (std::getenv("PATH") == nullptr) {
        ::setenv("PATH", "/usr/bin:/bin", 1);
    }
}

PtyExit ExitOf(int waitStatus) {
    PtyExit exit;
    if (WIFEXITED(waitStatus)) {
        exit.Exited = true;
        exit.Status = WEXITSTATUS(waitStatus);
    } else if (WIFSIGNALED(waitStatus)) {
        exit.Signal = WTERMSIG(waitStatus);
    }
    return exit;
}

void OnVtermOutput(const char* bytes, std::size_t length, void* user) {
    int master = *static_cast<int*>(user);
    if (master >= 0) {
        ssize_t ignored = ::write(master, bytes, length);
        (void)ignored;
    }
}

}  // namespace

PtyTerminal::PtyTerminal(std::vector<std::string> argv, PtyOptions options) {
    Start(
        [&argv] {
            std::vector<char*> args;
            for (std::string& arg : argv) {
                args.push_back(arg.data());
            }
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        },
        options);
}

PtyTerminal::PtyTerminal(std::function<int()> body, PtyOptions options) {
    Start(
        [&body] {
            int status = 99;
            try {
                status = body();
            } catch (...) {
                status = 98;
            }
            std::fflush(nullptr);
            ::_exit(status);
        },
        options);
}

void PtyTerminal::Start(const std::function<void()>& inChild, const PtyOptions& options) {
    if (!options.Charset.empty()) {
        iconv_t from = ::iconv_open("UTF-8", options.Charset.c_str());
        if (from == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error("iconv cannot read " + options.Charset);
        }
        FromCharset_ = from;
    }
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.Rows);
    size.ws_col = static_cast<unsigned short>(options.Columns);
    Vt_ = vterm_new(options.Rows, options.Columns);
    vterm_set_utf8(Vt_, 1);
    vterm_output_set_callback(Vt_, OnVtermOutput, &Master_);
    Screen_ = vterm_obtain_screen(Vt_);
    static VTermScreenCallbacks callbacks{};
    callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
        return OnTermProp(prop, value, user);
    };
    vterm_screen_set_callbacks(Screen_, &callbacks, this);
    vterm_screen_enable_altscreen(Screen_, 1);
    vterm_screen_reset(Screen_, 1);

    std::fflush(nullptr);
    Pid_ = ::forkpty(&Master_, nullptr, nullptr, &size);
    if (Pid_ < 0) {
        throw std::runtime_error("forkpty failed");
    }
    if (Pid_ == 0) {
        if (!options.WorkingDirectory.empty() && ::chdir(options.WorkingDirectory.c_str()) != 0) {
            ::_exit(126);
        }
        SetEnvironment(options);
        inChild();
        ::_exit(127);
    }
    ::fcntl(Master_, F_SETFD, FD_CLOEXEC);
}

PtyTerminal::~PtyTerminal() {
    if (Pid_ > 0 && !Exit_) {
        ::kill(Pid_, SIGKILL);
        int status = 0;
        ::waitpid(Pid_, &status, 0);
    }
    if (Master_ >= 0) {
        ::close(Master_);
    }
    if (Vt_ != nullptr) {
        vterm_free(Vt_);
    }
    if (FromCharset_ != nullptr) {
        ::iconv_close(static_cast<iconv_t>(FromCharset_));
    }
}

int PtyTerminal::OnTermProp(int prop, void* value, void* user) {
    auto* self = static_cast<PtyTerminal*>(user);
    auto* v = static_cast<VTermValue*>(value);
    switch (prop) {
        case VTERM_PROP_CURSORVISIBLE:
            self->CursorVisible_ = v->boolean != 0;
            break;
        case VTERM_PROP_ALTSCREEN:
            self->AltScreen_ = v->boolean != 0;
            break;
        case VTERM_PROP_CURSORSHAPE:
            self->CursorShape_ = v->number;
            break;
        default:
            break;
    }
    return 1;
}

void PtyTerminal::Feed(const char* bytes, std::size_t length) {
    Output_.append(bytes, length);
    if (FromCharset_ != nullptr) {
        // A single-byte character set: each byte on its own, whatever is left of the last read.
        for (std::size_t i = 0; i < length; ++i) {
            char in = bytes[i];
            char* inAt = &in;
            std::size_t inLeft = 1;
            char out[8];
            char* outAt = out;
            std::size_t outLeft = sizeof out;
            if (::iconv(static_cast<iconv_t>(FromCharset_), &inAt, &inLeft, &outAt, &outLeft) ==
                static_cast<std::size_t>(-1)) {
                vterm_input_write(Vt_, "\xEF\xBF\xBD", 3);  // U+FFFD: not in the set
            } else {
                vterm_input_write(Vt_, out, sizeof out - outLeft);
            }
        }
    } else {
        vterm_input_write(Vt_, bytes, length);
    }
    if (OnOutput) {
        OnOutput(length);
    }
}

bool PtyTerminal::ReadOnce(int timeoutMs) {
    if (Master_ < 0) {
        return false;
    }
    pollfd fd{Master_, POLLIN, 0};
    if (::poll(&fd, 1, timeoutMs) <= 0 || (fd.revents & POLLIN) == 0) {
        return false;
    }
    char bytes[4096];
    ssize_t n = ::read(Master_, bytes, sizeof bytes);
    if (n <= 0) {
        return false;  // EIO: nothing holds the terminal open any more
    }
    Feed(bytes, static_cast<std::size_t>(n));
    return true;
}

void PtyTerminal::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(Master_, bytes.data(), bytes.size());
        if (n <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

bool PtyTerminal::WaitFor(const std::function<bool()>& condition,
                          std::chrono::milliseconds timeout) {
    auto end = Clock::now() + timeout;
    while (!condition()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        if (!ReadOnce(static_cast<int>(std::min<long long>(left.count(), 50)))) {
            // Nothing to read: see whether the program ended, then keep waiting.
            if (!Exit_) {
                int status = 0;
                if (::wait4(Pid_, &status, WNOHANG, &Usage_) == Pid_) {
                    ExitSeenAt_ = Clock::now();
                    Exit_ = ExitOf(status);
                    while (ReadOnce(20)) {
                    }
                }
            } else {
                ::poll(nullptr, 0, 10);
            }
        }
    }
    return true;
}

bool PtyTerminal::WaitForText(std::string_view utf8, std::chrono::milliseconds timeout) {
    return WaitFor([&] { return ScreenContains(utf8); }, timeout);
}

void PtyTerminal::Pump(std::chrono::milliseconds duration) {
    WaitFor([] { return false; }, duration);
}

bool PtyTerminal::WaitForQuiet(std::chrono::milliseconds quietFor,
                               std::chrono::milliseconds timeout) {
    auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
        if (!ReadOnce(static_cast<int>(quietFor.count()))) {
            return true;
        }
    }
    return false;
}

std::string PtyTerminal::Row(int row) const {
    int rows = 0, columns = 0;
    vterm_get_size(Vt_, &rows, &columns);
    std::string text;
    for (int column = 1; column <= columns; ++column) {
        char32_t c = CellAt(column, row).Char;
        AppendUtf8(text, c == 0 ? U' ' : c);
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

std::string PtyTerminal::Dump() const {
    int rows = 0, columns = 0;
    vterm_get_size(Vt_, &rows, &columns);
    std::string text;
    for (int row = 1; row <= rows; ++row) {
        text += Row(row) + "\n";
    }
    return text;
}

bool PtyTerminal::ScreenContains(std::string_view utf8) const {
    return Dump().find(utf8) != std::string::npos;
}

PtyCell PtyTerminal::CellAt(int column, int row) const {
    VTermScreenCell cell{};
    VTermPos pos{row - 1, column - 1};
    PtyCell result;
    if (vterm_screen_get_cell(Screen_, pos, &cell) == 0) {
        return result;
    }
    result.Char = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
    VTermColor fg = cell.fg, bg = cell.bg;
    result.Foreground = ColourIndex(fg, true);
    result.Background = ColourIndex(bg, false);
    result.ForegroundRgb = result.Foreground == -2 ? RgbOf(fg) : -1;
    result.BackgroundRgb = result.Background == -2 ? RgbOf(bg) : -1;
    result.Bold = cell.attrs.bold != 0;
    result.Blink = cell.attrs.blink != 0;
    result.Reverse = cell.attrs.reverse != 0;
    return result;
}

int PtyTerminal::CursorColumn() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(Vt_), &pos);
    return pos.col + 1;
}

int PtyTerminal::CursorRow() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(Vt_), &pos);
    return pos.row + 1;
}

void PtyTerminal::Resize(int columns, int rows) {
    vterm_set_size(Vt_, rows, columns);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(Master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH to the program
}

void PtyTerminal::Signal(int signalNumber) {
    ::kill(Pid_, signalNumber);
}

void PtyTerminal::HangUp() {
    ::close(Master_);
    Master_ = -1;
}

std::optional<PtyExit> PtyTerminal::WaitForExit(std::chrono::milliseconds timeout) {
    WaitFor([this] { return Exit_.has_value(); }, timeout);
    return Exit_;
}

termios PtyTerminal::Modes() const {
    termios modes{};
    ::tcgetattr(Master_, &modes);
    return modes;
}

DetachedRun RunDetached(const std::vector<std::string>& argv,
                        const std::vector<std::string>& environment,
                        const std::string& workingDirectory) {
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();  // no controlling terminal either
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        for (int fd : {out[0], out[1], err[0], err[1], null}) {
            ::close(fd);
        }
        if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0) {
            ::_exit(126);
        }
        ::clearenv();
        for (const std::string& entry : environment) {
            ::putenv(const_cast<char*>(entry.c_str()));
        }
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    DetachedRun run;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    auto end = Clock::now() + std::chrono::seconds(10);
    while (open > 0 && Clock::now() < end) {
        if (::poll(fds, 2, 100) <= 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) != 0) {
                char bytes[4096];
                ssize_t n = ::read(fds[i].fd, bytes, sizeof bytes);
                if (n <= 0) {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                } else {
                    (i == 0 ? run.Stdout : run.Stderr).append(bytes, static_cast<std::size_t>(n));
                }
            }
        }
    }
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) {
            ::close(fd.fd);
            ::kill(pid, SIGKILL);
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.Exit = ExitOf(status);
    return run;
}

PtyOptions InFolder(const std::string& path) {
    PtyOptions options;
    options.WorkingDirectory = path;
    return options;
}

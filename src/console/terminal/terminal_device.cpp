#include "console/terminal/terminal_device.h"

#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <deque>

#include "console/key_decoder.h"
#include "console/program_exit.h"
#include "console/terminal/curses_session.h"
#include "console/terminal/speaker.h"
#include "console/terminal/terminal_glyphs.h"
#include "console/terminal/terminal_lifetime.h"
#include "console/terminal/terminfo_text.h"

namespace {

// volatile: the store must stay, or leak checkers see no pointer to the open speaker at exit
Speaker* volatile SpeakerLeftOpen = nullptr;  // the speaker after Close, until the process ends

constexpr char TooSmallNotice[] = "Please enlarge the terminal to at least 80x25";

// Cursor styles of the terminfo Ss capability.
constexpr int CursorStyleBlock = 2;
constexpr int CursorStyleUnderline = 4;

struct KeyName {
    const char* Capability;
    std::uint8_t Scan;
};

constexpr KeyName TerminfoKeys[] = {
    {"kcuu1", ScanUp},   {"kcud1", ScanDown},   {"kcub1", ScanLeft},   {"kcuf1", ScanRight},
    {"khome", ScanHome}, {"kend", ScanEnd},     {"kich1", ScanInsert}, {"kdch1", ScanDelete},
    {"kpp", ScanPageUp}, {"knp", ScanPageDown}, {"kf1", ScanF1},       {"kf2", ScanF1 + 1},
    {"kf3", ScanF1 + 2}, {"kf4", ScanF1 + 3},   {"kf5", ScanF1 + 4},   {"kf6", ScanF1 + 5},
    {"kf7", ScanF1 + 6}, {"kf8", ScanF1 + 7},   {"kf9", ScanF1 + 8},   {"kf10", ScanF1 + 9},
    {"kf11", ScanF11},   {"kf12", ScanF12},
};

MonoTime ReadClock(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return MonoTime(static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
}

// Milliseconds for poll from now to deadline, rounded up so that the wait never ends early.
int PollTimeoutMs(MonoTime now, MonoTime deadline) {
    if (deadline == MonoTime::max()) {
        return -1;
    }
    if (deadline <= now) {
        return 0;
    }
    std::int64_t nanos = (deadline - now).count();
    std::int64_t ms = (nanos + 999'999) / 1'000'000;
    return ms > 1'000'000 ? 1'000'000 : static_cast<int>(ms);
}

class CursesTerminal final : public TerminalDevice {
  public:
    CursesTerminal() {
        for (const KeyName& key : TerminfoKeys) {
            if (const char* bytes = TerminfoString(key.Capability)) {
                KeyDecoderAdd(Decoder_, bytes, key.Scan);
            }
        }
        KeyDecoderAddCommonSequences(Decoder_);
        Speaker_ = OpenSpeaker();
        WakeTimerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        HasCursorStyles_ = TerminfoString("Ss") != nullptr;
        FollowSize();
    }

    ~CursesTerminal() override {
        if (!Closed_) {
            Closed_ = true;
            CloseCursesSession(nullptr);
        }
        if (WakeTimerFd_ >= 0) {
            ::close(WakeTimerFd_);
        }
    }

    void Close(const TextScreen& lastScreen) override {
        if (Closed_) {
            return;
        }
        Closed_ = true;
        Flush();
        if (Speaker_) {
            Speaker_->Tone(Now(), 0);
        }
        CloseCursesSession(&lastScreen);
        // The sound device stays open until the process ends, which stops it anyway: closing it
        // makes SDL play out two buffers of silence and join its thread, over 20 ms more between
        // the last key and the exit. It stays reachable, so leak checkers do not report it.
        SpeakerLeftOpen = Speaker_.release();
    }

    void Present(TextScreen& screen) override {
        Shown_ = &screen;
        if (!TooSmall_) {
            for (int row = 0; row < ScreenRows; ++row) {
                if (screen.DirtyRows[static_cast<std::size_t>(row)]) {
                    DrawRow(screen, row);
                }
            }
            PlaceCursor(screen);
            wnoutrefresh(stdscr);
            Unflushed_ = true;
        }
        screen.DirtyRows.fill(false);
    }

    MonoTime Now() override { return ReadClock(CLOCK_MONOTONIC); }

    WallReading WallClock() override {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        std::tm local{};
        ::localtime_r(&now.tv_sec, &local);
        return WallReading{local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec};
    }

    bool WaitForKey(MonoTime deadline) override {
        Flush();
        for (;;) {
            ActOnSignals();
            if (!Keys_.empty()) {
                return true;
            }
            MonoTime now = Now();
            ExpireDecoder(now);
            if (!Keys_.empty()) {
                return true;
            }
            MonoTime wake = std::min(deadline, KeyDecoderDeadline(Decoder_));
            pollfd fds[3] = {
                {STDIN_FILENO, POLLIN, 0}, {WakeReadFd(), POLLIN, 0}, {WakeTimerFd_, POLLIN, 0}};
            int timeoutMs = ArmWakeTimer(now, wake);
            int ready = ::poll(fds, WakeTimerFd_ >= 0 ? 3 : 2, timeoutMs);
            if (ready < 0 && errno != EINTR) {
                HangUp();
            }
            if (ready > 0) {
                if ((fds[1].revents & POLLIN) != 0) {
                    DrainWakePipe();
                }
                if (WakeTimerFd_ >= 0 && (fds[2].revents & POLLIN) != 0) {
                    std::uint64_t expiries = 0;
                    ssize_t got = ::read(WakeTimerFd_, &expiries, sizeof expiries);
                    (void)got;
                }
                if ((fds[0].revents & POLLIN) != 0) {
                    ReadInput();
                } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
                    HangUp();
                }
            }
            ExpireDecoder(Now());
            if (!Keys_.empty()) {
                return true;
            }
            if (Now() >= deadline) {
                ActOnSignals();
                return false;
            }
        }
    }

    std::uint8_t PeekKey() override { return Keys_.empty() ? 0 : Keys_.front(); }

    std::uint8_t TakeKey() override {
        if (Keys_.empty()) {
            return 0;
        }
        std::uint8_t key = Keys_.front();
        Keys_.pop_front();
        return key;
    }

    void SleepUntil(MonoTime deadline) override {
        Flush();
        timespec until{};
        until.tv_sec = static_cast<time_t>(deadline.count() / 1'000'000'000LL);
        until.tv_nsec = static_cast<long>(deadline.count() % 1'000'000'000LL);
        for (;;) {
            ActOnSignals();
            int result = ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
            if (result != EINTR) {
                break;
            }
        }
        ActOnSignals();
    }

    void Tone(MonoTime stamp, std::uint16_t hz) override {
        Flush();
        Speaker_->Tone(stamp, hz);
    }
    void Beep(MonoTime stamp) override {
        Flush();
        Speaker_->Beep(stamp);
    }

    void SetCursorShape(std::uint8_t start, std::uint8_t end) override {
        Flush();
        if ((start & 0x20) != 0) {
            if (!CursorHidden_) {
                curs_set(0);
                CursorHidden_ = true;
            }
            return;
        }
        // A shape of one to three scan lines is an underline; a taller one (or a split one) a
        // block.
        bool tall = end < start || end - start >= 3;
        if (CursorHidden_ || tall != CursorTall_) {
            if (HasCursorStyles_) {
                curs_set(1);
                std::string out;
                AppendCapability(out, "Ss", tall ? CursorStyleBlock : CursorStyleUnderline);
                std::fflush(stdout);
                WriteAll(STDOUT_FILENO, out);
                Session().CursorStylesUsed = true;
            } else {
                curs_set(tall ? 2 : 1);
            }
        }
        CursorHidden_ = false;
        CursorTall_ = tall;
    }

    bool IsMonochrome() override { return !Session().HasColours; }

  private:
    // Screen changes go out together when the game next waits, sounds or changes the cursor, so
    // that a burst of console calls (move, write, clear, move back) costs one update of the
    // terminal, without the cursor moves and colour resets in between.
    void Flush() {
        if (Unflushed_) {
            Unflushed_ = false;
            doupdate();
        }
    }

    // poll's own timeout counts whole milliseconds, and the kernel lets it end late by up to
    // 0.1% of its length (a millisecond on a one-second wait): a timer at the absolute deadline
    // wakes on time. Returns the poll timeout that goes with it.
    int ArmWakeTimer(MonoTime now, MonoTime wake) {
        if (WakeTimerFd_ < 0) {
            return PollTimeoutMs(now, wake);
        }
        itimerspec at{};  // all zero: disarmed, so an earlier expiry does not wake this wait
        if (wake != MonoTime::max() && wake > now) {
            at.it_value.tv_sec = static_cast<time_t>(wake.count() / 1'000'000'000LL);
            at.it_value.tv_nsec = static_cast<long>(wake.count() % 1'000'000'000LL);
        }
        if (::timerfd_settime(WakeTimerFd_, TFD_TIMER_ABSTIME, &at, nullptr) != 0) {
            return PollTimeoutMs(now, wake);
        }
        return wake <= now ? 0 : -1;
    }

    void DrawRow(const TextScreen& screen, int row) {
        for (int column = 0; column < ScreenColumns; ++column) {
            const Cell& cell =
                screen.Cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
            CellLook look = LookFor(cell.Attr, Session().Colours);
            attr_t attrs = A_NORMAL;
            attrs |= look.Bold ? A_BOLD : A_NORMAL;
            attrs |= look.Blink ? A_BLINK : A_NORMAL;
            attrs |= look.Reverse ? A_REVERSE : A_NORMAL;
            Glyph glyph = GlyphFor(cell.Char, Session().Unicode);
            if (glyph.Kind == GlyphKind::Unicode) {
                wchar_t text[2] = {static_cast<wchar_t>(glyph.Value), L'\0'};
                cchar_t shown;
                setcchar(&shown, text, attrs, look.Pair, nullptr);
                mvwadd_wch(stdscr, row, column, &shown);
            } else {
                chtype base = glyph.Kind == GlyphKind::LineDrawing
                                  ? NCURSES_ACS(static_cast<unsigned char>(glyph.Value))
                                  : static_cast<chtype>(glyph.Value);
                mvwaddch(stdscr, row, column,
                         base | attrs | static_cast<chtype>(COLOR_PAIR(look.Pair)));
            }
        }
    }

    void PlaceCursor(const TextScreen& screen) {
        int row = std::clamp(screen.CursorRow, 1, ScreenRows) - 1;
        int column = std::clamp(screen.CursorColumn, 1, ScreenColumns) - 1;
        wmove(stdscr, row, column);
    }

    // Takes the terminal's new size; below 80x25 a notice replaces the game until it is larger.
    void FollowSize() {
        winsize size{};
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
            resizeterm(size.ws_row, size.ws_col);
        }
        TooSmall_ = LINES < ScreenRows || COLS < ScreenColumns;
        werase(stdscr);
        clearok(curscr, TRUE);
        if (TooSmall_) {
            wattrset(stdscr, A_NORMAL);
            mvwaddnstr(stdscr, 0, 0, TooSmallNotice, COLS);
            wrefresh(stdscr);
        } else if (Shown_ != nullptr) {
            Shown_->MarkAllDirty();
            Present(*Shown_);
            Flush();
        } else {
            wrefresh(stdscr);
        }
    }

    void ActOnSignals() {
        if (int signalNumber = TakeTerminatingSignal()) {
            throw ProgramExit{128 + signalNumber, signalNumber};
        }
        bool resumed = TakeResume();
        if (resumed) {
            // Back from a stop: the game's terminal modes again, and the whole screen redrawn.
            reset_prog_mode();
        }
        if (TakeResize() || resumed) {
            FollowSize();
        }
    }

    [[noreturn]] void HangUp() { throw ProgramExit{128 + SIGHUP, SIGHUP}; }

    void ReadInput() {
        unsigned char bytes[256];
        ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            return;
        }
        if (n <= 0) {
            HangUp();  // end of input or EIO: the terminal is gone
        }
        MonoTime at = Now();
        for (ssize_t i = 0; i < n; ++i) {
            KeyBytes out;
            KeyDecoderFeed(Decoder_, bytes[i], at, out);
            Queue(out);
        }
    }

    void ExpireDecoder(MonoTime now) {
        KeyBytes out;
        KeyDecoderExpire(Decoder_, now, out);
        Queue(out);
    }

    void Queue(const KeyBytes& out) {
        for (std::uint8_t i = 0; i < out.Count; ++i) {
            Keys_.push_back(out.Bytes[i]);
        }
    }

    KeyDecoder Decoder_;
    int WakeTimerFd_ = -1;
    std::deque<std::uint8_t> Keys_;
    std::unique_ptr<Speaker> Speaker_;
    TextScreen* Shown_ = nullptr;
    bool TooSmall_ = false;
    bool HasCursorStyles_ = false;
    bool CursorHidden_ = false;
    bool CursorTall_ = false;
    bool Closed_ = false;
    bool Unflushed_ = false;  // the curses screen holds changes not yet sent
};

}  // namespace

std::unique_ptr<TerminalDevice> OpenTerminalDevice(std::string& whyNot) {
    if (!OpenCursesSession(whyNot)) {
        return nullptr;
    }
    return std::make_unique<CursesTerminal>();
}

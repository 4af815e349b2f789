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

#include "console/key_decoder.h"
#include "console/mono_time.h"
#include "console/program_exit.h"
#include "console/terminal/curses_session.h"
#include "console/terminal/small_terminal_notice.h"
#include "console/terminal/speaker.h"
#include "console/terminal/terminal_glyphs.h"
#include "console/terminal/terminal_keyboard.h"
#include "console/terminal/terminal_lifetime.h"
#include "console/terminal/terminfo_text.h"

namespace {

// volatile: the store must stay, or leak checkers see no pointer to the open speaker at exit
Speaker* volatile SpeakerLeftOpen = nullptr;  // the speaker after Close, until the process ends

MonoTime Later(MonoTime at, MonoTime by) {
    return at >= MonoTime::max() - by ? MonoTime::max() : at + by;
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
        SetUpKeyboard(Keyboard_);
        Speaker_ = OpenSpeaker();
        WakeTimerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        SureAwakeAt_ = RawNow();
        SetGameCursorColour();
        // The PC's visible cursor from the first screen on, not the terminal's own shape.
        SetCursorShape(6, 7);
        FollowSize();
    }

    ~CursesTerminal() override {
        ShowingScreen(nullptr, TerminalColumns_);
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
            Speaker_->Tone(RawNow(), 0);
        }
        CloseCursesSession(&lastScreen);
        // The sound device stays open until the process ends, which stops it anyway: closing it
        // makes SDL play out two buffers of silence and join its thread, over 20 ms more between
        // the last key and the exit. It stays reachable, so leak checkers do not report it.
        SpeakerLeftOpen = Speaker_.release();
    }

    void Present(TextScreen& screen) override {
        Shown_ = &screen;
        ShowingScreen(Shown_, TerminalColumns_);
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

    // The game's clock stands still while the terminal is too small: time behind the notice is
    // left out of both clocks.
    MonoTime Now() override { return RawNow() - PausedTotal_; }

    WallReading WallClock() override {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        std::int64_t nanos = now.tv_sec * 1'000'000'000LL + now.tv_nsec - PausedTotal_.count();
        now.tv_sec = static_cast<time_t>(nanos / 1'000'000'000LL);
        now.tv_nsec = static_cast<long>(nanos % 1'000'000'000LL);
        std::tm local{};
        ::localtime_r(&now.tv_sec, &local);
        return WallReading{local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec};
    }

    bool WaitForKey(MonoTime deadline) override {
        Flush();
        for (;;) {
            ActOnSignals();
            if (!TypeAheadEmpty(Keyboard_.Keys)) {
                return true;
            }
            MonoTime now = RawNow();
            ExpireKeyboard(Keyboard_, now);
            if (!TypeAheadEmpty(Keyboard_.Keys)) {
                return true;
            }
            MonoTime rawDeadline = Later(deadline, PausedTotal_);
            MonoTime wake = std::min(rawDeadline, KeyDecoderDeadline(Keyboard_.Decoder));
            AwaitInput(now, wake);
            ExpireKeyboard(Keyboard_, RawNow());
            if (!TypeAheadEmpty(Keyboard_.Keys)) {
                return true;
            }
            if (Now() >= deadline) {
                ActOnSignals();
                if (!TypeAheadEmpty(Keyboard_.Keys)) {
                    return true;  // typed while the game stood behind the notice
                }
                if (Now() >= deadline) {
                    return false;
                }
            }
        }
    }

    std::uint8_t PeekKey() override { return TypeAheadPeek(Keyboard_.Keys); }
    std::uint8_t TakeKey() override { return TypeAheadTake(Keyboard_.Keys); }

    void SleepUntil(MonoTime deadline) override {
        Flush();
        for (;;) {
            ActOnSignals();
            MonoTime rawDeadline = Later(deadline, PausedTotal_);
            timespec until{};
            until.tv_sec = static_cast<time_t>(rawDeadline.count() / 1'000'000'000LL);
            until.tv_nsec = static_cast<long>(rawDeadline.count() % 1'000'000'000LL);
            SureAwakeAt_ = RawNow();
            int result = ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
            if (result != EINTR && (result != 0 || Now() >= deadline)) {
                break;
            }
        }
        // Keys typed meanwhile go to the keyboard buffer now, as they would have on the PC.
        TakeWaitingInput();
        ActOnSignals();
    }

    void Tone(MonoTime stamp, std::uint16_t hz) override {
        Flush();
        SoundingHz_ = hz;
        Speaker_->Tone(stamp + PausedTotal_, hz);
    }
    void Beep(MonoTime stamp) override {
        Flush();
        Speaker_->Beep(stamp + PausedTotal_);
    }

    void SetCursorShape(std::uint8_t start, std::uint8_t end) override {
        Flush();
        ShapeStart_ = start;
        ShapeEnd_ = end;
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
        if (!ShapeSet_ || CursorHidden_ || tall != CursorTall_) {
            if (Session().Cursor.Shapes != CursorShapes::None) {
                curs_set(1);
                std::string out;
                AppendCursorStyle(out, Session().Cursor,
                                  tall ? CursorStyleBlock : CursorStyleUnderline);
                std::fflush(stdout);
                WriteAll(STDOUT_FILENO, out);
                Session().CursorStylesUsed = true;
            } else {
                curs_set(tall ? 2 : 1);
            }
        }
        CursorHidden_ = false;
        CursorTall_ = tall;
        ShapeSet_ = true;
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
            const Glyph& glyph = Session().Glyphs.Of[cell.Char];
            if (glyph.Kind == GlyphKind::Character) {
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

    // Takes the terminal's new size, as much of it as the game can use; below 80x25 a notice
    // replaces the game until it is larger.
    void FollowSize() {
        winsize size{};
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
            resizeterm(std::min<int>(size.ws_row, CursesMaxRows),
                       std::min<int>(size.ws_col, CursesMaxColumns));
            TerminalColumns_ = size.ws_col;
            ShowingScreen(Shown_, TerminalColumns_);
        }
        TooSmall_ = LINES < ScreenRows || COLS < ScreenColumns;
        CellLook margin = LookFor(MarginAttr, Session().Colours);
        // The blanks around the game's screen are black; the game's own cells carry their pairs.
        wbkgdset(stdscr, static_cast<chtype>(' ') | static_cast<chtype>(COLOR_PAIR(margin.Pair)));
        werase(stdscr);
        wbkgdset(stdscr, static_cast<chtype>(' '));
        clearok(curscr, TRUE);
        if (TooSmall_) {
            wattrset(stdscr, A_NORMAL);
            NoticeLayout notice = LayOutSmallTerminalNotice(COLS, LINES);
            for (int line = 0; line < notice.Count; ++line) {
                mvwaddnstr(stdscr, line, 0, notice.Lines[line].data(),
                           static_cast<int>(notice.Lines[line].size()));
            }
            wrefresh(stdscr);
            return;
        }
        if (Shown_ != nullptr) {
            Shown_->MarkAllDirty();
            Present(*Shown_);
            Flush();
        } else {
            wrefresh(stdscr);
        }
        int cursorRow = 0, cursorColumn = 0;
        getyx(stdscr, cursorRow, cursorColumn);
        PaintFarMargin(size.ws_row, size.ws_col, cursorRow, cursorColumn);
    }

    // Acts on the signals that arrived; behind the small-terminal notice, holds the game until
    // the terminal is large enough.
    void ActOnSignals() {
        TakeSignals();
        if (TooSmall_) {
            StandStill();
        }
    }

    void TakeSignals() {
        if (int signalNumber = TakeTerminatingSignal()) {
            throw ProgramExit{128 + signalNumber, signalNumber};
        }
        bool resumed = false;
        if (TakeStopRequest()) {
            StopAndContinue();
            resumed = true;
        } else if (TakeResume()) {
            // Back from a stop that the game did not see coming (SIGSTOP): it began at the
            // earliest when the wait that the continue broke began, and the game's clock leaves
            // out the time since then. The game's terminal modes again.
            if (!StandingStill_) {
                PausedTotal_ += RawNow() - SureAwakeAt_;
            }
            reset_prog_mode();
            resumed = true;
        }
        SureAwakeAt_ = RawNow();
        if (TakeResize() || resumed) {
            FollowSize();  // and the whole screen redrawn
        }
    }

    // Stopped as asked (SIGTSTP): the terminal goes back as at the close, with the tone silent,
    // until the process is continued; then the game takes the terminal again and its clocks go
    // on from where they stood.
    void StopAndContinue() {
        Flush();
        MonoTime stoppedAt = RawNow();
        if (SoundingHz_ != 0) {
            Speaker_->Tone(stoppedAt, 0);
        }
        SuspendCursesSession();
        StopThisProcess();
        TakeResume();
        ResumeCursesSession();
        MonoTime continuedAt = RawNow();
        if (!StandingStill_) {
            PausedTotal_ += continuedAt - stoppedAt;
        }
        if (SoundingHz_ != 0) {
            Speaker_->Tone(continuedAt, SoundingHz_);
        }
        // The cursor's shape again, as the game last set it.
        ShapeSet_ = false;
        CursorHidden_ = false;
        SetCursorShape(ShapeStart_, ShapeEnd_);
    }

    // The game stands still behind the notice: its clocks stop, its tone falls silent, keys
    // typed meanwhile stay queued. Returns once the terminal is large enough again.
    void StandStill() {
        MonoTime pausedAt = RawNow();
        if (SoundingHz_ != 0) {
            Speaker_->Tone(pausedAt, 0);
        }
        StandingStill_ = true;  // a stop meanwhile is part of this pause
        while (TooSmall_) {
            AwaitInput(RawNow(), MonoTime::max());
            TakeSignals();
        }
        StandingStill_ = false;
        MonoTime resumedAt = RawNow();
        PausedTotal_ += resumedAt - pausedAt;
        if (SoundingHz_ != 0) {
            Speaker_->Tone(resumedAt, SoundingHz_);
        }
    }

    static MonoTime RawNow() { return MonotonicNow(); }

    // Sleeps until typed bytes, a signal or the raw clock's wake time (MonoTime::max(): none),
    // and reads what was typed.
    void AwaitInput(MonoTime now, MonoTime wake) {
        pollfd fds[3] = {
            {STDIN_FILENO, POLLIN, 0}, {WakeReadFd(), POLLIN, 0}, {WakeTimerFd_, POLLIN, 0}};
        int timeoutMs = ArmWakeTimer(now, wake);
        SureAwakeAt_ = RawNow();
        int ready = ::poll(fds, WakeTimerFd_ >= 0 ? 3 : 2, timeoutMs);
        if (ready < 0 && errno != EINTR) {
            HangUp();
        }
        if (ready <= 0) {
            return;
        }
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

    // Reads what was typed during a sleep, without waiting.
    void TakeWaitingInput() {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, 0) > 0 && (input.revents & POLLIN) != 0) {
            ReadInput();
        }
    }

    [[noreturn]] void HangUp() { throw ProgramExit{128 + SIGHUP, SIGHUP}; }

    // Reads everything typed so far into the keyboard: keys beyond its 15 are dropped now, as
    // they were typed, not later.
    void ReadInput() {
        InputRead read = InputRead::Some;
        while (read == InputRead::Some) {
            read = ReadKeyboardInput(Keyboard_, RawNow());
            pollfd input{STDIN_FILENO, POLLIN, 0};
            if (read == InputRead::Some && ::poll(&input, 1, 0) <= 0) {
                break;
            }
        }
        if (read == InputRead::Closed) {
            HangUp();  // end of input or EIO: the terminal is gone
        }
    }

    TerminalKeyboard Keyboard_;
    int WakeTimerFd_ = -1;
    // Time the game stood still: behind the small-terminal notice, or stopped.
    MonoTime PausedTotal_{0};
    // The last moment the process is known not to have been stopped: a continue without a stop
    // request leaves out the time since then.
    MonoTime SureAwakeAt_{0};
    bool StandingStill_ = false;
    int TerminalColumns_ = ScreenColumns;
    std::uint16_t SoundingHz_ = 0;  // the game's tone, given back after a pause
    std::unique_ptr<Speaker> Speaker_;
    TextScreen* Shown_ = nullptr;
    bool TooSmall_ = false;
    std::uint8_t ShapeStart_ = 6, ShapeEnd_ = 7;  // the shape the game last set
    bool CursorHidden_ = false;
    bool CursorTall_ = false;
    bool ShapeSet_ = false;  // a visible shape was sent: until then the terminal shows its own
    bool Closed_ = false;
    bool Unflushed_ = false;  // the curses screen holds changes not yet sent
};

}  // namespace

std::unique_ptr<TerminalDevice> OpenTerminalDevice(const TerminalSettings& settings,
                                                   std::string& whyNot) {
    if (!OpenCursesSession(settings, whyNot)) {
        return nullptr;
    }
    return std::make_unique<CursesTerminal>();
}

// The terminal device in a pseudo-terminal: each test runs the device in a forked copy of the test
// program on an emulated 80x25 xterm and checks what the emulator shows and what comes back.

#include "console/terminal/terminal_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "console/console.h"
#include "console/terminal/device_in_pty.h"
#include "support/terminal_given_back.h"

namespace {

using namespace std::chrono_literals;

// The keys the device decodes, passed back from the forked copy through a pipe: its body shows
// READY, then writes each key it takes to the pipe until it takes '~'.
class EchoedKeys {
  public:
    EchoedKeys() { EXPECT_EQ(::pipe(Pipe_), 0); }
    ~EchoedKeys() {
        for (int fd : Pipe_) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    EchoedKeys(const EchoedKeys&) = delete;
    EchoedKeys& operator=(const EchoedKeys&) = delete;

    // The body for WithDevice, run in the forked copy.
    DeviceBody Body() {
        return [this](TerminalDevice& device, TextScreen& screen) {
            ::close(Pipe_[0]);
            Put(screen, 1, 1, "READY");
            device.Present(screen);
            for (;;) {
                std::uint8_t key = NextKey(device);
                if (key == '~') {
                    return 0;
                }
                if (::write(Pipe_[1], &key, 1) != 1) {
                    return 1;
                }
            }
        };
    }
    // Once the copy has started: the test keeps only the reading end, so the pipe ends with it.
    void Started() {
        ::close(Pipe_[1]);
        Pipe_[1] = -1;
    }
    // Reads keys until count of them have come, or none has come for 10 seconds.
    void ReadUpTo(std::size_t count) {
        pollfd ready{Pipe_[0], POLLIN, 0};
        while (Got.size() < count && ::poll(&ready, 1, 10'000) == 1) {
            char byte;
            if (::read(Pipe_[0], &byte, 1) != 1) {
                break;
            }
            Got += byte;
        }
    }
    // Reads the rest, up to the end of the pipe (once the copy has ended).
    void ReadToEnd() {
        char byte;
        while (::read(Pipe_[0], &byte, 1) == 1) {
            Got += byte;
        }
    }

    std::string Got;  // the keys read so far

  private:
    int Pipe_[2] = {-1, -1};
};

TEST(TerminalDeviceTest, EveryByteShowsAsItsGlyph) {
    PtyTerminal terminal(WithDevice([](TerminalDevice& device, TextScreen& screen) {
                             for (int byte = 0; byte < 256; ++byte) {
                                 screen.At(1 + byte % 32, 1 + byte / 32) =
                                     Cell{static_cast<std::uint8_t>(byte), 0x07};
                             }
                             Put(screen, 1, 10, "READY");
                             screen.MarkAllDirty();
                             device.Present(screen);
                             return NextKey(device) == 'q' ? 0 : 1;
                         }),
                         Options());
    ASSERT_TRUE(terminal.WaitForText("READY")) << terminal.Dump();
    for (int byte = 0; byte < 256; ++byte) {
        char32_t expected = byte == 0 ? U' ' : Cp437ToUnicode[byte];
        EXPECT_EQ(terminal.CellAt(1 + byte % 32, 1 + byte / 32).Char, expected) << "byte " << byte;
    }
    terminal.Send("q");
    std::optional<PtyExit> exit = terminal.WaitForExit();
    ASSERT_TRUE(exit && exit->Exited);
    EXPECT_EQ(exit->Status, 0);
}

TEST(TerminalDeviceTest, WithoutUtf8LinesUseTheTerminalsLineDrawingAndTheRestAscii) {
    PtyTerminal terminal(WithDevice([](TerminalDevice& device, TextScreen& screen) {
                             Put(screen, 1, 1, "\xC9\xCD\xBB\xB3\x82\x01\x81t\xC8\xCD\xBC");
                             Put(screen, 1, 2, "READY");
                             device.Present(screen);
                             return NextKey(device) == 'q' ? 0 : 1;
                         }),
                         Options("xterm-256color", "C"));
    ASSERT_TRUE(terminal.WaitForText("READY")) << terminal.Dump();
    EXPECT_EQ(terminal.Row(1), "┌─┐│e?ut└─┘");
    terminal.Send("q");
    ASSERT_TRUE(terminal.WaitForExit());
    // All the output, the reprint at the end included: none of it may still be on its way.
    for (char c : terminal.Output()) {
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "a byte outside ASCII was sent";
    }
    // The last screen is printed again the same way once the game has ended.
    EXPECT_EQ(terminal.Row(1), "┌─┐│e?ut└─┘");
}

// The terminal's own palette: its 16 colours where asked for (or where it has no more), its 8 with
// bold for bright.
TEST(TerminalDeviceTest, ColoursAndBlinkAsTheTerminalOffersThem) {
    struct Case {
        std::string Term;
        int Colours;  // 16: bright colours of their own; 8: bold for bright
    };
    TerminalSettings terminalPalette;
    terminalPalette.TerminalPalette = true;
    for (const Case& c : {Case{"xterm-256color", 16}, Case{"xterm", 8}}) {
        PtyTerminal terminal(
            WithDevice(
                [](TerminalDevice& device, TextScreen& screen) {
                    for (int fg = 0; fg < 16; ++fg) {
                        screen.At(1 + fg, 1) = Cell{'A', static_cast<std::uint8_t>(0x00 | fg)};
                        screen.At(1 + fg, 2) =
                            Cell{'B', static_cast<std::uint8_t>(0x10 * (fg & 7) | 0x07)};
                    }
                    screen.At(1, 3) = Cell{'C', 0x8C};  // blinking light red on black
                    screen.At(2, 3) = Cell{'D', 0xE4};  // background 14 shows as brown
                    Put(screen, 1, 4, "READY");
                    screen.MarkAllDirty();
                    device.Present(screen);
                    return NextKey(device) == 'q' ? 0 : 1;
                },
                terminalPalette),
            Options(c.Term));
        ASSERT_TRUE(terminal.WaitForText("READY")) << c.Term << "\n" << terminal.Dump();
        const int curses[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        for (int fg = 0; fg < 16; ++fg) {
            PtyCell cell = terminal.CellAt(1 + fg, 1);
            int expected = curses[fg & 7] + (fg >= 8 && c.Colours == 16 ? 8 : 0);
            bool bold = fg >= 8 && c.Colours == 8;
            if ((fg & 7) == 0 && c.Colours == 8) {
                // Black on black is the one combination left to the terminal's default pair.
                EXPECT_TRUE(cell.Foreground == 0 || cell.Foreground == -1) << c.Term;
            } else {
                EXPECT_EQ(cell.Foreground, expected) << c.Term << " foreground " << fg;
            }
            EXPECT_EQ(cell.Bold, bold) << c.Term << " foreground " << fg;
            EXPECT_EQ(terminal.CellAt(1 + fg, 2).Background % 8 == curses[fg & 7] ||
                          (fg == 0 && terminal.CellAt(1 + fg, 2).Background == -1),
                      true)
                << c.Term << " background " << (fg & 7);
        }
        PtyCell blinking = terminal.CellAt(1, 3);
        EXPECT_TRUE(blinking.Blink) << c.Term;
        EXPECT_EQ(blinking.Foreground, c.Colours == 16 ? 9 : 1) << c.Term;
        EXPECT_EQ(terminal.CellAt(2, 3).Background, 3) << c.Term;
        EXPECT_EQ(terminal.CellAt(2, 3).Foreground, 1) << c.Term;
        terminal.Send("q");
        ASSERT_TRUE(terminal.WaitForExit()) << c.Term;
    }
}

TEST(TerminalDeviceTest, OnlyChangedCellsAreSentAndTheCursorFollowsTheScreen) {
    PtyTerminal terminal(WithDevice([](TerminalDevice& device, TextScreen& screen) {
                             for (int row = 1; row <= 24; ++row) {
                                 Put(screen, 1, row, std::string(80, 'x'));
                             }
                             Put(screen, 1, 25, "READY");
                             device.Present(screen);
                             NextKey(device);
                             Put(screen, 40, 12, "Y");
                             screen.CursorColumn = 41;
                             screen.CursorRow = 12;
                             device.Present(screen);
                             NextKey(device);
                             return 0;
                         }),
                         Options());
    ASSERT_TRUE(terminal.WaitForText("READY")) << terminal.Dump();
    // The whole first update is in before counting: on a busy machine its last bytes may still
    // be on their way when READY shows.
    ASSERT_TRUE(terminal.WaitForQuiet()) << "the first screen never stopped coming";
    std::size_t before = terminal.Output().size();
    terminal.Send(" ");
    ASSERT_TRUE(terminal.WaitFor([&] { return terminal.CellAt(40, 12).Char == U'Y'; }));
    ASSERT_TRUE(terminal.WaitForQuiet());
    std::string sent = terminal.Output().substr(before);
    // One cell: the cursor moved to it, its colours (21 bytes as 256-colour entries), the
    // character, the colours reset and the cursor placed.
    EXPECT_LT(sent.size(), 60u) << "more than one cell's worth was sent";
    EXPECT_EQ(terminal.CursorColumn(), 41);
    EXPECT_EQ(terminal.CursorRow(), 12);
    terminal.Send(" ");
    ASSERT_TRUE(terminal.WaitForExit());
}

TEST(TerminalDeviceTest, KeysArriveAsPcKeyBytes) {
    struct Case {
        std::string Sent;
        std::string Keys;
    };
    const std::string up = std::string(1, '\0') + "\x48";
    const Case cases[] = {
        {"a", "a"},
        {"\x1b[A", up},
        {"\x1bOA", up},
        {"\x1bOP", std::string(1, '\0') + "\x3b"},
        {"\x1b[24~", std::string(1, '\0') + "\x86"},
        {"\x1b[3~", std::string(1, '\0') + "\x53"},
        {"\x7f", "\b"},
        {"\r", "\r"},
        {"\x03", "\x03"},
        {"\x1a", "\x1a"},
        {"\xc3\xa9", "\x82"},
        {"\x1b[1;5A", ""},
        {"\x1b", "\x1b"},
        // The keypad in application mode, from the terminal description and the VT set.
        {"\x1bOM", "\r"},
        {"\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy", "0123456789"},
        {"\x1bOk\x1bOm\x1bOj\x1bOo\x1bOn", "+-*/."},
        // Alt with a key: 0 and the PC's scan code.
        {"\x1b"
         "a",
         std::string(1, '\0') + "\x1e"},
        {"\x1bq", std::string(1, '\0') + "\x10"},
        {"\x1b"
         "1",
         std::string(1, '\0') + "\x78"},
        {"\x1b"
         "2",
         std::string(1, '\0') + "\x79"},
    };
    for (const Case& c : cases) {
        EchoedKeys keys;
        PtyTerminal terminal(WithDevice(keys.Body()), Options());
        keys.Started();
        ASSERT_TRUE(terminal.WaitForText("READY")) << terminal.Dump();
        terminal.Send(c.Sent);
        // The end mark goes only once the keys have come through (a lone Esc after its timeout),
        // so that a late reader never sees both in one read.
        keys.ReadUpTo(c.Keys.size());
        terminal.Send("~");
        std::optional<PtyExit> exit = terminal.WaitForExit();
        ASSERT_TRUE(exit && exit->Exited && exit->Status == 0);
        keys.ReadToEnd();
        EXPECT_EQ(keys.Got, c.Keys) << "sent " << ::testing::PrintToString(c.Sent);
    }
}

TEST(TerminalDeviceTest, ALoneEscArrivesSoonAfterItIsTyped) {
    PtyTerminal terminal(WithDevice([](TerminalDevice& device, TextScreen& screen) {
                             Put(screen, 1, 1, "READY");
                             device.Present(screen);
                             while (!device.WaitForKey(MonoTime::max())) {
                             }
                             MonoTime firstSeen = device.Now();
                             (void)firstSeen;
                             return device.TakeKey() == 27 ? 0 : 1;
                         }),
                         Options());
    ASSERT_TRUE(terminal.WaitForText("READY")) << terminal.Dump();
    auto sent = std::chrono::steady_clock::now();
    terminal.Send("\x1b");
    std::optional<PtyExit> exit = terminal.WaitForExit(2s);
    auto took = std::chrono::steady_clock::now() - sent;
    ASSERT_TRUE(exit && exit->Exited);
    EXPECT_EQ(exit->Status, 0);
    EXPECT_GE(took, 25ms) << "Esc taken before its timeout";
    EXPECT_LT(took, 500ms);
}

TEST(TerminalDeviceTest, WaitsSleepWithoutSpinningAndNeverWakeEarly) {
    PtyTerminal terminal(WithDevice([](TerminalDevice& device, TextScreen&) {
                             rusage before{}, after{};
                             ::getrusage(RUSAGE_SELF, &before);
                             MonoTime start = device.Now();
                             if (device.WaitForKey(start + 300ms)) {
                                 return 2;
                             }
                             MonoTime waited = device.Now() - start;
                             MonoTime sleepStart = device.Now();
                             device.SleepUntil(sleepStart + 200ms);
                             MonoTime slept = device.Now() - sleepStart;
                             ::getrusage(RUSAGE_SELF, &after);
                             auto cpuUs = [](const rusage& r) {
                                 return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1'000'000LL +
                                        r.ru_utime.tv_usec + r.ru_stime.tv_usec;
                             };
                             if (waited < 300ms || waited > 400ms) {
                                 return 3;
                             }
                             if (slept < 200ms || slept > 300ms) {
                                 return 4;
                             }
                             if (cpuUs(after) - cpuUs(before) > 50'000) {
                                 return 5;  // spinning
                             }
                             return 0;
                         }),
                         Options());
    std::optional<PtyExit> exit = terminal.WaitForExit(5s);
    ASSERT_TRUE(exit && exit->Exited);
    EXPECT_EQ(exit->Status, 0);
}

TEST(TerminalDeviceTest, KeysTypedDuringASleepStayQueued) {
    PtyTerminal terminal(WithDevice([](TerminalDevice& device, TextScreen& screen) {
                             Put(screen, 1, 1, "SLEEPING");
                             device.Present(screen);
                             device.SleepUntil(device.Now() + 400ms);
                             if (!device.WaitForKey(device.Now())) {
                                 return 2;
                             }
                             return device.TakeKey() == 'k' && device.WaitForKey(device.Now()) &&
                                            device.TakeKey() == 'j'
                                        ? 0
                                        : 3;
                         }),
                         Options());
    ASSERT_TRUE(terminal.WaitForText("SLEEPING")) << terminal.Dump();
    terminal.Send("kj");
    std::optional<PtyExit> exit = terminal.WaitForExit(5s);
    ASSERT_TRUE(exit && exit->Exited);
    EXPECT_EQ(exit->Status, 0);
}

TEST(TerminalDeviceTest, ASmallTerminalShowsANoticeAndTheScreenComesBackWhenLarger) {
    // xterm erases in the current colour (bce); tmux's description says it does not, so there
    // the margin's blanks are written.
    for (const char* term : {"xterm-256color", "tmux-256color"}) {
        PtyTerminal terminal(WithDevice([](TerminalDevice& device, TextScreen& screen) {
                                 Put(screen, 1, 1, "HELLO");
                                 Put(screen, 76, 25, "END!");
                                 device.Present(screen);
                                 return NextKey(device) == 'q' ? 0 : 1;
                             }),
                             Options(term));
        ASSERT_TRUE(terminal.WaitForText("HELLO")) << term << "\n" << terminal.Dump();
        terminal.Resize(60, 20);
        ASSERT_TRUE(terminal.WaitForText("Please enlarge the terminal to at least 80x25"))
            << term << "\n"
            << terminal.Dump();
        EXPECT_FALSE(terminal.ScreenContains("HELLO")) << term;
        terminal.Resize(100, 30);
        ASSERT_TRUE(terminal.WaitFor([&] {
            return terminal.Row(1) == "HELLO" && terminal.Row(25).ends_with("END!");
        })) << term
            << "\n"
            << terminal.Dump();
        ASSERT_TRUE(terminal.WaitForQuiet()) << term;
        EXPECT_FALSE(terminal.ScreenContains("Please enlarge")) << term;
        EXPECT_EQ(terminal.CellAt(78, 25).Char, U'D') << term;  // the screen at the top-left
        // Around the game's screen the terminal is the PC's black (the 256-colour palette's),
        // whatever its own colours.
        for (auto [column, row] : {std::pair{81, 1}, std::pair{82, 2}, std::pair{100, 30},
                                   std::pair{1, 26}, std::pair{1, 27}, std::pair{90, 25}}) {
            EXPECT_EQ(terminal.CellAt(column, row).Background, 16)
                << term << " at " << column << "," << row;
        }
        // The cursor is back where the game has it.
        EXPECT_EQ(terminal.CursorRow(), 1) << term;
        EXPECT_EQ(terminal.CursorColumn(), 1) << term;
        terminal.Send("q");
        std::optional<PtyExit> exit = terminal.WaitForExit();
        ASSERT_TRUE(exit && exit->Exited) << term;
        EXPECT_EQ(exit->Status, 0) << term;
    }
}

TEST(TerminalDeviceTest, ASignalDuringAWaitEndsItWithTheSignalsExit) {
    for (int signalNumber :
         {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGTRAP,
          SIGSYS, SIGPIPE, SIGIO, SIGPWR, SIGSTKFLT}) {
        PtyTerminal terminal(WithDevice(ShowAndTakeAKey("WAITING")), Options());
        ASSERT_TRUE(terminal.WaitForText("WAITING")) << terminal.Dump();
        terminal.Signal(signalNumber);
        std::optional<PtyExit> exit = terminal.WaitForExit(3s);
        ASSERT_TRUE(exit && exit->Exited) << strsignal(signalNumber);
        EXPECT_EQ(exit->Status, 128 + signalNumber);
        EXPECT_NE(terminal.Modes().c_lflag & ECHO, 0u);
    }
}

TEST(TerminalDeviceTest, ACrashStillRestoresTheTerminalAndLeavesTheLastScreen) {
    for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        PtyTerminal terminal(WithDevice([signalNumber](TerminalDevice& device, TextScreen& screen) {
                                 device.SetCursorShape(0x20, 0);
                                 Put(screen, 1, 1, "CRASHING");
                                 device.Present(screen);
                                 NextKey(device);
                                 std::raise(signalNumber);
                                 return 0;
                             }),
                             Options());
        ASSERT_TRUE(terminal.WaitForText("CRASHING")) << terminal.Dump();
        ASSERT_FALSE(terminal.CursorVisible());
        terminal.Send(" ");
        std::optional<PtyExit> exit = terminal.WaitForExit(3s);
        ASSERT_TRUE(exit.has_value()) << strsignal(signalNumber);
        EXPECT_FALSE(exit->Exited) << strsignal(signalNumber);
        EXPECT_EQ(exit->Signal, signalNumber);
        ExpectTerminalGivenBack(terminal, strsignal(signalNumber));
        EXPECT_FALSE(terminal.OnAlternateScreen()) << strsignal(signalNumber);
        EXPECT_EQ(terminal.Row(1), "CRASHING") << strsignal(signalNumber) << "\n"
                                               << terminal.Dump();
    }
}

TEST(TerminalDeviceTest, CursorShapesAndTheUsersShapeAtTheEnd) {
    constexpr int Block = 1, Underline = 2;  // libvterm's cursor shapes
    PtyTerminal terminal(WithDevice([](TerminalDevice& device, TextScreen& screen) {
                             Put(screen, 1, 1, "STEP1");
                             device.SetCursorShape(0x20, 0);
                             device.Present(screen);
                             NextKey(device);
                             Put(screen, 1, 1, "STEP2");
                             device.SetCursorShape(6, 7);
                             device.Present(screen);
                             NextKey(device);
                             Put(screen, 1, 1, "STEP3");
                             device.SetCursorShape(0, 7);
                             device.Present(screen);
                             NextKey(device);
                             return 0;
                         }),
                         Options());
    ASSERT_TRUE(terminal.WaitForText("STEP1")) << terminal.Dump();
    EXPECT_FALSE(terminal.CursorVisible());
    terminal.Send(" ");
    ASSERT_TRUE(terminal.WaitForText("STEP2"));
    EXPECT_TRUE(terminal.CursorVisible());
    EXPECT_EQ(terminal.CursorShape(), Underline);
    terminal.Send(" ");
    ASSERT_TRUE(terminal.WaitForText("STEP3"));
    EXPECT_TRUE(terminal.CursorVisible());
    EXPECT_EQ(terminal.CursorShape(), Block);
    terminal.Send(" ");
    ASSERT_TRUE(terminal.WaitForExit());
    EXPECT_TRUE(terminal.CursorVisible());
    // The user's own shape: the terminal's default style was asked for.
    EXPECT_NE(terminal.Output().find("\x1b[0 q"), std::string::npos);
}

TEST(TerminalDeviceTest, TheCursorIsTheGamesFromTheFirstScreenAndTheTerminalsAfterwards) {
    constexpr int Underline = 2;  // libvterm's cursor shape
    struct Case {
        const char* Term;
        bool Colour;  // the light grey is set and given back
        bool Shape;   // the PC's underline, and the terminal's own style at the end
    };
    // xterm's description sets and resets the colour and has the styles; rxvt-unicode and GNU
    // screen take the styles without naming them, and rxvt-unicode would keep a colour it was
    // given; the Linux console takes neither.
    const Case cases[] = {{"xterm-256color", true, true},
                          {"rxvt-unicode", false, true},
                          {"screen", false, true},
                          {"linux", false, false}};
    for (const Case& c : cases) {
        PtyTerminal terminal(WithDevice(ShowAndTakeAKey("READY")), Options(c.Term));
        ASSERT_TRUE(terminal.WaitForText("READY")) << c.Term << "\n" << terminal.Dump();
        EXPECT_TRUE(terminal.CursorVisible()) << c.Term;
        if (c.Shape) {
            EXPECT_EQ(terminal.CursorShape(), Underline) << c.Term << ": the PC's cursor at once";
        }
        terminal.Send(" ");
        ASSERT_TRUE(terminal.WaitForExit()) << c.Term;
        const std::string& output = terminal.Output();
        std::size_t set = output.find("\x1b]12;rgb:aa/aa/aa\x07");
        std::size_t reset = output.rfind("\x1b]112\x07");
        if (c.Colour) {
            ASSERT_NE(set, std::string::npos) << c.Term << ": the cursor is not light grey";
            ASSERT_NE(reset, std::string::npos) << c.Term << ": the colour is not given back";
            EXPECT_GT(reset, set) << c.Term;
        } else {
            EXPECT_EQ(output.find("\x1b]12;"), std::string::npos) << c.Term;
            EXPECT_EQ(reset, std::string::npos) << c.Term;
        }
        EXPECT_EQ(output.find("\x1b[4 q") != std::string::npos, c.Shape) << c.Term;
        EXPECT_EQ(output.find("\x1b[0 q") != std::string::npos, c.Shape)
            << c.Term << ": the user's own shape at the end";
    }
}

TEST(TerminalDeviceTest, LineDrawingThatNeedsAFontSwitchBecomesAsciiBoxes) {
    PtyTerminal terminal(WithDevice([](TerminalDevice& device, TextScreen& screen) {
                             Put(screen, 1, 1, "\xC9\xCD\xBB\xBA\xB3\xB0\xDB\xC8\xC4\xBC");
                             Put(screen, 1, 2, "READY");
                             device.Present(screen);
                             return NextKey(device) == 'q' ? 0 : 1;
                         }),
                         Options("ansi", "C"));
    ASSERT_TRUE(terminal.WaitForText("READY")) << terminal.Dump();
    EXPECT_EQ(terminal.Row(1), "+-+||##+-+");
    const std::string& output = terminal.Output();
    for (char c : output) {
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "a byte outside ASCII was sent";
    }
    EXPECT_EQ(output.find("\x1b[11m"), std::string::npos) << "the font switch was used";
    terminal.Send("q");
    ASSERT_TRUE(terminal.WaitForExit());
}

TEST(TerminalDeviceTest, TypeAheadHoldsFifteenKeys) {
    PtyTerminal terminal(WithDevice([](TerminalDevice& device, TextScreen& screen) {
                             Put(screen, 1, 1, "SLEEPING");
                             device.Present(screen);
                             device.SleepUntil(device.Now() + 600ms);
                             std::string keys;
                             while (device.WaitForKey(device.Now())) {
                                 keys += static_cast<char>(device.TakeKey());
                             }
                             return keys == "abcdefghijklmno" ? 0 : 2;
                         }),
                         Options());
    ASSERT_TRUE(terminal.WaitForText("SLEEPING")) << terminal.Dump();
    terminal.Send("abcdefghijklmnopqrstuvwxyz");
    std::optional<PtyExit> exit = terminal.WaitForExit(5s);
    ASSERT_TRUE(exit && exit->Exited);
    EXPECT_EQ(exit->Status, 0);
}

TEST(TerminalDeviceTest, TheGameStandsStillBehindTheSmallTerminalNotice) {
    PtyTerminal terminal(
        WithDevice([](TerminalDevice& device, TextScreen& screen) {
            Put(screen, 1, 1, "SLEEPING");
            device.Present(screen);
            MonoTime start = device.Now();
            device.SleepUntil(start + 1500ms);
            MonoTime slept = device.Now() - start;
            if (slept < 1500ms || slept > 2500ms) {
                return 2;  // the time behind the notice was counted
            }
            return device.WaitForKey(MonoTime::max()) && device.TakeKey() == 'k' ? 0 : 3;
        }),
        Options());
    ASSERT_TRUE(terminal.WaitForText("SLEEPING")) << terminal.Dump();
    terminal.Resize(40, 20);
    ASSERT_TRUE(terminal.WaitFor([&] {
        return terminal.Row(1) == "Please enlarge the terminal to at least" &&
               terminal.Row(2) == "80x25";
    })) << terminal.Dump();
    terminal.Send("k");  // stays queued behind the notice
    terminal.Pump(3s);
    EXPECT_FALSE(terminal.WaitForExit(0ms).has_value()) << "the game went on behind the notice";
    terminal.Resize(80, 25);
    std::optional<PtyExit> exit = terminal.WaitForExit(5s);
    ASSERT_TRUE(exit && exit->Exited);
    EXPECT_EQ(exit->Status, 0);
}

TEST(TerminalDeviceTest, TypedBytesAreDecodedByTheLocalesCharacterSet) {
    struct Case {
        const char* Charmap;
        std::string Sent;
        std::string Keys;
    };
    const Case cases[] = {
        // "Zoé Ærø" in Latin-1; ø has no code page 437 byte.
        {"ISO-8859-1", "Zo\xe9 \xc6r\xf8", "Zo\x82 \x92r"},
        // "½é€" in Latin-9, where 0xBD is œ and 0xA4 the euro sign: neither is in code page 437.
        {"ISO-8859-15", "\xbd\xe9\xa4\xfc", "\x82\x81"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        PtyOptions options = Options();
        std::string whyNot;
        options.Lang = LocaleOf(c.Charmap, folder, options.Environment, whyNot);
        if (options.Lang.empty()) {
            GTEST_SKIP() << whyNot;
        }
        EchoedKeys keys;
        PtyTerminal terminal(WithDevice(keys.Body()), options);
        keys.Started();
        ASSERT_TRUE(terminal.WaitForText("READY")) << terminal.Dump();
        terminal.Send(c.Sent + "~");
        std::optional<PtyExit> exit = terminal.WaitForExit();
        ASSERT_TRUE(exit && exit->Exited && exit->Status == 0);
        keys.ReadToEnd();
        EXPECT_EQ(keys.Got, c.Keys) << "under " << options.Lang;
    }
}

TEST(TerminalDeviceTest, MonochromeOnlyWithoutColours) {
    struct Case {
        std::string Term;
        int Monochrome;
    };
    for (const Case& c : {Case{"xterm-256color", 0}, Case{"xterm", 0}, Case{"vt100", 1}}) {
        PtyTerminal terminal(WithDevice([](TerminalDevice& device, TextScreen&) {
                                 return device.IsMonochrome() ? 1 : 0;
                             }),
                             Options(c.Term));
        std::optional<PtyExit> exit = terminal.WaitForExit();
        ASSERT_TRUE(exit && exit->Exited) << c.Term;
        EXPECT_EQ(exit->Status, c.Monochrome) << c.Term;
    }
}

TEST(TerminalDeviceTest, MessagesOnStandardErrorNeverReachTheScreen) {
    PtyTerminal terminal(WithDevice([](TerminalDevice& device, TextScreen& screen) {
                             std::fprintf(stderr, "NOISE FROM A LIBRARY\n");
                             return ShowAndTakeAKey("READY")(device, screen);
                         }),
                         Options());
    ASSERT_TRUE(terminal.WaitForText("READY")) << terminal.Dump();
    terminal.Send(" ");
    ASSERT_TRUE(terminal.WaitForExit());
    EXPECT_EQ(terminal.Output().find("NOISE"), std::string::npos);
}

}  // namespace

// The colour modes on emulated terminals of direct colour, 256 colours and 16: the cells' colours
// and the SGR bytes that drew them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal/device_in_pty.h"

namespace {

// Descriptions made for the test, on top of the system's xterm-256color: direct colour in the
// semicolon form (which the test's emulator reads) and in xterm-direct's colon form, and a
// 256-colour terminal whose same terminal has a direct-colour description.
constexpr char TestTerminals[] = R"(vorlax-semicolon-direct|direct colour as 38;2;R;G;B,
	colors#0x1000000, pairs#0x10000, RGB,
	setab=\E[%?%p1%{8}%<%t4%p1%d%e48;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%d%;m,
	setaf=\E[%?%p1%{8}%<%t3%p1%d%e38;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%d%;m,
	use=xterm-256color,
vorlax-colon-direct|direct colour as xterm-direct has it,
	colors#0x1000000, pairs#0x10000, RGB,
	setab=\E[%?%p1%{8}%<%t4%p1%d%e48\:2\:\:%p1%{65536}%/%d\:%p1%{256}%/%{255}%&%d\:%p1%{255}%&%d%;m,
	setaf=\E[%?%p1%{8}%<%t3%p1%d%e38\:2\:\:%p1%{65536}%/%d\:%p1%{256}%/%{255}%&%d\:%p1%{255}%&%d%;m,
	use=xterm-256color,
vorlax-semicolon-256color|the same terminal without direct colour in its description,
	use=xterm-256color,
vorlax-nodirect-256color|a 256-colour terminal with no direct-colour description of its own,
	use=xterm-256color,
vorlax-16color|sixteen colours,
	colors#16, pairs#256, use=xterm-256color,
)";

// White on blue as the banner has it, light grey on black, yellow on brown.
constexpr std::uint8_t Banner = 0x1F, Text = 0x07, Yellow = 0x6E;

struct Mode {
    const char* Name;
    std::string Term;
    std::string ColourTerm;  // COLORTERM, when set
    bool TerminalPalette;    // --colours terminal
    // Per look (banner, text, yellow): the emulator's colours, as palette indexes or 0xRRGGBB
    // where Direct; and bytes that must be in the output.
    bool Direct;
    int Colours[3][2];
    std::vector<std::string> Sgr;
};

// The test's terminal descriptions, compiled into a folder of the test's own.
class TerminalColoursTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string whyNot;
        if (!CompileTerminfo(TestTerminals, Folder, Environment, whyNot)) {
            GTEST_SKIP() << whyNot;
        }
    }
    TempFolder Folder;
    std::vector<std::string> Environment;  // TERMINFO for the descriptions
};

TEST_F(TerminalColoursTest, EachColourModeDrawsItsColours) {
    const Mode modes[] = {
        {"direct colour from the description",
         "vorlax-semicolon-direct",
         "",
         false,
         true,
         {{0xFFFFFF, 0x0000AA}, {0xAAAAAA, 0x010101}, {0xFFFF55, 0xAA5500}},
         {"\x1b[38;2;255;255;255m", "\x1b[48;2;0;0;170m", "\x1b[38;2;170;170;170m",
          "\x1b[48;2;1;1;1m", "\x1b[38;2;255;255;85m", "\x1b[48;2;170;85;0m"}},
        {"direct colour from COLORTERM, through the terminal's -direct description",
         "vorlax-semicolon-256color",
         "truecolor",
         false,
         true,
         {{0xFFFFFF, 0x0000AA}, {0xAAAAAA, 0x010101}, {0xFFFF55, 0xAA5500}},
         {"\x1b[48;2;0;0;170m", "\x1b[48;2;170;85;0m"}},
        {"256 colours",
         "xterm-256color",
         "",
         false,
         false,
         {{231, 19}, {248, 16}, {227, 130}},
         {"\x1b[38;5;231m", "\x1b[48;5;19m", "\x1b[38;5;248m", "\x1b[48;5;16m", "\x1b[38;5;227m",
          "\x1b[48;5;130m"}},
        {"COLORTERM where the system has no -direct description",
         "vorlax-nodirect-256color",
         "24bit",
         false,
         false,
         {{231, 19}, {248, 16}, {227, 130}},
         {"\x1b[48;5;19m"}},
        {"16 colours",
         "vorlax-16color",
         "",
         false,
         false,
         {{15, 4}, {7, 0}, {11, 3}},
         {"\x1b[97m", "\x1b[44m", "\x1b[37m", "\x1b[40m", "\x1b[93m", "\x1b[43m"}},
        {"the terminal's palette asked for",
         "vorlax-semicolon-256color",
         "truecolor",
         true,
         false,
         {{15, 4}, {7, 0}, {11, 3}},
         {"\x1b[97m", "\x1b[44m"}},
        // A direct-colour description reaches only the terminal's colours 0 to 7: bright as bold.
        {"the terminal's palette on a direct-colour description",
         "vorlax-semicolon-direct",
         "",
         true,
         false,
         {{7, 4}, {7, 0}, {3, 3}},
         {"\x1b[44m", "\x1b[43m"}},
    };
    for (const Mode& mode : modes) {
        PtyOptions options = Options(mode.Term);
        options.Environment = Environment;
        if (!mode.ColourTerm.empty()) {
            options.Environment.push_back("COLORTERM=" + mode.ColourTerm);
        }
        TerminalSettings settings;
        settings.TerminalPalette = mode.TerminalPalette;
        PtyTerminal terminal(WithDevice(
                                 [](TerminalDevice& device, TextScreen& screen) {
                                     Put(screen, 1, 1, "B", Banner);
                                     Put(screen, 2, 1, "T", Text);
                                     Put(screen, 3, 1, "Y", Yellow);
                                     Put(screen, 1, 2, "READY");
                                     device.Present(screen);
                                     return NextKey(device) == 'q' ? 0 : 1;
                                 },
                                 settings),
                             options);
        ASSERT_TRUE(terminal.WaitForText("READY")) << mode.Name << "\n" << terminal.Dump();
        ASSERT_TRUE(terminal.WaitForQuiet()) << mode.Name;
        for (int look = 0; look < 3; ++look) {
            PtyCell cell = terminal.CellAt(1 + look, 1);
            int foreground = mode.Direct ? cell.ForegroundRgb : cell.Foreground;
            int background = mode.Direct ? cell.BackgroundRgb : cell.Background;
            EXPECT_EQ(foreground, mode.Colours[look][0]) << mode.Name << ", look " << look;
            EXPECT_EQ(background, mode.Colours[look][1]) << mode.Name << ", look " << look;
        }
        for (const std::string& sgr : mode.Sgr) {
            EXPECT_NE(terminal.Output().find(sgr), std::string::npos)
                << mode.Name << ": no " << ::testing::PrintToString(sgr);
        }
        terminal.Send("q");
        std::optional<PtyExit> exit = terminal.WaitForExit();
        ASSERT_TRUE(exit && exit->Exited && exit->Status == 0) << mode.Name;
    }
}

// xterm-direct's own form, with the colon and the empty colour space (which the test's emulator
// misreads, so only the bytes are checked); the last screen is printed again in the same colours.
TEST_F(TerminalColoursTest, DirectColourInTheColonFormAndInTheReprint) {
    PtyOptions options = Options("vorlax-colon-direct");
    options.Environment = Environment;
    PtyTerminal terminal(WithDevice([](TerminalDevice& device, TextScreen& screen) {
                             Put(screen, 1, 1, "READY", Banner);
                             device.Present(screen);
                             return NextKey(device) == 'q' ? 0 : 1;
                         }),
                         options);
    ASSERT_TRUE(terminal.WaitForText("READY")) << terminal.Dump();
    ASSERT_TRUE(terminal.WaitForQuiet());
    std::size_t shown = terminal.Output().size();
    EXPECT_NE(terminal.Output().find("\x1b[48:2::0:0:170m"), std::string::npos);
    EXPECT_NE(terminal.Output().find("\x1b[38:2::255:255:255m"), std::string::npos);
    terminal.Send("q");
    ASSERT_TRUE(terminal.WaitForExit());
    std::string reprint = terminal.Output().substr(shown);
    EXPECT_NE(reprint.find("\x1b[38:2::255:255:255m\x1b[48:2::0:0:170mREADY"), std::string::npos)
        << ::testing::PrintToString(reprint);
}

}  // namespace

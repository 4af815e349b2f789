// What the game may do with the cursor on each terminal, from the system's terminal descriptions
// and the names of the terminals known to take more than theirs say.

#include "console/terminal/cursor_control.h"

#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

const char* ShapesName(CursorShapes shapes) {
    switch (shapes) {
        case CursorShapes::None:
            return "none";
        case CursorShapes::Terminfo:
            return "Ss";
        case CursorShapes::Decscusr:
            return "DECSCUSR";
    }
    return "?";
}

TEST(CursorControlTest, TheSystemsTerminalDescriptions) {
    struct Case {
        const char* Term;
        CursorShapes Shapes;
        bool Colour;
    };
    const Case cases[] = {
        {"xterm-256color", CursorShapes::Terminfo, true},
        {"xterm", CursorShapes::Terminfo, true},
        {"tmux-256color", CursorShapes::Terminfo, true},
        {"screen", CursorShapes::Decscusr, false},
        {"screen-256color", CursorShapes::Decscusr, false},
        {"rxvt-unicode", CursorShapes::Decscusr, false},
        {"rxvt-unicode-256color", CursorShapes::Decscusr, false},
        {"linux", CursorShapes::None, false},
        {"vt100", CursorShapes::None, false},
        {"vt220", CursorShapes::None, false},
        {"ansi", CursorShapes::None, false},
    };
    int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const Case& c : cases) {
        int lookup = 0;
        ASSERT_EQ(setupterm(c.Term, fd, &lookup), OK) << c.Term << " is not on this system";
        CursorControl control = CursorControlOfTerminal(c.Term);
        del_curterm(cur_term);
        EXPECT_EQ(ShapesName(control.Shapes), std::string(ShapesName(c.Shapes))) << c.Term;
        EXPECT_EQ(control.Colour, c.Colour) << c.Term;
    }
    ::close(fd);
}

TEST(CursorControlTest, TheRulesByNameAndCapabilities) {
    struct Case {
        const char* Term;
        bool HasSs, HasCs, HasCr;
        CursorShapes Shapes;
        bool Colour;
    };
    const Case cases[] = {
        // kitty's own description, and tmux under GNU screen's name.
        {"xterm-kitty", false, false, false, CursorShapes::Decscusr, false},
        {"screen.xterm-256color", false, false, false, CursorShapes::Decscusr, false},
        {"kitty", true, true, true, CursorShapes::Terminfo, true},
        // rxvt-unicode ignores the colour reset whatever a description says.
        {"rxvt-unicode-256color", true, true, true, CursorShapes::Terminfo, false},
        // A colour that cannot be given back is never set.
        {"xterm-256color", true, true, false, CursorShapes::Terminfo, false},
        {"some-terminal", false, true, true, CursorShapes::None, true},
        // Unknown terminals get nothing beyond their description.
        {"konsole-256color", false, false, false, CursorShapes::None, false},
        {"xtermish", false, false, false, CursorShapes::None, false},
        {"dumb", false, false, false, CursorShapes::None, false},
    };
    for (const Case& c : cases) {
        CursorControl control = CursorControlFor(c.Term, c.HasSs, c.HasCs, c.HasCr);
        EXPECT_EQ(ShapesName(control.Shapes), std::string(ShapesName(c.Shapes))) << c.Term;
        EXPECT_EQ(control.Colour, c.Colour) << c.Term;
    }
}

TEST(CursorControlTest, DecscusrStyles) {
    CursorControl control{CursorShapes::Decscusr, false};
    std::string out;
    AppendCursorStyle(out, control, CursorStyleUnderline);
    AppendCursorStyle(out, control, CursorStyleBlock);
    AppendCursorStyle(out, control, CursorStyleDefault);
    EXPECT_EQ(out, "\x1b[4 q\x1b[2 q\x1b[0 q");
    out.clear();
    AppendCursorStyle(out, CursorControl{}, CursorStyleBlock);
    AppendGameCursorColour(out, CursorControl{});
    EXPECT_EQ(out, "") << "nothing for a terminal that takes neither";
}

}  // namespace

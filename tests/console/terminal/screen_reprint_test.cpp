// The last screen printed again on the terminal's normal screen, for terminals that wrap in
// either of the two ways terminfo describes: at once when the last column is written (am
// without xenl), or only when the next character comes (am and xenl, as xterm does).

#include "console/terminal/screen_reprint.h"

#include <curses.h>
#include <gtest/gtest.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "support/temp_folder.h"

namespace {

// Two terminals that differ only in how they wrap, compiled with tic into folder.
constexpr const char* WrappingTerminals =
    "vorlax-wraps-at-once|a terminal that wraps as soon as its last column is written,\n"
    "\tam, cols#80, lines#25,\n"
    "\tcr=\\r, cuu1=\\E[A, cuu=\\E[%p1%dA, cuf1=\\E[C, cuf=\\E[%p1%dC, sgr0=\\E[m,\n"
    "vorlax-wraps-later|a terminal that wraps when a character follows its last column,\n"
    "\txenl, use=vorlax-wraps-at-once,\n";

struct WrapCase {
    const char* Term;
    int TerminalColumns;
    std::size_t RowBreaks;  // "\r\n" between rows
    std::size_t Cells;      // cells printed
};

TEST(ScreenReprintTest, AFullRowEndsTheLineByItselfOnlyWhereTheTerminalWrapsAtOnce) {
    TempFolder folder;
    folder.Write("wrapping.src", WrappingTerminals);
    const std::string tic =
        "tic -o '" + folder.Path() + "' '" + folder.Path() + "/wrapping.src' >/dev/null 2>&1";
    if (std::system(tic.c_str()) != 0) {
        GTEST_SKIP() << "tic (ncurses-bin) could not compile a terminal description";
    }
    ::setenv("TERMINFO", folder.Path().c_str(), 1);

    TextScreen screen;
    ScreenReset(screen);
    for (auto& row : screen.Cells) {
        row.fill(Cell{'x', 0x07});
    }
    screen.CursorColumn = 1;
    screen.CursorRow = ScreenRows;
    const WrapCase cases[] = {
        // The terminal's own wrap ends each row; the last row's last cell would scroll.
        {"vorlax-wraps-at-once", 80, 0, 80 * 25 - 1},
        {"vorlax-wraps-later", 80, 24, 80 * 25},
        // Wider than the screen: no row reaches the last column.
        {"vorlax-wraps-at-once", 100, 24, 80 * 25},
        {"vorlax-wraps-later", 100, 24, 80 * 25},
    };
    const GlyphTable glyphs = MakeGlyphTable([](char32_t) { return true; }, false);
    auto codes = std::make_unique<ReprintCodes>();
    TERMINAL* before = cur_term;
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(std::string(c.Term) + ", " + std::to_string(c.TerminalColumns) + " columns");
        int error = 0;
        ASSERT_EQ(setupterm(c.Term, STDOUT_FILENO, &error), OK) << "setupterm error " << error;
        MakeReprintCodes(*codes, ColourMode::None, glyphs);
        const std::string out = ScreenReprint(screen, *codes, c.TerminalColumns);
        del_curterm(cur_term);
        set_curterm(before);
        std::size_t breaks = 0;
        for (std::size_t at = out.find("\r\n"); at != std::string::npos;
             at = out.find("\r\n", at + 2)) {
            ++breaks;
        }
        EXPECT_EQ(breaks, c.RowBreaks);
        EXPECT_EQ(static_cast<std::size_t>(std::count(out.begin(), out.end(), 'x')), c.Cells);
    }
    ::unsetenv("TERMINFO");
}

}  // namespace

#include "support/terminal_given_back.h"

#include <gtest/gtest.h>

void ExpectTerminalGivenBack(const PtyTerminal& terminal, const std::string& when) {
    termios modes = terminal.Modes();
    EXPECT_NE(modes.c_lflag & ICANON, 0u) << when << ": line editing left off";
    EXPECT_NE(modes.c_lflag & ECHO, 0u) << when << ": echo left off";
    EXPECT_NE(modes.c_lflag & ISIG, 0u) << when << ": signal keys left off";
    EXPECT_NE(modes.c_iflag & ICRNL, 0u) << when << ": Enter left untranslated";
    EXPECT_NE(modes.c_oflag & OPOST, 0u) << when << ": output processing left off";
    EXPECT_TRUE(terminal.CursorVisible()) << when << ": cursor left hidden";
    EXPECT_FALSE(terminal.OnAlternateScreen()) << when << ": alternate screen left on";
}

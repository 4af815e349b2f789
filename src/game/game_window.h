#pragma once
// The game window: the part of the screen below the title banner where the start screen, the
// questions, the ranking and the name entry show.

#include "console/console.h"

struct WindowArea {
    int Left, Top, Right, Bottom;  // 1-based screen coordinates, inclusive
};

inline constexpr WindowArea GameWindow{6, 12, 74, 25};

// Makes the game window the active window.
inline void SetGameWindow() {
    SetWindow(GameWindow.Left, GameWindow.Top, GameWindow.Right, GameWindow.Bottom);
}

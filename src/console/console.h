#pragma once
// The game's access to the machine: an 80x25 text screen with an active window and a cursor, the
// keyboard, a tone generator, the clock and random numbers. Positions are 1-based; characters are
// code page 437 bytes. All calls work on the device handed to ConsoleStart.

#include <cstdint>
#include <string_view>

#include "common/short_string.h"
#include "console/device.h"
#include "console/program_exit.h"
#include "console/text_screen.h"

// Set-up: a blank screen, the whole screen as the active window, light grey on black, the
// break-key check on. The device must outlive every console call.
void ConsoleStart(ConsoleDevice& device);
// The screen as the game left it (tests read it; the terminal reprints it at exit).
const TextScreen& ConsoleScreen();

void SetWindow(int left, int top, int right, int bottom);
void SetForeground(int colour);
void SetBackground(int colour);
void ClearWindow();
void ClearToLineEnd();
void MoveTo(int column, int row);
void WriteText(std::string_view text);
void WriteLine(std::string_view text);

bool KeyWaiting();
std::uint8_t ReadKeystroke();
// An echoed, edited line of at most 126 characters, ended by Enter.
String255 ReadLine();
// Forgets what ReadLine can bring back (done by ConsoleStart).
void ResetLineBuffer();

void ToneOn(int hz);
void ToneOff();
void WaitMs(std::uint16_t ms);

struct TimeOfDayValue {
    std::uint8_t Hour, Minute, Second, Hundredths;
};
TimeOfDayValue TimeOfDay();

void SetCursorShape(std::uint8_t start, std::uint8_t end);
bool IsMonochrome();

void SeedFromClock();
std::uint16_t RandomBelow(std::uint16_t n);

char ToUpper(char ch);
void SetBreakCheck(bool on);

#pragma once
// A console started on a fresh in-memory device with every global reset (again after the test),
// and ways to read the screen the way a player sees it.

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/testing/memory_device.h"

// Columns from..to of a row (1-based) of a screen, and the whole row without trailing spaces.
std::string ScreenRow(const TextScreen& screen, int row, int fromColumn = 1,
                      int toColumn = ScreenColumns);
std::string TrimmedScreenRow(const TextScreen& screen, int row);

class ConsoleTest : public ::testing::Test {
  public:
    // A screen row (1-based) as text, trailing spaces kept: 80 characters.
    static std::string Row(int row);
    // Columns from..to of a row.
    static std::string Row(int row, int fromColumn, int toColumn);
    // The row with trailing spaces removed.
    static std::string Trimmed(int row);
    static std::uint8_t AttrAt(int column, int row);
    static int CursorColumn() { return ConsoleScreen().CursorColumn; }
    static int CursorRow() { return ConsoleScreen().CursorRow; }

  protected:
    void SetUp() override;
    void TearDown() override;

    MemoryDevice Device;
};

using namespace std::chrono_literals;

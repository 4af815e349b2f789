#include "console/console.h"
#include "presentation/screens.h"

namespace {

struct PlacedLine {
    int Column, Row;
    const char* Text;
};

// The maker's notice on the blue panel; every line ends by column 75.
constexpr PlacedLine ClosingNotice[] = {
    {22, 8, "A timed multiple-choice quiz game"},
    {30, 9, "for the 80x25 text screen"},
    {13, 11, "The questions come from VORLAX.DAT. Write your own in a"},
    {13, 12, "text file and turn them into VORLAX.DAT like this:"},
    {13, 13, "  vorlax-questions build my-questions.toml -o VORLAX.DAT"},
    {13, 14, "The ten best results are kept in VORLAX.TOP."},
    {30, 16, "Thank you for playing!"},
    {32, 17, "Come back soon."},
    {28, 18, "See you in the top ten."},
    {10, 20, "More in the README and the manual page: man 6 vorlax"},
};

}  // namespace

void ShowClosingScreen() {
    SetWindow(1, 1, 80, 25);
    SetBackground(0);
    SetForeground(7);
    ClearWindow();
    SetWindow(3, 5, 78, 23);
    SetBackground(14);  // brown: backgrounds keep only the low three bits
    ClearWindow();
    SetWindow(7, 7, 77, 22);
    SetBackground(0);
    ClearWindow();
    SetWindow(5, 6, 75, 21);
    SetBackground(1);
    ClearWindow();
    SetWindow(1, 1, 80, 25);

    MoveTo(28, 7);
    WriteLine("VORLAX - Version 1.0");
    constexpr std::size_t last = std::size(ClosingNotice) - 1;
    for (std::size_t i = 0; i <= last; ++i) {
        MoveTo(ClosingNotice[i].Column, ClosingNotice[i].Row);
        if (i < last) {
            WriteLine(ClosingNotice[i].Text);
        } else {
            WriteText(ClosingNotice[i].Text);
        }
    }
    MoveTo(1, 24);
    SetForeground(7);
    SetBackground(0);
}

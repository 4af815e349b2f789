#include "console/console.h"
#include "presentation/screens.h"

namespace {

// 46 columns: a double bar at each end around 44 inner columns.
constexpr const char* MissingDataBox[] = {
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB",
    "\xBA         VORLAX data file not found!        \xBA",
    "\xBA                                            \xBA",
    "\xBA  If you have accidently erased VORLAX.DAT  \xBA",
    "\xBA  or need a new copy for whatever reason,   \xBA",
    "\xBA  get the package or vorlax-questions build \xBA",
    "\xBA                                            \xBA",
    "\xBA                  Halting!                  \xBA",
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC",
};

}  // namespace

void ShowMissingDataBox() {
    SetForeground(15);
    SetBackground(4);
    for (const char* line : MissingDataBox) {
        WriteLine(line);
    }
    SetForeground(7);
    SetBackground(0);
}

#pragma once
// vorlax --categories: the categories of the question bank that comes with the game, for people
// and scripts alike. One line per category in name order, then one for the whole bank, each of
// five fields separated by tabs:
//
//   name<TAB>questions<TAB>category<TAB>description<TAB>best
//   science<TAB>80<TAB>Science<TAB>Elements, forces, ...<TAB>100% .............ADA LOVELACE
//   <TAB>1280<TAB>All categories<TAB>Every question of the bank<TAB>
//
// name is what --category takes (empty for the whole bank, which is played without it); best is
// the best entry of the top ten kept where that choice plays (see game_folder.h), empty when it
// has none or cannot be read. The ranking is only read, and nothing is made. The text is in the
// locale's character set (common/locale_text.h).

#include <ostream>
#include <string>

#include "game/game_folder.h"

inline constexpr const char* WholeBankTitle = "All categories";
inline constexpr const char* WholeBankDescription = "Every question of the bank, all mixed";

// The best entry of the ranking in the folder fd (its file named ranking): the line of the highest
// percentage, the first of equals, leaving out empty places. Empty when there is none, or when it
// cannot be read.
std::string BestTopTenEntry(int folderFd, const char* ranking);

// Writes the listing for the game started with places (DIR with --dir). False, with whyNot, when
// the bank's categories cannot be read.
bool ListCategories(const GameFolderPlaces& places, std::ostream& out, std::string& whyNot);

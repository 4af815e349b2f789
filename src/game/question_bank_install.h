#pragma once
// The question bank that comes with the game, put into a data folder as VORLAX.DAT: when the
// folder has none, or when the one there is an older copy of the bank. A file the player put
// there is never touched. The checksum and size of the copy last put there are kept beside it in
// .VORLAX.DAT.bundled, so an older bundled copy can be told from the player's own file.
//
// Sizes are compared first, so that no large file is read at a start: only a file of the bank's
// size, or of the size in the stamp, is hashed, and never one larger than MaxBankBytes. A stamp
// of an older version holds the checksum alone; it still counts for a file no larger than
// MaxBankBytes, and a current copy gets a stamp with its size.

#include <cstdint>
#include <string>
#include <vector>

#include "questions/question_file.h"
#include "questions/question_record.h"

inline constexpr const char* BankStampName = ".VORLAX.DAT.bundled";

// The largest bank there can be: vorlax-questions builds no file of more records, since the game
// asks none beyond them. A larger file in the data folder was never a copy of a bank.
inline constexpr std::uint64_t MaxBankBytes =
    static_cast<std::uint64_t>(MaxDrawnRecords) * QuestionRecordSize;

// A copy takes a moment: a temporary file of a copy that is a minute old was left by a copy that
// was killed, and is removed at the next start.
inline constexpr int StaleCopySeconds = 60;

enum class BankInstall {
    Installed,   // the folder had no VORLAX.DAT: the bank is there now
    Replaced,    // an older bundled copy gave way to the bank
    Current,     // the folder already holds this bank
    PlayersOwn,  // the folder holds a file the player put there (or a link, a device, ...): kept
    NoBank,      // there is no installed bank to copy (not a plain file, or larger than a bank)
    Failed,      // the copy could not be made; whyNot says why, the folder is as it was
};

// Puts the bank at bankPath into the folder folderFd by the rule above, after removing what
// killed copies left there. Only plain files are read: a VORLAX.DAT that is a link, a device or a
// pipe counts as the player's own and is not opened. So does any VORLAX.DAT beside a stamp that
// is not a plain file (a link, say), and such a stamp is never written.
BankInstall InstallQuestionBank(const char* bankPath, int folderFd, std::string& whyNot);

// The same for a bank made of several files back to back (a choice of the bank's categories, in
// their order): NoBank unless each is a plain file and together they are no larger than a bank.
BankInstall InstallQuestionBank(const std::vector<std::string>& bankParts, int folderFd,
                                std::string& whyNot);

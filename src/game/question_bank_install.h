#pragma once
// The question bank that comes with the game, put into a game folder as VORLAX.DAT: when the
// folder has none, or when the one there is an older copy of the bank. A file the player put
// there is never touched. The checksum of the copy last put there is kept beside it in
// .VORLAX.DAT.bundled, so an older bundled copy can be told from the player's own file.

#include <cstddef>

inline constexpr const char* BankStampName = ".VORLAX.DAT.bundled";

enum class BankInstall {
    Installed,   // the folder had no VORLAX.DAT: the bank is there now
    Replaced,    // an older bundled copy gave way to the bank
    Current,     // the folder already holds this bank
    PlayersOwn,  // the folder holds a file the player put there (or a link, a device, ...): kept
    NoBank,      // there is no installed bank to copy (or it is not a plain file)
    Failed,      // the copy could not be made; whyNot says why, the folder is as it was
};

// Puts the bank at bankPath into folder by the rule above. Only plain files are read: a
// VORLAX.DAT that is a link, a device or a pipe counts as the player's own and is not opened.
BankInstall InstallQuestionBank(const char* bankPath, const char* folder, char* whyNot,
                                std::size_t whyNotSize);

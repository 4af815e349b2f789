#pragma once
// The folder the game plays in, where its two files live. A folder named on the command line;
// else the current folder when it holds a VORLAX.DAT, as the game always played; else the
// player's data folder, $XDG_DATA_HOME/vorlax (by default ~/.local/share/vorlax), made when
// missing and given the installed question bank.

#include <cstddef>

enum class GameFolderKind {
    Named,    // --dir DIR: played as it is
    Current,  // the current folder, which holds a VORLAX.DAT
    Data,     // the player's data folder
};

struct GameFolder {
    GameFolderKind Kind = GameFolderKind::Current;
    char Path[4096] = ".";
    // Said before the game starts, empty when all is well: the top ten cannot be saved here.
    char Notice[1280] = {};
};

// What the choice depends on: the command line, the environment and the installed bank.
struct GameFolderPlaces {
    const char* NamedFolder = nullptr;  // --dir DIR, nullptr when not given
    const char* XdgDataHome = nullptr;  // the environment's values, nullptr when unset
    const char* Home = nullptr;
    const char* InstalledBank = "";  // full path of the bank that comes with the game
};

// Which folder the game would play in, changing nothing on disk. False, with the reason, when
// there is none (no data folder can be named).
bool FindGameFolder(const GameFolderPlaces& places, GameFolder& folder, char* whyNot,
                    std::size_t whyNotSize);

// Finds the folder, makes the data folder when missing, puts the installed bank there by the
// rule of question_bank_install.h, fills Notice, and makes the folder the current directory.
// False, with the reason, when the game cannot play anywhere.
bool EnterGameFolder(const GameFolderPlaces& places, GameFolder& folder, char* whyNot,
                     std::size_t whyNotSize);

#pragma once
// The folder the game plays in, where its two files live. A folder named on the command line;
// else the current folder when it holds a VORLAX.DAT, as the game always played; else the
// player's data folder, $XDG_DATA_HOME/vorlax (by default ~/.local/share/vorlax), made when
// missing and given the installed question bank. A data folder is played in only when it is the
// player's own: theirs, and writable by no one else. A choice of the bank's categories plays in a
// folder of its own, under DIR or the data folder, by the same rules.
//
// The folder is opened once and checked through that descriptor, which then becomes the current
// directory: every file of the game is opened relative to it, at any length of its path.

#include <string>
#include <vector>

enum class GameFolderKind {
    Named,    // --dir DIR: played as it is
    Current,  // the current folder, which holds a VORLAX.DAT
    Data,     // the player's data folder
};

struct GameFolder {
    GameFolderKind Kind = GameFolderKind::Current;
    std::string Path = ".";  // as named (the current folder's full path when it can be had)
    // Said before the game starts, empty when all is well: the top ten cannot be saved here.
    std::string Notice;
};

// What the choice depends on: the command line, the environment and the installed bank.
struct GameFolderPlaces {
    const char* NamedFolder = nullptr;  // --dir DIR, nullptr when not given
    const char* XdgDataHome = nullptr;  // the environment's values, nullptr when unset
    const char* Home = nullptr;
    const char* InstalledBank = "";  // full path of the bank that comes with the game
    // The bank that comes with the game is played, never the current folder's own questions:
    // the folder is DIR, else the data folder; or, with Category, the folder of that name in it
    // (--category). A data folder's category folder is made when missing and gets the files
    // CategoryFiles back to back as its bank, by the rule of question_bank_install.h; one under
    // DIR is played as it is.
    bool Bundled = false;
    std::string Category;
    std::vector<std::string> CategoryFiles;
};

// The names the game's two files go by in the folder played in. In the current folder and a
// folder named with --dir, VORLAX.DAT and VORLAX.TOP are matched in any case, as a DOS folder
// copied with lower-case names has them (vorlax.dat); the exact upper-case name wins when both
// are there, and a ranking that is missing is made as VORLAX.TOP. A global, as the bindings of
// the two files that it feeds; EnterGameFolder sets it, ResetAllState puts the defaults back.
struct GameFileNames {
    char Questions[16] = "VORLAX.DAT";
    char Ranking[16] = "VORLAX.TOP";
};
extern GameFileNames GameFiles;

// Which folder the game would play in, changing nothing on disk. False, with the reason, when
// there is none (no data folder can be named, or the data folder is not the player's own).
bool FindGameFolder(const GameFolderPlaces& places, GameFolder& folder, std::string& whyNot);

// Opens the folder FindGameFolder finds, making and copying nothing, and finds the names of its
// files: its descriptor, for the *at calls and fstat, or -1 when it is not there or cannot be
// played in (whyNot then says why, or is empty when it is only missing).
int OpenGameFolder(const GameFolderPlaces& places, GameFolder& folder, GameFileNames& names,
                   std::string& whyNot);

// Finds the folder, makes the data folder when missing, puts the installed bank there by the
// rule of question_bank_install.h, makes the folder the current directory, sets GameFiles and
// fills Notice. False, with the reason, when the game cannot play anywhere.
bool EnterGameFolder(const GameFolderPlaces& places, GameFolder& folder, std::string& whyNot);

// The rule for a data folder, the player's or one under it: opens name in the folder parentFd
// without following a link, making it (mode 0700) when missing and make is set, and returns its
// descriptor when the player owns it and no one else may write it. Otherwise -1, with whyNot
// saying what is wrong and how to mend it (empty when the folder is only missing and make is not
// set); shown is the folder's full name for that message.
int OpenDataFolder(int parentFd, const char* name, bool make, const std::string& shown,
                   std::string& whyNot);

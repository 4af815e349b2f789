#pragma once
// VORLAX.TOP, the ranking as text lines in code page 437 with CR LF line ends. Opening, creating
// and saving report a status; a failure while reading is fatal. Saves go through the safe file
// writer (common/safe_file_writer.h): never a half-written ranking, owner, group and mode kept.
// Every open is made through the descriptor of the ranking's folder, opened once per use. A
// ranking that is a symbolic link is read and shown wherever it points, and never written. Games
// that share a folder save one at a time under a lock on the ranking itself, held only for the
// save (never while a player types).

#include <string_view>

inline constexpr const char* TopTenFileName = "VORLAX.TOP";

struct TopTenFileBinding {
    char Name[4096] = "VORLAX.TOP";
};

// The ranking's name, bound once at the start of a run. A global as the file binding of the game's
// procedures.
extern TopTenFileBinding TopTenFile;

// Binds the ranking file to name (relative to the current folder, or a full path). A name too
// long for a path binds to nothing: it never opens.
void AssignTopTenFile(const char* name);

// Reads the file's lines, the first into Entries[1], at most ten; places beyond the last line
// keep what they held. A link is followed: it is only read. False, with nothing read, when the
// file does not open (missing, a folder, not a plain file, no access).
bool ReadTopTenFile();

// Creates the file empty when nothing exists by that name (not even a link). False when it cannot
// be created (errno EEXIST when another game made it meanwhile); an existing file is left as it
// is.
bool CreateTopTenFile();

enum class TopTenSave {
    Saved,       // all ten lines are in the file
    NotStored,   // nothing changed on disk: the old ranking, if any, is whole
    Incomplete,  // rewritten in place and the rewrite failed after it began
};

// Why a save was not stored; each has a text for the player (TopTenProblemText).
enum class TopTenProblem {
    None,
    ReadOnly,
    IsLink,
    Unreadable,
    NotPlainFile,
    Busy,
    Replaced,
    DiskFull,
    TooLarge,
    CannotCreate,
    WriteFailed,
    Damaged,
};

// Why, in a few words after "The top ten could not be saved: ", with the full stop.
std::string_view TopTenProblemText(TopTenProblem problem);

// Writes Entries[1] to Entries[10] as ten CR LF lines, under the save lock. A read-only ranking
// or a link is not replaced. why (when given) tells what went wrong.
TopTenSave WriteTopTenFile(TopTenProblem* why = nullptr);

// How long a save waits for another game's save to finish. A save takes milliseconds (one write
// of at most 2,570 bytes and two syncs); 5 s leaves room for many of them on a slow disk, and is
// short enough for a player to wait for.
inline constexpr int TopTenLockWaitMs = 5000;

// Saves the new line in place 10 of TopTenTable: under the save lock, the ranking is read again,
// the line takes place 10 when it beats any place there (BeatsTopTen), the table is sorted best
// first and written. TopTenTable is then the ranking as stored, or, when the save failed, the
// sorted table in memory with the new line. Returns why the save failed, or None.
TopTenProblem SortAndSaveTopTen();

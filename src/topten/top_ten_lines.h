#pragma once
// The text lines of a ranking file, read from its bytes by the rules of DOS text files: a line ends
// at a carriage return, which takes one line feed directly behind it along; a line feed alone is
// part of the text; the first byte 26 ends the file; a line keeps at most 255 characters and the
// rest of it is skipped; only the first ten lines count. Fed in pieces of any size.

#include <string_view>

#include "common/read_all.h"
#include "common/short_string.h"
#include "topten/top_ten_table.h"

struct TopTenLineReader {
    String255 Lines[TopTenPlaces];
    int Count = 0;          // lines complete in Lines
    bool InLine = false;    // bytes of line Count have been read
    bool AfterCr = false;   // a line just ended at a carriage return
    bool Finished = false;  // byte 26 met or ten lines read: later bytes are ignored
};

// Reads the next bytes of the file.
void ReadTopTenBytes(TopTenLineReader& reader, std::string_view bytes);
// The file has no more bytes: a last line without a line end counts.
void EndTopTenBytes(TopTenLineReader& reader);

// Reads fd from where it stands to its end into a fresh reader. False, with errno set, when a read
// fails.
bool ReadTopTenLines(int fd, TopTenLineReader& reader, ReadCall read = ::read);

// Ranking files from any bytes: the line reader fed whole, in pieces and through the real file,
// the percentages of the lines read, and a save read back. At most ten lines of at most 255
// characters come out, the same however the bytes arrive, and what is saved reads back the same.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "topten/top_ten_file.h"
#include "topten/top_ten_lines.h"
#include "topten/top_ten_table.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

bool SameLines(const TopTenLineReader& a, const TopTenLineReader& b) {
    if (a.Count != b.Count) {
        return false;
    }
    for (int i = 0; i < a.Count; ++i) {
        if (a.Lines[i].View() != b.Lines[i].View()) {
            return false;
        }
    }
    return true;
}

// The percentage of an entry held in a buffer of exactly its size, so that reading past the entry
// is caught by the address sanitizer.
std::uint8_t PercentOfExactCopy(std::string_view entry) {
    std::unique_ptr<char[]> copy(new char[entry.size()]);
    std::memcpy(copy.get(), entry.data(), entry.size());
    return PercentFromEntry(std::string_view(copy.get(), entry.size()));
}

void CheckPercent(std::string_view entry) {
    std::uint8_t percent = PercentOfExactCopy(entry);
    Check(percent == PercentOfExactCopy(entry.substr(0, 3)),
          "only the first three characters decide the percentage");
    // Three decimal digits are read as themselves, modulo 256.
    if (entry.size() >= 3 && entry[0] >= '0' && entry[0] <= '9' && entry[1] >= '0' &&
        entry[1] <= '9' && entry[2] >= '0' && entry[2] <= '9') {
        int value = (entry[0] - '0') * 100 + (entry[1] - '0') * 10 + (entry[2] - '0');
        Check(percent == (value & 0xFF), "three digits read as their decimal value");
    }
}

char ScratchFolder[] = "/tmp/vorlax-fuzz-XXXXXX";
char ScratchRanking[sizeof ScratchFolder + 16];

void RemoveScratch() {
    unlink(ScratchRanking);
    rmdir(ScratchFolder);
}

// A folder of our own for the file round trip, removed at exit; the ranking file's name in it.
const char* RankingPath() {
    if (ScratchRanking[0] == '\0') {
        Check(mkdtemp(ScratchFolder) != nullptr, "a scratch folder can be made");
        std::snprintf(ScratchRanking, sizeof ScratchRanking, "%s/VORLAX.TOP", ScratchFolder);
        std::atexit(RemoveScratch);
    }
    return ScratchRanking;
}

void WriteFile(const char* path, const std::uint8_t* data, std::size_t size) {
    FILE* file = std::fopen(path, "wb");
    Check(file != nullptr, "the scratch ranking can be written");
    Check(size == 0 || std::fwrite(data, 1, size, file) == size,
          "the scratch ranking takes the input");
    std::fclose(file);
}

void CheckTableIs(const TopTenLineReader& lines) {
    for (int i = 1; i <= TopTenPlaces; ++i) {
        std::string_view expected =
            i <= lines.Count ? lines.Lines[i - 1].View() : DefaultTopTenLine;
        Check(TopTenTable.Entries[i].View() == expected, "the table holds the lines read");
    }
}

void ThroughFile(const std::uint8_t* data, std::size_t size, const TopTenLineReader& whole) {
    const char* path = RankingPath();
    WriteFile(path, data, size);
    AssignTopTenFile(path);
    ResetTopTenTable();
    Check(ReadTopTenFile(), "a plain ranking file opens");
    CheckTableIs(whole);

    // Saved and read again, the ranking is the same, line for line.
    Check(WriteTopTenFile() == TopTenSave::Saved, "the ranking saves");
    ResetTopTenTable();
    Check(ReadTopTenFile(), "the saved ranking opens");
    TopTenLineReader all = whole;
    for (int i = whole.Count; i < TopTenPlaces; ++i) {
        all.Lines[i] = DefaultTopTenLine;
    }
    all.Count = TopTenPlaces;
    CheckTableIs(all);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    static TopTenLineReader whole, pieces;
    whole = TopTenLineReader{};
    ReadTopTenBytes(whole, bytes);
    EndTopTenBytes(whole);
    Check(whole.Count >= 0 && whole.Count <= TopTenPlaces, "at most ten lines");
    for (int i = 0; i < whole.Count; ++i) {
        Check(whole.Lines[i].Length <= 255, "a line holds at most 255 characters");
        CheckPercent(whole.Lines[i].View());
    }

    // The same bytes in pieces of 1 to 16 bytes, their sizes taken from the bytes themselves, with
    // an empty piece between them.
    pieces = TopTenLineReader{};
    std::size_t at = 0, step = 0;
    while (at < size) {
        std::size_t piece = static_cast<std::size_t>(data[step++ % size]) % 16 + 1;
        piece = piece > size - at ? size - at : piece;
        ReadTopTenBytes(pieces, bytes.substr(at, piece));
        ReadTopTenBytes(pieces, std::string_view());
        at += piece;
    }
    EndTopTenBytes(pieces);
    Check(SameLines(whole, pieces), "whole or in pieces, the same lines");

    CheckPercent(bytes);
    ThroughFile(data, size, whole);
    return 0;
}

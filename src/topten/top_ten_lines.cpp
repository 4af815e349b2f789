#include "topten/top_ten_lines.h"

namespace {

constexpr char CarriageReturn = '\r';
constexpr char LineFeed = '\n';
constexpr char EndOfFileMark = 26;

void EndLine(TopTenLineReader& reader) {
    if (!reader.InLine) {
        reader.Lines[reader.Count] = String255();  // an empty line
    }
    reader.InLine = false;
    ++reader.Count;
    if (reader.Count == TopTenPlaces) {
        reader.Finished = true;
    }
}

void TakeByte(TopTenLineReader& reader, char ch) {
    bool afterCr = reader.AfterCr;
    reader.AfterCr = false;
    if (ch == EndOfFileMark) {
        if (reader.InLine) {
            EndLine(reader);
        }
        reader.Finished = true;
        return;
    }
    if (ch == LineFeed && afterCr) {
        return;  // the second half of CR LF
    }
    if (ch == CarriageReturn) {
        EndLine(reader);
        reader.AfterCr = true;
        return;
    }
    String255& line = reader.Lines[reader.Count];
    if (!reader.InLine) {
        line = String255();
        reader.InLine = true;
    }
    if (line.Size() < String255::Capacity) {
        line += ch;  // past 255 characters the rest of the line is skipped
    }
}

}  // namespace

void ReadTopTenBytes(TopTenLineReader& reader, std::string_view bytes) {
    for (char ch : bytes) {
        if (reader.Finished) {
            return;
        }
        TakeByte(reader, ch);
    }
}

void EndTopTenBytes(TopTenLineReader& reader) {
    if (!reader.Finished && reader.InLine) {
        EndLine(reader);
    }
    reader.Finished = true;
}

bool ReadTopTenLines(int fd, TopTenLineReader& reader, ReadCall read) {
    reader = TopTenLineReader{};
    auto take = [&reader](std::string_view bytes) {
        ReadTopTenBytes(reader, bytes);
        return !reader.Finished;
    };
    if (!ReadAll(fd, take, read)) {
        return false;
    }
    EndTopTenBytes(reader);
    return true;
}

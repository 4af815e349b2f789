#include "console/terminal/screen_reprint.h"

#include <curses.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>

#include "console/terminal/terminfo_text.h"

namespace {

// A piece too long for its capacity is left empty: a cut escape sequence would be worse.
template <std::size_t Capacity>
void Set(CodePiece<Capacity>& piece, const std::string& bytes) {
    piece.Length = bytes.size() <= Capacity ? bytes.size() : 0;
    std::memcpy(piece.Bytes, bytes.data(), piece.Length);
}

std::string LookBytes(std::uint8_t attr, ColourMode mode) {
    CellLook look = LookFor(attr, mode);
    std::string out;
    AppendCapability(out, "sgr0");
    if (look.Bold) {
        AppendCapability(out, "bold");
    }
    if (look.Blink) {
        AppendCapability(out, "blink");
    }
    if (look.Reverse) {
        AppendCapability(out, "rev");
    }
    if (mode != ColourMode::None) {
        AppendCapability(out, "setaf", look.Foreground);
        AppendCapability(out, "setab", look.Background);
    }
    return out;
}

std::string GlyphBytes(const Glyph& glyph) {
    std::string out;
    if (glyph.Kind == GlyphKind::Character) {
        char bytes[MB_LEN_MAX];
        std::mbstate_t state{};
        std::size_t length = std::wcrtomb(bytes, static_cast<wchar_t>(glyph.Value), &state);
        if (length == static_cast<std::size_t>(-1)) {
            return "?";
        }
        return std::string(bytes, length);
    }
    if (glyph.Kind == GlyphKind::Ascii) {
        return std::string(1, static_cast<char>(glyph.Value));
    }
    chtype mapped = acs_map[glyph.Value & 0x7F] & A_CHARTEXT;
    if ((acs_map[glyph.Value & 0x7F] & A_ALTCHARSET) == 0 || mapped == 0) {
        return std::string(1, mapped != 0 ? static_cast<char>(mapped) : '+');
    }
    AppendCapability(out, "smacs");
    out.push_back(static_cast<char>(mapped));
    AppendCapability(out, "rmacs");
    return out;
}

struct StringSink {
    std::string& Out;
    void Put(const char* bytes, std::size_t length) { Out.append(bytes, length); }
};

// Collects bytes in a small buffer on the stack and writes them out whenever it is full.
class FdSink {
  public:
    explicit FdSink(int fd) : Fd_(fd) {}
    ~FdSink() { Flush(); }
    FdSink(const FdSink&) = delete;
    FdSink& operator=(const FdSink&) = delete;
    void Put(const char* bytes, std::size_t length) {
        while (length > 0) {
            if (Used_ == sizeof Buffer_) {
                Flush();
            }
            std::size_t room = std::min(length, sizeof Buffer_ - Used_);
            std::memcpy(Buffer_ + Used_, bytes, room);
            Used_ += room;
            bytes += room;
            length -= room;
        }
    }

  private:
    void Flush() {
        WriteAll(Fd_, std::string_view(Buffer_, Used_));
        Used_ = 0;
    }
    int Fd_;
    char Buffer_[1024];
    std::size_t Used_ = 0;
};

template <class Sink, std::size_t Capacity>
void Put(Sink& out, const CodePiece<Capacity>& piece) {
    out.Put(piece.Bytes, piece.Length);
}

// count steps of a relative cursor move.
template <class Sink, std::size_t Capacity>
void PutMoves(Sink& out, const CodePiece<Capacity>* many, const CodePiece<Capacity>& one,
              int count) {
    if (count <= 0) {
        return;
    }
    if (many[count].Length > 0) {
        Put(out, many[count]);
        return;
    }
    for (int i = 0; i < count; ++i) {
        Put(out, one);
    }
}

template <class Sink>
void Compose(Sink& out, const TextScreen& screen, const ReprintCodes& codes, int terminalColumns) {
    int columns = std::min(ScreenColumns, terminalColumns);
    for (int row = 1; row <= ScreenRows; ++row) {
        int currentAttr = -1;
        // A terminal that wraps as soon as its last column is written has moved to the next
        // line already; on its last row that last cell would scroll the screen.
        int rowColumns = row == ScreenRows && codes.WrapsAtOnce && columns == terminalColumns
                             ? columns - 1
                             : columns;
        for (int column = 1; column <= rowColumns; ++column) {
            const Cell& cell = screen.At(column, row);
            if (cell.Attr != currentAttr) {
                Put(out, codes.Looks[cell.Attr]);
                currentAttr = cell.Attr;
            }
            Put(out, codes.Glyphs[cell.Char]);
        }
        Put(out, codes.Reset);
        if (row < ScreenRows && !(codes.WrapsAtOnce && columns == terminalColumns)) {
            out.Put("\r\n", 2);
        }
    }
    // Back up to where the game left its cursor, as the PC's prompt came where the game stopped.
    out.Put("\r", 1);
    PutMoves(out, codes.UpBy, codes.UpOne,
             ScreenRows - std::clamp(screen.CursorRow, 1, ScreenRows));
    PutMoves(out, codes.RightBy, codes.RightOne, std::clamp(screen.CursorColumn, 1, columns) - 1);
}

}  // namespace

void MakeReprintCodes(ReprintCodes& codes, ColourMode mode, const GlyphTable& glyphs) {
    for (int byte = 0; byte < 256; ++byte) {
        Set(codes.Looks[byte], LookBytes(static_cast<std::uint8_t>(byte), mode));
        Set(codes.Glyphs[byte], GlyphBytes(glyphs.Of[byte]));
    }
    std::string bytes;
    AppendCapability(bytes, "sgr0");
    Set(codes.Reset, bytes);
    bool hasUp = TerminfoString("cuu") != nullptr;
    bool hasRight = TerminfoString("cuf") != nullptr;
    for (int count = 0; count < ScreenColumns; ++count) {
        bytes.clear();
        if (count > 0 && hasRight) {
            AppendCapability(bytes, "cuf", count);
        }
        Set(codes.RightBy[count], bytes);
        if (count < ScreenRows) {
            bytes.clear();
            if (count > 0 && hasUp) {
                AppendCapability(bytes, "cuu", count);
            }
            Set(codes.UpBy[count], bytes);
        }
    }
    bytes.clear();
    AppendCapability(bytes, "cuu1");
    Set(codes.UpOne, bytes);
    bytes.clear();
    AppendCapability(bytes, "cuf1");
    Set(codes.RightOne, bytes);
    codes.WrapsAtOnce = tigetflag("am") == 1 && tigetflag("xenl") != 1;
}

std::string ScreenReprint(const TextScreen& screen, const ReprintCodes& codes,
                          int terminalColumns) {
    std::string out;
    StringSink sink{out};
    Compose(sink, screen, codes, terminalColumns);
    return out;
}

void WriteScreenReprint(int fd, const TextScreen& screen, const ReprintCodes& codes,
                        int terminalColumns) {
    FdSink sink(fd);
    Compose(sink, screen, codes, terminalColumns);
}

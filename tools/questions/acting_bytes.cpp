#include "tools/questions/acting_bytes.h"

#include <cstddef>

#include "tools/questions/cp437_text.h"
#include "tools/questions/record_view.h"

namespace {

struct ActingByte {
    unsigned char Byte;
    const char* Action;  // what the game's screen does with it
};

constexpr ActingByte ActingBytes[] = {
    {0x07, "a bell on the game's screen, not a glyph: it beeps and takes no place"},
    {0x08,
     "a backspace on the game's screen, not a glyph: the next character is drawn over the one "
     "before"},
    {0x0A, "a line feed on the game's screen, not a glyph: the rest of the text goes a row down"},
    {0x0D,
     "a carriage return on the game's screen, not a glyph: the rest of the text is drawn over "
     "its start"},
};

}  // namespace

bool IsActingByte(unsigned char byte) {
    for (const ActingByte& acting : ActingBytes) {
        if (acting.Byte == byte) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> ActingBytesIn(std::string_view text) {
    struct Found {
        const ActingByte* Kind;
        std::size_t First;  // 0-based
        std::size_t Count;
    };
    std::vector<Found> found;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        auto byte = static_cast<unsigned char>(text[pos]);
        for (const ActingByte& acting : ActingBytes) {
            if (acting.Byte != byte) {
                continue;
            }
            bool seen = false;
            for (Found& earlier : found) {
                if (earlier.Kind == &acting) {
                    ++earlier.Count;
                    seen = true;
                }
            }
            if (!seen) {
                found.push_back({&acting, pos, 1});
            }
        }
    }
    std::vector<std::string> texts;
    for (const Found& each : found) {
        std::string more;
        if (each.Count > 1) {
            more = " and " + std::to_string(each.Count - 1) +
                   (each.Count == 2 ? " more place" : " more places");
        }
        texts.push_back("\"" + Cp437ToUtf8(std::string_view(text).substr(each.First, 1)) +
                        "\" (byte " + HexByte(each.Kind->Byte) + ") at character " +
                        std::to_string(each.First + 1) + more + " is " + each.Kind->Action);
    }
    return texts;
}

// The game's glyphs in the locale's own character set: Latin-1, Latin-9 and plain ASCII (the C
// locale), cell by cell on an emulated terminal that reads the same set, with the bank's own
// characters beyond ASCII.

#include <gtest/gtest.h>
#include <iconv.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "common/utf8.h"
#include "console/terminal/device_in_pty.h"

namespace {

// Every character beyond ASCII in the bank's sources that code page 437 has, with the double
// line and the sharp s of the screens and the bug reports.
std::vector<char32_t> BankCharacters() {
    std::set<char32_t> found = {U'═', U'ß'};
    for (const auto& entry : std::filesystem::directory_iterator(VORLAX_BANK_SOURCES)) {
        if (entry.path().extension() != ".toml") {
            continue;
        }
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        std::string bytes = text.str();
        for (std::size_t at = 0; at < bytes.size();) {
            char32_t codePoint = 0;
            std::size_t length = DecodeUtf8(bytes, at, codePoint);
            if (length == 0) {
                ++at;
                continue;
            }
            if (codePoint >= 0x80 && UnicodeToCp437(codePoint) >= 0) {
                found.insert(codePoint);
            }
            at += length;
        }
    }
    return {found.begin(), found.end()};
}

// What stands in for a character the set lacks: an accented letter's own letter, ? for the rest.
const std::map<char32_t, char32_t> StandIns = {
    {U'é', U'e'}, {U'á', U'a'}, {U'í', U'i'}, {U'ë', U'e'}, {U'ö', U'o'}, {U'ó', U'o'},
    {U'ü', U'u'}, {U'ú', U'u'}, {U'ñ', U'n'}, {U'è', U'e'}, {U'ç', U'c'}, {U'ô', U'o'},
    {U'ï', U'i'}, {U'ä', U'a'}, {U'à', U'a'}, {U'Ö', U'O'}, {U'É', U'E'}, {U'Ä', U'A'},
    {U'Ü', U'U'}, {U'â', U'a'}, {U'ê', U'e'}, {U'î', U'i'}, {U'û', U'u'}, {U'ù', U'u'},
    {U'Ç', U'C'}, {U'Ñ', U'N'}, {U'å', U'a'}, {U'Å', U'A'}, {U'ò', U'o'}, {U'ì', U'i'},
    {U'ÿ', U'y'}, {U'°', U'?'}, {U'²', U'?'}, {U'½', U'?'}, {U'¼', U'?'}, {U'ß', U'?'},
    {U'£', U'?'}, {U'µ', U'?'}, {U'═', U'─'},  // the double line as the terminal's single one
};

// Whether iconv can write the code point in the character set.
bool CharsetHas(const std::string& charset, char32_t codePoint) {
    iconv_t to = ::iconv_open(charset.c_str(), "UTF-32LE");
    if (to == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    char in[4] = {static_cast<char>(codePoint & 0xFF), static_cast<char>((codePoint >> 8) & 0xFF),
                  static_cast<char>((codePoint >> 16) & 0xFF), 0};
    char out[8];
    char* inAt = in;
    char* outAt = out;
    std::size_t inLeft = sizeof in, outLeft = sizeof out;
    bool done = ::iconv(to, &inAt, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1);
    ::iconv_close(to);
    return done;
}

struct Charset {
    const char* Charmap;  // as localedef names it, empty for the C locale
    const char* Iconv;    // the emulator's set
};

TEST(TerminalCharsetsTest, TheBanksCharactersCellByCellInEachCharacterSet) {
    std::vector<char32_t> characters = BankCharacters();
    ASSERT_GT(characters.size(), 10u) << "the bank's sources were not read";
    std::string bytes;
    for (char32_t c : characters) {
        ASSERT_TRUE(StandIns.contains(c)) << "no stand-in named for U+" << std::hex << int(c)
                                          << " of the bank: add it to the table";
        bytes += static_cast<char>(UnicodeToCp437(c));
    }
    ASSERT_LE(bytes.size(), 80u);
    for (const Charset& set : {Charset{"ISO-8859-1", "ISO-8859-1"},
                               Charset{"ISO-8859-15", "ISO-8859-15"}, Charset{"", "ASCII"}}) {
        TempFolder folder;
        PtyOptions options = Options("xterm-256color", "C");
        options.Charset = set.Iconv;
        std::string whyNot;
        if (*set.Charmap != '\0') {
            options.Lang = LocaleOf(set.Charmap, folder, options.Environment, whyNot);
            if (options.Lang.empty()) {
                GTEST_SKIP() << whyNot;
            }
        }
        PtyTerminal terminal(WithDevice([bytes](TerminalDevice& device, TextScreen& screen) {
                                 Put(screen, 1, 1, bytes);
                                 Put(screen, 1, 2, "READY");
                                 device.Present(screen);
                                 return NextKey(device) == 'q' ? 0 : 1;
                             }),
                             options);
        ASSERT_TRUE(terminal.WaitForText("READY")) << set.Iconv << "\n" << terminal.Dump();
        ASSERT_TRUE(terminal.WaitForQuiet());
        for (std::size_t i = 0; i < characters.size(); ++i) {
            char32_t c = characters[i];
            char32_t expected = CharsetHas(set.Iconv, c) ? c : StandIns.at(c);
            EXPECT_EQ(terminal.CellAt(static_cast<int>(i) + 1, 1).Char, expected)
                << set.Iconv << ": " << Utf8Of(c) << " shows as "
                << Utf8Of(terminal.CellAt(static_cast<int>(i) + 1, 1).Char);
        }
        terminal.Send("q");
        ASSERT_TRUE(terminal.WaitForExit()) << set.Iconv;
        // The bytes sent are all of the set: none came out as UTF-8 or as a raw code page byte.
        EXPECT_EQ(terminal.Dump().find("\xEF\xBF\xBD"), std::string::npos)
            << set.Iconv << ": a byte outside the set was sent";
        // The last screen printed again after the end shows the same glyphs.
        for (std::size_t i = 0; i < characters.size(); ++i) {
            char32_t c = characters[i];
            char32_t expected = CharsetHas(set.Iconv, c) ? c : StandIns.at(c);
            EXPECT_EQ(terminal.CellAt(static_cast<int>(i) + 1, 1).Char, expected)
                << set.Iconv << " after the end: " << Utf8Of(c);
        }
    }
}

}  // namespace

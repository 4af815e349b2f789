// Text for standard output in the locale's character set, with nothing that acts on a terminal.

#include "common/locale_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// The locale of LC_CTYPE for one test, and the one before it back afterwards.
class InLocale {
  public:
    explicit InLocale(const char* name) : before_(std::setlocale(LC_CTYPE, nullptr)) {
        Set = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~InLocale() { std::setlocale(LC_CTYPE, before_.c_str()); }
    bool Set = false;

  private:
    std::string before_;
};

struct Case {
    std::string Text;
    std::string InUtf8;   // in a UTF-8 locale
    std::string InAscii;  // in the C locale
};

// Each case's text as convert gives it in a UTF-8 locale and in the C locale.
template <std::size_t N>
void ExpectInEachLocale(const Case (&cases)[N], std::string (*convert)(std::string_view)) {
    for (const char* locale : {"C.UTF-8", "C"}) {
        InLocale in(locale);
        if (!in.Set) {
            std::printf("[  SKIPPED ] the locale %s is not installed\n", locale);
            continue;
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + c.InUtf8);
            EXPECT_EQ(convert(c.Text), locale[1] == '.' ? c.InUtf8 : c.InAscii);
        }
    }
}

TEST(LocaleText, Cp437BytesComeOutAsTheirGlyphsAndNeverAsControls) {
    const Case cases[] = {
        {" 90% ...ADA LOVELACE", " 90% ...ADA LOVELACE", " 90% ...ADA LOVELACE"},
        {"\x1b]0;title\x07\x1b[2J", "\xE2\x86\x90]0;title\xE2\x80\xA2\xE2\x86\x90[2J",
         "?]0;title??[2J"},
        {"tab\tline\r\nend\x7f",
         "tab\xE2\x97\x8Bline\xE2\x99\xAA\xE2\x97\x99"
         "end\xE2\x8C\x82",
         "tab?line??end?"},
        {std::string("zero\0byte", 9), "zero byte", "zero byte"},
        {"caf\x82 \x9b \xff", "caf\xC3\xA9 \xC2\xA2  ", "caf? ?  "},
    };
    ExpectInEachLocale(cases, LocaleTextOfCp437);
}

TEST(LocaleText, Utf8OfCodePage437sCharactersAloneComesOutAsItIs) {
    const Case cases[] = {
        {"Film and television", "Film and television", "Film and television"},
        {"Caf\xC3\xA9 \xE2\x99\xAA", "Caf\xC3\xA9 \xE2\x99\xAA", "Caf? ?"},
        {"\x1b[2J\t\n", "?[2J??", "?[2J??"},
        {"C1 \xC2\x9B, no-break\xC2\xA0space", "C1 ?, no-break space", "C1 ?, no-break space"},
        {"override\xE2\x80\xAE, zero\xE2\x80\x8Bwidth, \xE2\x82\xAC", "override?, zero?width, ?",
         "override?, zero?width, ?"},
        {"not UTF-8: \xFF\xC3", "not UTF-8: ??", "not UTF-8: ??"},
    };
    ExpectInEachLocale(cases, LocaleTextOfUtf8);
}

}  // namespace

#include "tools/questions/import_text.h"

#include <algorithm>

#include "common/cp437.h"
#include "common/utf8.h"
#include "questions/question_record.h"
#include "tools/questions/acting_bytes.h"
#include "tools/questions/cp437_text.h"

namespace {

// No-break spaces stand as this one until the lines are divided, so that no line is divided at
// one; the lines then get plain spaces.
constexpr char32_t NoBreakSpace = 0xA0;

// The plain form of a typographic character that code page 437 lacks; empty for any other.
std::u32string_view PlainForm(char32_t codePoint) {
    switch (codePoint) {
        case 0x2018:  // ‘ ’ ‚ ‛
        case 0x2019:
        case 0x201A:
        case 0x201B:
            return U"'";
        case 0x201C:  // “ ” „ ‟
        case 0x201D:
        case 0x201E:
        case 0x201F:
            return U"\"";
        case 0x2010:  // hyphen, non-breaking hyphen, figure dash, en dash, em dash, bar, minus
        case 0x2011:
        case 0x2012:
        case 0x2013:
        case 0x2014:
        case 0x2015:
        case 0x2212:
            return U"-";
        case 0x2026:  // …
            return U"...";
        default:
            return U"";
    }
}

bool IsNoBreakSpace(char32_t codePoint) {
    return codePoint == 0xA0 || codePoint == 0x2007 || codePoint == 0x202F;
}

bool IsBlank(char32_t codePoint) {
    return codePoint == ' ' || codePoint == '\t' || codePoint == '\n' || codePoint == NoBreakSpace;
}

// The text's characters with LF for every line end and typographic characters made plain;
// false when it is not UTF-8.
bool Decode(std::string_view utf8, std::u32string& text, int& replaced) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t codePoint = 0;
        std::size_t length = DecodeUtf8(utf8, pos, codePoint);
        if (length == 0) {
            return false;
        }
        pos += length;
        std::u32string_view plain = PlainForm(codePoint);
        if (codePoint == '\r') {
            text += '\n';
            if (pos < utf8.size() && utf8[pos] == '\n') {
                ++pos;
            }
        } else if (!plain.empty()) {
            text += plain;
            ++replaced;
        } else if (IsNoBreakSpace(codePoint)) {
            text += NoBreakSpace;
            ++replaced;
        } else {
            text += codePoint;
        }
    }
    return true;
}

std::u32string_view Trimmed(std::u32string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string Utf8Line(std::u32string_view line) {
    std::string out;
    for (char32_t codePoint : line) {
        AppendUtf8(out, codePoint == NoBreakSpace ? U' ' : codePoint);
    }
    return out;
}

std::string Quoted(char32_t codePoint) {
    return "\"" + Utf8Of(codePoint) + "\"";
}

// Every character code page 437 lacks, each once; line ends are judged by the caller.
void CheckCharacters(std::u32string_view text, std::string_view what, FittedText& fitted) {
    std::u32string named;
    for (char32_t codePoint : text) {
        if (codePoint == '\n' || UnicodeToCp437(codePoint) >= 0 ||
            named.find(codePoint) != std::u32string::npos) {
            continue;
        }
        named += codePoint;
        fitted.Problems.push_back(std::string(what) + ": " + Quoted(codePoint) + " (" +
                                  CodePointName(codePoint) + ") has no code page 437 character");
    }
}

std::string Length(std::size_t characters) {
    return std::to_string(characters) + " characters long";
}

bool StartsWithMarker(std::u32string_view line) {
    return !line.empty() && line[0] < 0x80 &&
           HowLineShows(static_cast<char>(line[0])) != LineShown::Text;
}

// A line that would start with a display marker: the game would not show it as written.
void CheckMarker(std::u32string_view line, const std::string& what, FittedText& fitted) {
    if (!StartsWithMarker(line)) {
        return;
    }
    bool hidden = HowLineShows(static_cast<char>(line[0])) == LineShown::Hidden;
    fitted.Problems.push_back(what + " starts with " + Quoted(line[0]) + ", which the game " +
                              (hidden ? "takes for the hidden-line marker: the line would not "
                                        "be shown"
                                      : "takes for the blank-line marker: an empty line would "
                                        "be shown instead"));
}

// The longest first line that a space allows, leaving a second line that fits and starts
// with no marker; false when there is none.
bool DivideAtSpace(std::u32string_view text, std::u32string_view& first,
                   std::u32string_view& second) {
    std::size_t from = std::min(QuestionLineCapacity, text.size() - 1);
    for (std::size_t i = from + 1; i-- > 0;) {
        if (text[i] != ' ') {
            continue;
        }
        first = Trimmed(text.substr(0, i));
        second = Trimmed(text.substr(i + 1));
        if (second.size() > QuestionLineCapacity) {
            return false;  // an earlier space only makes the second line longer
        }
        if (!first.empty() && !StartsWithMarker(second)) {
            return true;
        }
    }
    return false;
}

// The lines of a question: given by its line ends, or divided at a space.
std::vector<std::u32string_view> QuestionLines(std::u32string_view text, const std::string& what,
                                               FittedText& fitted) {
    std::vector<std::u32string_view> lines;
    std::size_t lineEnd = text.find('\n');
    if (lineEnd != std::u32string_view::npos) {
        std::u32string_view rest = text;
        while (lineEnd != std::u32string_view::npos) {
            lines.push_back(Trimmed(rest.substr(0, lineEnd)));
            rest = rest.substr(lineEnd + 1);
            lineEnd = rest.find('\n');
        }
        lines.push_back(Trimmed(rest));
        if (lines.size() > 2) {
            fitted.Problems.push_back(what + " has " + std::to_string(lines.size()) +
                                      " lines; a question has one or two");
        }
        for (std::size_t i = 0; i < lines.size() && i < 2; ++i) {
            if (lines[i].size() > QuestionLineCapacity) {
                fitted.Problems.push_back(what + " line " + std::to_string(i + 1) + " is " +
                                          Length(lines[i].size()) + "; at most " +
                                          std::to_string(QuestionLineCapacity) + " fit");
            }
        }
    } else if (text.size() <= QuestionLineCapacity) {
        lines.push_back(text);
    } else {
        std::u32string_view first;
        std::u32string_view second;
        if (!DivideAtSpace(text, first, second)) {
            fitted.Problems.push_back(
                what + " is " + Length(text.size()) + " and does not fit in two lines of at most " +
                std::to_string(QuestionLineCapacity) + " (divided at a space)");
            return {};
        }
        lines = {first, second};
    }
    for (std::size_t i = 0; i < lines.size() && i < 2; ++i) {
        CheckMarker(lines[i], lines.size() > 1 ? what + " line " + std::to_string(i + 1) : what,
                    fitted);
    }
    return lines;
}

std::vector<std::u32string_view> AnswerLine(std::u32string_view text, const std::string& what,
                                            FittedText& fitted) {
    if (text.find('\n') != std::u32string_view::npos) {
        fitted.Problems.push_back(what + " holds a line end; an answer is one line");
    }
    if (text.size() > AnswerCapacity) {
        fitted.Problems.push_back(what + " is " + Length(text.size()) + "; at most " +
                                  std::to_string(AnswerCapacity) + " fit");
    }
    return {text};
}

// What questions and answers share: the text decoded, trimmed and its characters checked, then
// its lines as shape finds them.
FittedText Fit(std::string_view utf8, const std::string& what,
               std::vector<std::u32string_view> (*shape)(std::u32string_view, const std::string&,
                                                         FittedText&)) {
    FittedText fitted;
    std::u32string decoded;
    if (!Decode(utf8, decoded, fitted.Replaced)) {
        fitted.Problems.push_back(what + " is not UTF-8");
        return fitted;
    }
    std::u32string_view text = Trimmed(decoded);
    if (text.empty()) {
        fitted.Problems.push_back(what + " is empty");
        return fitted;
    }
    CheckCharacters(text, what, fitted);
    std::vector<std::u32string_view> lines = shape(text, what, fitted);
    // A glyph whose byte the game's screen acts on would not show as itself, as in a source.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines.size() > 1 ? what + " line " + std::to_string(i + 1) : what;
        for (const std::string& acting : ActingBytesIn(Utf8ToCp437(Utf8Line(lines[i])).Bytes)) {
            fitted.Problems.push_back(line + ": " + acting);
        }
    }
    if (fitted.Problems.empty()) {
        for (std::u32string_view line : lines) {
            fitted.Lines.push_back(Utf8Line(line));
        }
    }
    return fitted;
}

}  // namespace

FittedText FitQuestion(std::string_view utf8, std::string_view what) {
    return Fit(utf8, std::string(what), QuestionLines);
}

FittedText FitAnswer(std::string_view utf8, std::string_view what) {
    return Fit(utf8, std::string(what), AnswerLine);
}

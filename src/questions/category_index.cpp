#include "questions/category_index.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "common/cp437.h"
#include "common/plain_file.h"
#include "common/read_all.h"
#include "common/utf8.h"

namespace {

bool IsLowerAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A character named in a fault: itself and its number, or only the number for a control
// character, which must not reach a message as it is.
std::string Named(char32_t codePoint) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
    if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0)) {
        return name;
    }
    return "\"" + Utf8Of(codePoint) + "\" (" + name + ")";
}

// The questions field: a decimal count 1 to MaxCategoryQuestions, digits only.
bool ReadCount(std::string_view text, std::int64_t& count) {
    if (text.empty() || text.size() > 6 || text[0] == '0') {
        return false;
    }
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    return error == std::errc{} && end == text.data() + text.size() && count >= 1 &&
           count <= MaxCategoryQuestions;
}

// Splits one line at its tabs; false when it has not exactly four fields.
bool SplitFields(std::string_view line, std::string_view (&fields)[4]) {
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t tab = line.find('\t', start);
        if (count == 4) {
            return false;
        }
        fields[count++] = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
        if (tab == std::string_view::npos) {
            return count == 4;
        }
        start = tab + 1;
    }
}

std::string LineFault(std::size_t number, const std::string& what) {
    return "line " + std::to_string(number) + ": " + what;
}

}  // namespace

bool IsCategoryName(std::string_view name) {
    if (name.empty() || name.size() > CategoryNameCapacity || !IsLowerAlphanumeric(name[0])) {
        return false;
    }
    for (char c : name) {
        if (!IsLowerAlphanumeric(c) && c != '-') {
            return false;
        }
    }
    return true;
}

std::string CategoryTextFault(std::string_view text, std::size_t capacity) {
    if (text.empty()) {
        return "is empty";
    }
    std::size_t characters = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t codePoint = 0;
        std::size_t length = DecodeUtf8(text, pos, codePoint);
        if (length == 0) {
            return "is not valid UTF-8";
        }
        int byte = UnicodeToCp437(codePoint);
        if (codePoint < 0x20 || codePoint == 0x7F) {
            return "has the control character " + Named(codePoint);
        }
        if (byte < 0) {
            return "has " + Named(codePoint) + ", which code page 437 does not have";
        }
        // The glyphs of bytes 1 to 31 and 127 stand for control bytes in a question file.
        if (byte < 0x20 || byte == 0x7F) {
            return "has " + Named(codePoint) + ", the glyph of a control byte of code page 437";
        }
        ++characters;
        pos += length;
    }
    if (characters > capacity) {
        return "is " + std::to_string(characters) + " characters long; at most " +
               std::to_string(capacity) + " fit";
    }
    return "";
}

std::string CategoryIndexText(const std::vector<BankCategory>& categories) {
    std::string text = std::string(CategoryIndexHeading) + "\n";
    for (const BankCategory& category : categories) {
        text += category.Name + "\t" + std::to_string(category.Questions) + "\t" + category.Title +
                "\t" + category.Description + "\n";
    }
    return text;
}

bool ParseCategoryIndex(std::string_view text, std::vector<BankCategory>& categories,
                        std::string& whyNot) {
    categories.clear();
    std::size_t number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            whyNot = LineFault(number + 1, "the last line has no line end");
            return false;
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (++number == 1) {
            if (line != CategoryIndexHeading) {
                whyNot = LineFault(number, std::string("the heading is not \"") +
                                               CategoryIndexHeading + "\" with tabs");
                return false;
            }
            continue;
        }
        std::string_view fields[4];
        if (!SplitFields(line, fields)) {
            whyNot = LineFault(number, "not four fields separated by tabs");
            return false;
        }
        BankCategory category;
        category.Name = fields[0];
        if (!IsCategoryName(category.Name)) {
            whyNot = LineFault(number, "\"" + category.Name + "\" is not a category name");
            return false;
        }
        for (const BankCategory& before : categories) {
            if (before.Name == category.Name) {
                whyNot = LineFault(number, "the category \"" + category.Name + "\" comes twice");
                return false;
            }
        }
        if (!ReadCount(fields[1], category.Questions)) {
            whyNot = LineFault(number, "the number of questions is not 1 to " +
                                           std::to_string(MaxCategoryQuestions));
            return false;
        }
        std::string fault = CategoryTextFault(fields[2], CategoryTitleCapacity);
        if (!fault.empty()) {
            whyNot = LineFault(number, "the category " + fault);
            return false;
        }
        fault = CategoryTextFault(fields[3], CategoryDescriptionCapacity);
        if (!fault.empty()) {
            whyNot = LineFault(number, "the description " + fault);
            return false;
        }
        category.Title = fields[2];
        category.Description = fields[3];
        categories.push_back(std::move(category));
    }
    if (number == 0) {
        whyNot = "empty, without even its heading";
        return false;
    }
    return true;
}

bool ReadCategoryIndex(const char* path, std::vector<BankCategory>& categories,
                       std::string& whyNot) {
    categories.clear();
    int opened = ::open(path, PlainFileReadFlags);
    if (opened < 0) {
        whyNot = std::strerror(errno);
        return false;
    }
    int fd = KeepIfPlainFile(opened);
    if (fd < 0) {
        whyNot = "not a plain file";
        return false;
    }
    std::string text;
    if (!ReadAll(fd, text, MaxCategoryIndexBytes)) {
        whyNot = errno == EFBIG ? "longer than " + std::to_string(MaxCategoryIndexBytes) + " bytes"
                                : std::strerror(errno);
        ::close(fd);
        return false;
    }
    ::close(fd);
    return ParseCategoryIndex(text, categories, whyNot);
}

std::string CategoryFolderBeside(std::string_view installedBank) {
    std::size_t slash = installedBank.rfind('/');
    std::string folder = slash == std::string_view::npos
                             ? std::string()
                             : std::string(installedBank.substr(0, slash + 1));
    return folder + CategoryFolderName;
}

std::string CategoryFilePath(std::string_view categoryFolder, std::string_view name) {
    return std::string(categoryFolder) + "/" + std::string(name) + CategoryFileExtension;
}

std::string CategoryIndexPath(std::string_view categoryFolder) {
    return std::string(categoryFolder) + "/" + CategoryIndexName;
}

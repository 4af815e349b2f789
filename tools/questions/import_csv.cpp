#include "tools/questions/import_csv.h"

#include <csv.h>

#include <exception>
#include <new>
#include <string>
#include <vector>

#include "common/text_helpers.h"

namespace {

constexpr std::string_view SaveAsUtf8Csv =
    "save the spreadsheet again as UTF-8 CSV (Excel: Save As, \"CSV UTF-8\"; LibreOffice Calc: "
    "Save As, Text CSV, character set \"Unicode (UTF-8)\")";

// The columns a header may name, in the order of ColumnNames.
enum Column {
    Question,
    Answer1,
    Answer2,
    Answer3,
    Answer4,
    Right,
    Correct,
    Incorrect1,
    Incorrect2,
    Incorrect3,
    ColumnCount
};
constexpr std::string_view ColumnNames[ColumnCount] = {
    "question", "answer1", "answer2",    "answer3",    "answer4",
    "right",    "correct", "incorrect1", "incorrect2", "incorrect3"};
// The two shapes beside the question: the answers in place with the right one's number, or the
// right answer and three wrong ones.
constexpr int PlacedShape[] = {Answer1, Answer2, Answer3, Answer4, Right};
constexpr int OpenShape[] = {Correct, Incorrect1, Incorrect2, Incorrect3};

std::string_view TrimmedCell(std::string_view cell) {
    std::size_t first = cell.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return cell.substr(first, cell.find_last_not_of(" \t") - first + 1);
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The delimiter the first row that is not empty holds most of, outside quotes: comma when
// there is none, and in a tie comma before semicolon before tab.
unsigned char DelimiterOf(std::string_view bytes) {
    const unsigned char candidates[] = {',', ';', '\t'};
    std::size_t counts[3] = {};
    bool quoted = false;
    bool content = false;
    for (char ch : bytes) {
        if (ch == '"') {
            quoted = !quoted;
        }
        if (quoted) {
            continue;
        }
        if (ch == '\n' || ch == '\r') {
            if (content) {
                break;
            }
            continue;
        }
        content = content || (ch != ' ' && ch != '\t');
        for (std::size_t i = 0; i < 3; ++i) {
            counts[i] += static_cast<unsigned char>(ch) == candidates[i] ? 1 : 0;
        }
    }
    std::size_t best = 0;
    for (std::size_t i = 1; i < 3; ++i) {
        if (counts[i] > counts[best]) {
            best = i;
        }
    }
    return candidates[best];
}

// Where the last quote that opens a field without a closing one stands.
std::size_t UnclosedQuote(std::string_view bytes) {
    std::size_t opening = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '"') {
            if (!quoted) {
                opening = i;
            }
            quoted = !quoted;
        }
    }
    return opening;
}

class CsvRows {
  public:
    explicit CsvRows(ImportCollector& collector) : collector_(collector) {}

    // libcsv's callbacks, which must not throw through its C code: a failure is kept and
    // thrown again once it returns.
    static void OnField(void* data, std::size_t length, void* self) {
        auto& rows = *static_cast<CsvRows*>(self);
        if (!rows.failure_) {
            try {
                rows.Field(static_cast<const char*>(data), length);
            } catch (...) {
                rows.failure_ = std::current_exception();
            }
        }
    }
    static void OnRowEnd(int terminator, void* self) {
        auto& rows = *static_cast<CsvRows*>(self);
        if (!rows.failure_) {
            try {
                rows.RowEnd(terminator);
            } catch (...) {
                rows.failure_ = std::current_exception();
            }
        }
    }
    void ThrowAnyFailure() const {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

    // The row being read, as messages name it.
    ImportPlace Place(std::uint32_t line) const {
        return {line, "row " + std::to_string(rowsEnded_ + 1)};
    }
    bool HeaderRead() const { return headerRead_; }

  private:
    void Field(const char* data, std::size_t length) {
        if (!inRow_) {
            rowLine_ = line_;
            inRow_ = true;
        }
        std::string_view text = length == 0 ? std::string_view() : std::string_view(data, length);
        line_ += LineOfOffset(text, text.size()) - 1;  // the line ends inside a quoted field
        cells_.emplace_back(text);
        lastEndWasCr_ = false;
    }

    // With CSV_REPALL_NL every CR and LF outside a field ends a row, the LF of a CR LF too: that
    // one is neither a row nor a line of its own.
    void RowEnd(int terminator) {
        if (terminator == '\n' && lastEndWasCr_ && !inRow_) {
            lastEndWasCr_ = false;
            return;
        }
        ImportPlace place = Place(rowLine_);
        ++rowsEnded_;
        if (inRow_) {
            Row(place);
        }
        cells_.clear();
        inRow_ = false;
        if (terminator == '\n' || terminator == '\r') {
            ++line_;
        }
        lastEndWasCr_ = terminator == '\r';
    }

    bool Blank() const {
        for (const std::string& cell : cells_) {
            if (!TrimmedCell(cell).empty()) {
                return false;
            }
        }
        return true;
    }

    void Row(const ImportPlace& place) {
        if (Blank() || headerBad_) {
            return;
        }
        if (!headerRead_) {
            Header(place);
        } else {
            QuestionRow(place);
        }
    }

    void Header(const ImportPlace& place) {
        headerRead_ = true;
        columnOf_.fill(-1);
        std::vector<std::string> ignored;
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            std::string name = AsciiLowered(TrimmedCell(cells_[i]));
            bool known = false;
            for (int column = 0; column < ColumnCount; ++column) {
                if (name != ColumnNames[column]) {
                    continue;
                }
                known = true;
                if (columnOf_[column] >= 0) {
                    collector_.FileError(place.Line,
                                         "the header names the column " + Quoted(name) + " twice");
                    headerBad_ = true;
                }
                columnOf_[column] = static_cast<int>(i);
            }
            if (!known && !name.empty()) {
                ignored.push_back(Quoted(TrimmedCell(cells_[i])));
            }
            unnamed_.push_back(name.empty());
        }
        headerCells_ = cells_.size();
        bool anyPlaced = false;
        bool anyOpen = false;
        for (int column : PlacedShape) {
            anyPlaced = anyPlaced || columnOf_[column] >= 0;
        }
        for (int column : OpenShape) {
            anyOpen = anyOpen || columnOf_[column] >= 0;
        }
        const std::string shapes =
            " (the columns are question, answer1 to answer4 and right; or question, correct and "
            "incorrect1 to incorrect3)";
        if (anyPlaced && anyOpen) {
            collector_.FileError(place.Line, "the header mixes the two shapes of columns" + shapes);
            headerBad_ = true;
            return;
        }
        placed_ = !anyOpen;
        std::string missing;
        auto need = [&](int column) {
            if (columnOf_[column] < 0) {
                missing += (missing.empty() ? "" : ", ") + std::string(ColumnNames[column]);
            }
        };
        need(Question);
        for (int column : PlacedShape) {
            if (placed_) {
                need(column);
            }
        }
        for (int column : OpenShape) {
            if (!placed_) {
                need(column);
            }
        }
        if (!missing.empty()) {
            collector_.FileError(place.Line, "the header lacks " + missing + shapes);
            headerBad_ = true;
            return;
        }
        if (!ignored.empty()) {
            std::string list;
            for (const std::string& name : ignored) {
                list += (list.empty() ? "" : ", ") + name;
            }
            collector_.FileWarning(place.Line, "columns left out: " + list);
        }
    }

    // The row's cell in a column; an empty one where the row is short.
    const std::string& Cell(int column) const {
        static const std::string none;
        auto index = static_cast<std::size_t>(columnOf_[column]);
        return index < cells_.size() ? cells_[index] : none;
    }

    // Text in a cell whose column the header does not name is not left out unseen.
    void CheckUnnamedCells(const ImportPlace& place) {
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            if (!TrimmedCell(cells_[i]).empty() && UnnamedColumn(i)) {
                collector_.Error(place, "cell " + std::to_string(i + 1) +
                                            " holds text, but the header gives its column no "
                                            "name");
            }
        }
    }

    void QuestionRow(const ImportPlace& place) {
        CheckUnnamedCells(place);
        FoundQuestion found;
        found.Question = Cell(Question);
        if (placed_) {
            for (int i = 0; i < 4; ++i) {
                found.Answers[i] = Cell(Answer1 + i);
                found.AnswerNames[i] = ColumnNames[Answer1 + i];
            }
            found.Right = RightOf(place, found.Answers);
        } else {
            for (int i = 0; i < 4; ++i) {
                found.Answers[i] = Cell(OpenShape[i]);
                found.AnswerNames[i] = ColumnNames[OpenShape[i]];
            }
        }
        collector_.Take(place, found);
    }

    // The right answer's number from the "right" cell: 1 to 4, or one answer's text. On an
    // error 1 stands in, so that the rest of the row is checked too.
    int RightOf(const ImportPlace& place, const std::array<std::string, 4>& answers) {
        std::string_view right = TrimmedCell(Cell(Right));
        std::vector<int> sameText;
        for (int i = 0; i < 4; ++i) {
            if (!right.empty() && TrimmedCell(answers[i]) == right) {
                sameText.push_back(i + 1);
            }
        }
        if (right.size() == 1 && right[0] >= '1' && right[0] <= '4') {
            int number = right[0] - '0';
            if (!sameText.empty() && sameText[0] != number) {
                collector_.Warning(place, "right is " + std::string(right) +
                                              ", taken as the number of answer" +
                                              std::string(right) + ", though answer" +
                                              std::to_string(sameText[0]) + " is " + Quoted(right));
            }
            return number;
        }
        if (right.empty()) {
            collector_.Error(place,
                             "right is empty; it is the number 1 to 4 of the right answer, "
                             "or its text");
        } else if (sameText.empty()) {
            collector_.Error(place, "right " + Quoted(right) +
                                        " is neither a number 1 to 4 nor the text of an answer");
        } else if (sameText.size() > 1) {
            collector_.Error(place, "right " + Quoted(right) + " is the text of answer" +
                                        std::to_string(sameText[0]) + " and of answer" +
                                        std::to_string(sameText[1]) + "; give its number");
        } else {
            return sameText[0];
        }
        return 1;
    }

    bool UnnamedColumn(std::size_t index) const { return index >= headerCells_ || unnamed_[index]; }

    ImportCollector& collector_;
    std::exception_ptr failure_;
    std::vector<std::string> cells_;
    std::uint32_t line_ = 1;     // the line libcsv has read up to
    std::uint32_t rowLine_ = 1;  // the line the row being read starts on
    std::uint32_t rowsEnded_ = 0;
    bool inRow_ = false;
    bool lastEndWasCr_ = false;
    bool headerRead_ = false;
    bool headerBad_ = false;
    bool placed_ = true;  // the shape with answer1 to answer4 and right
    std::array<int, ColumnCount> columnOf_{};
    std::size_t headerCells_ = 0;
    std::vector<bool> unnamed_;
};

}  // namespace

void ReadCsvQuestions(std::string_view bytes, ImportCollector& collector) {
    if (ReportNotUtf8(bytes, SaveAsUtf8Csv, collector)) {
        return;
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    csv_parser parser{};
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL) != 0) {
        throw std::bad_alloc();
    }
    csv_set_delim(&parser, DelimiterOf(bytes));
    CsvRows rows(collector);
    std::size_t parsed =
        csv_parse(&parser, bytes.data(), bytes.size(), CsvRows::OnField, CsvRows::OnRowEnd, &rows);
    int status = CSV_SUCCESS;
    bool unclosed = false;
    if (parsed < bytes.size()) {
        status = csv_error(&parser);
    } else if (csv_fini(&parser, CsvRows::OnField, CsvRows::OnRowEnd, &rows) != 0) {
        status = csv_error(&parser);
        unclosed = true;
        parsed = UnclosedQuote(bytes);
    }
    csv_free(&parser);
    rows.ThrowAnyFailure();
    if (status == CSV_ENOMEM || status == CSV_ETOOBIG) {
        throw std::bad_alloc();
    }
    if (status != CSV_SUCCESS) {
        collector.Error(rows.Place(LineOfOffset(bytes, parsed)),
                        unclosed ? "the quote that opens a field here is never closed"
                                 : "a stray quote: a field that holds quotes is written in "
                                   "quotes, each quote in it doubled");
    } else if (!rows.HeaderRead()) {
        collector.FileError(1, "no header row naming the columns");
    }
}

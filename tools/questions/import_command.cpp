#include "tools/questions/import_command.h"

#include "common/message_text.h"
#include "tools/questions/question_import.h"
#include "tools/questions/tool_commands.h"
#include "tools/questions/tool_files.h"
#include "tools/questions/tool_input.h"

namespace {

void WriteMessages(const ImportResult& result, std::ostream& err) {
    for (const ImportMessage& message : result.Messages) {
        WriteMessageLine(err, message.Text);
    }
}

}  // namespace

int RunImport(const std::vector<std::string>& inputs, const std::string& output,
              std::ostream& err) {
    std::string error;
    if (OutputIsASource(output, inputs, error)) {
        WriteMessageLine(err, error);
        return 1;
    }
    bool ok = true;
    std::string source;
    for (const std::string& input : inputs) {
        std::string name = InputDisplayName(input);
        std::optional<ImportFormat> format = ImportFormatOfName(input);
        if (!format && IsQuestionSource(input)) {
            WriteMessageLine(err, name + ": already a question source; build reads it as it is");
            ok = false;
            continue;
        }
        std::string bytes;
        if (!ReadWholeInput(input, bytes, error)) {
            WriteMessageLine(err, error);
            ok = false;
            continue;
        }
        ImportResult result =
            ImportQuestions(name, bytes, format ? *format : GuessImportFormat(bytes));
        WriteMessages(result, err);
        if (result.Failed()) {
            ok = false;
        } else if (ok) {
            source += (source.empty() ? "" : "\n") + ImportedSource(name, result);
        }
    }
    if (!ok) {
        WriteMessageLine(err, "vorlax-questions: nothing written");
        return 1;
    }
    return WriteCommandOutput(output, source, err) ? 0 : 1;
}

bool IsImportedSource(std::string_view path) {
    return ImportFormatOfName(path).has_value();
}

bool BuildImportedSource(const std::string& path, std::string_view bytes,
                         std::vector<QuestionRecord>& records, std::ostream& err) {
    ImportResult result = ImportQuestions(InputDisplayName(path), bytes, *ImportFormatOfName(path));
    WriteMessages(result, err);
    std::vector<QuestionRecord> imported = ImportedRecords(result);
    records.insert(records.end(), imported.begin(), imported.end());
    return !result.Failed();
}

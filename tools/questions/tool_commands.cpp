#include "tools/questions/tool_commands.h"

#include "tools/questions/question_check.h"
#include "tools/questions/question_dump.h"
#include "tools/questions/question_source.h"
#include "tools/questions/record_view.h"
#include "tools/questions/tool_files.h"

int RunBuild(const std::vector<std::string>& sources, const std::string& output,
             std::ostream& err) {
    std::vector<QuestionRecord> records;
    std::string sameFile;
    if (OutputIsASource(output, sources, sameFile)) {
        err << sameFile << "\n";
        return 1;
    }
    bool ok = true;
    for (const std::string& source : sources) {
        std::string text;
        std::string error;
        if (!ReadWholeInput(source, text, error)) {
            err << error << "\n";
            ok = false;
            continue;
        }
        SourceResult result = ParseQuestionSource(text);
        for (const SourceMessage& message : result.Errors) {
            err << FormatSourceMessage(InputDisplayName(source), message) << "\n";
        }
        ok = ok && result.Errors.empty();
        records.insert(records.end(), result.Records.begin(), result.Records.end());
    }
    if (ok && static_cast<std::int64_t>(records.size()) > MaxAskedRecords) {
        err << "vorlax-questions: " << records.size() << " questions; the game asks only the first "
            << MaxAskedRecords << "\n";
        ok = false;
    }
    if (!ok) {
        err << "vorlax-questions: nothing written\n";
        return 1;
    }
    std::string error;
    if (!WriteOutputAtomically(output, RecordsToBytes(records), error)) {
        err << error << "\n";
        return 1;
    }
    return 0;
}

namespace {

// Reads a question file for dump and check; false (with the message on err) when unreadable.
bool ReadQuestionFile(const std::string& path, std::string& bytes, std::ostream& err) {
    std::string error;
    if (!ReadWholeInput(path, bytes, error)) {
        err << error << "\n";
        return false;
    }
    return true;
}

}  // namespace

int RunDump(const std::string& path, std::ostream& out, std::ostream& err) {
    std::string bytes;
    if (!ReadQuestionFile(path, bytes, err)) {
        return 1;
    }
    if (WholeRecordCount(bytes) == 0) {
        err << InputDisplayName(path) << ": no records (" << bytes.size()
            << " bytes, less than one 247-byte record)\n";
        return 1;
    }
    out << DumpQuestionFile(bytes, InputDisplayName(path));
    out.flush();
    if (!out) {
        err << "vorlax-questions: cannot write the dump\n";
        return 1;
    }
    return 0;
}

int RunCheck(const std::string& path, std::ostream& out, std::ostream& err) {
    std::string bytes;
    if (!ReadQuestionFile(path, bytes, err)) {
        return 1;
    }
    std::string name = InputDisplayName(path);
    CheckReport report = CheckQuestionFile(bytes, name);
    for (const std::string& line : report.Lines) {
        out << line << "\n";
    }
    out << CheckSummary(report, name) << "\n";
    return CheckExitStatus(report);
}

#include "tools/questions/tool_commands.h"

#include <cerrno>
#include <cstring>

#include "common/message_text.h"
#include "questions/question_file.h"
#include "tools/questions/import_command.h"
#include "tools/questions/question_check.h"
#include "tools/questions/question_dump.h"
#include "tools/questions/question_source.h"
#include "tools/questions/record_view.h"
#include "tools/questions/tool_files.h"
#include "tools/questions/tool_input.h"

namespace {

// Standard output as the commands write it: the error number of the write that failed is taken
// as soon as the stream is seen to fail, before anything else can change it.
class Output {
  public:
    explicit Output(std::ostream& stream) : stream_(stream) {}
    std::ostream& Stream() { return stream_; }
    bool Failed() {
        if (!stream_ && failedErrno_ == 0) {
            failedErrno_ = errno != 0 ? errno : EIO;
        }
        return !stream_;
    }
    // Flushes; false, with a message on err, when what was written did not all get out.
    bool Finish(std::ostream& err) {
        stream_.flush();
        if (!Failed()) {
            return true;
        }
        WriteMessageLine(err,
                         std::string("<stdout>: cannot write: ") + std::strerror(failedErrno_));
        return false;
    }

  private:
    std::ostream& stream_;
    int failedErrno_ = 0;
};

// The worse of two check statuses: an error (1) over warnings (2) over nothing (0).
int Worse(int a, int b) {
    return a == 1 || b == 1 ? 1 : (a == 2 || b == 2 ? 2 : 0);
}

int CheckRecordFile(QuestionCheck& check, const std::string& path, Output& out, std::ostream& err) {
    RecordReader reader;
    std::string error;
    if (!reader.Open(path, error)) {
        WriteMessageLine(err, error);
        return 1;
    }
    std::string name = InputDisplayName(path);
    check.BeginFile(name);
    QuestionRecord record{};
    while (reader.Next(record, error)) {
        check.CheckRecord(record);
        if (out.Failed()) {
            return 1;
        }
    }
    if (!error.empty()) {
        WriteMessageLine(err, error);
        return 1;
    }
    CheckReport report = check.EndFile(reader.PartialBytes());
    WriteMessageLine(out.Stream(), CheckSummary(report, name));
    return CheckExitStatus(report);
}

int CheckSourceFile(QuestionCheck& check, const std::string& path, Output& out, std::ostream& err) {
    std::string text;
    std::string error;
    if (!ReadWholeInput(path, text, error)) {
        WriteMessageLine(err, error);
        return 1;
    }
    std::string name = InputDisplayName(path);
    CheckReport report = check.CheckSource(name, text);
    WriteMessageLine(out.Stream(), CheckSummary(report, name));
    return CheckExitStatus(report);
}

}  // namespace

int RunBuild(const std::vector<std::string>& sources, const std::string& output,
             std::ostream& err) {
    std::vector<QuestionRecord> records;
    std::string sameFile;
    if (OutputIsASource(output, sources, sameFile)) {
        WriteMessageLine(err, sameFile);
        return 1;
    }
    bool ok = true;
    for (const std::string& source : sources) {
        std::string text;
        std::string error;
        if (!ReadWholeInput(source, text, error)) {
            WriteMessageLine(err, error);
            ok = false;
            continue;
        }
        if (IsImportedSource(source)) {
            ok = BuildImportedSource(source, text, records, err) && ok;
            continue;
        }
        SourceResult result = ParseSourceTellingErrors(source, text, err);
        ok = ok && result.Errors.empty();
        records.insert(records.end(), result.Records.begin(), result.Records.end());
    }
    if (ok && static_cast<std::int64_t>(records.size()) > MaxDrawnRecords) {
        WriteMessageLine(err, "vorlax-questions: " + std::to_string(records.size()) +
                                  " questions; the game asks only the first " +
                                  std::to_string(MaxDrawnRecords));
        ok = false;
    }
    if (!ok) {
        WriteMessageLine(err, "vorlax-questions: nothing written");
        return 1;
    }
    return WriteCommandOutput(output, RecordsToBytes(records), err) ? 0 : 1;
}

int RunDump(const std::string& path, std::ostream& stream, std::ostream& err) {
    if (IsQuestionSource(path)) {
        // Its bytes read as records would be nonsense.
        WriteMessageLine(err, path +
                                  ": is a question source, not a question file; dump prints a "
                                  "question file as source (build makes one from it)");
        return 1;
    }
    Output out(stream);
    RecordReader reader;
    std::string error;
    if (!reader.Open(path, error) || !reader.MeasureLength(error)) {
        WriteMessageLine(err, error);
        return 1;
    }
    std::string name = InputDisplayName(path);
    auto count = static_cast<std::int64_t>(reader.Length() / QuestionRecordSize);
    if (count == 0) {
        WriteMessageLine(err, name + ": no records (" + std::to_string(reader.Length()) +
                                  " bytes, less than one 247-byte record)");
        return 1;
    }
    stream << DumpHeading(name, count);
    QuestionRecord record{};
    for (std::int64_t number = 1; number <= count && !out.Failed(); ++number) {
        if (!reader.Next(record, error)) {
            WriteMessageLine(err, error.empty() ? name +
                                                      ": cannot read: it got shorter while it "
                                                      "was being read"
                                                : error);
            return 1;
        }
        stream << DumpRecord(record, number);
    }
    stream << DumpEnding(name, count, reader.Length() % QuestionRecordSize);
    return out.Finish(err) ? 0 : 1;
}

SourceResult ParseSourceTellingErrors(const std::string& path, std::string_view text,
                                      std::ostream& err) {
    SourceResult result = ParseQuestionSource(text);
    for (const SourceMessage& message : result.Errors) {
        WriteMessageLine(err, FormatSourceMessage(InputDisplayName(path), message));
    }
    return result;
}

bool IsQuestionSource(std::string_view path) {
    constexpr std::string_view ending = ".toml";
    return path.size() > ending.size() && path.substr(path.size() - ending.size()) == ending;
}

int RunCheck(const std::vector<std::string>& paths, std::ostream& stream, std::ostream& err) {
    Output out(stream);
    QuestionCheck check([&stream](const std::string& line) { WriteMessageLine(stream, line); });
    int status = 0;
    for (const std::string& path : paths) {
        int fileStatus = IsQuestionSource(path) ? CheckSourceFile(check, path, out, err)
                                                : CheckRecordFile(check, path, out, err);
        status = Worse(status, fileStatus);
        if (out.Failed()) {
            break;
        }
    }
    return out.Finish(err) ? status : 1;
}

bool OutputWritten(std::ostream& stream, std::ostream& err) {
    return Output(stream).Finish(err);
}

// The tool at the limits of its machine: question files far larger than memory, a memory limit,
// and standard output that cannot be written.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "questions/question_file.h"
#include "support/address_sanitizer.h"
#include "support/process_stat.h"
#include "support/question_bytes.h"
#include "support/temp_folder.h"
#include "tools/tool_run.h"

namespace {

// AddressSanitizer maps terabytes of shadow memory, so no address-space limit can be set, and it
// is some ten times slower: a smaller file, still twice the largest peak allowed, shows the same.
constexpr std::int64_t BigFileBytes =
    UnderAddressSanitizer ? std::int64_t{128} << 20 : std::int64_t{2} << 30;
constexpr long MaxPeakKilobytes = 64 * 1024;
constexpr rlim_t MemoryLimitBytes = rlim_t{256} << 20;

struct ToolRun {
    int Status = -1;                // the exit status, or -1 after a signal
    int Signal = 0;                 // the signal that ended it
    long PeakKilobytes = 0;         // its largest resident size, as last seen while it wrote
    std::uint64_t OutputBytes = 0;  // all it wrote to standard output
    std::string OutputEnd;          // the last few kilobytes of that
    std::string Errors;             // all it wrote to standard error
};

// Runs the tool with arguments, with at most memoryLimit bytes of address space (0: no limit).
// Standard output comes through a pipe, of which only the end is kept.
ToolRun RunToolLimited(const std::vector<std::string>& arguments, rlim_t memoryLimit) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    pid_t child = ::fork();
    if (child == 0) {
        if (memoryLimit != 0) {
            struct rlimit limit {};
            limit.rlim_cur = limit.rlim_max = memoryLimit;
            ::setrlimit(RLIMIT_AS, &limit);
        }
        if (UnderAddressSanitizer) {
            // Its quarantine keeps up to 256 MB of freed memory resident, which is not the tool's.
            const char* options = std::getenv("ASAN_OPTIONS");
            std::string all =
                std::string(options != nullptr ? options : "") + ":quarantine_size_mb=0";
            ::setenv("ASAN_OPTIONS", all.c_str(), 1);
        }
        int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::close(out[0]);
        std::vector<char*> argv{const_cast<char*>(Tool)};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(Tool, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ToolRun run;
    char buffer[65536];
    for (std::uint64_t reads = 0;; ++reads) {
        ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        if (reads % 64 == 0) {
            // The peak resident size of the running tool (none once it has ended). Unlike the
            // maximum that wait4 gives, it counts nothing of the test process it was forked from.
            run.PeakKilobytes = std::max(run.PeakKilobytes, StatusKilobytes(child, "VmHWM"));
        }
        run.OutputBytes += static_cast<std::uint64_t>(got);
        run.OutputEnd.append(buffer, static_cast<std::size_t>(got));
        if (run.OutputEnd.size() > 8192) {
            run.OutputEnd.erase(0, run.OutputEnd.size() - 4096);
        }
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    std::ifstream errors("err.txt");
    run.Errors.assign(std::istreambuf_iterator<char>(errors), std::istreambuf_iterator<char>());
    return run;
}

std::string LastLine(const std::string& text) {
    std::size_t end = text.size() > 0 && text.back() == '\n' ? text.size() - 1 : text.size();
    std::size_t start = text.rfind('\n', end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - start - 1);
}

// A sparse file of BigFileBytes: one question, then zeros (records that no key answers right).
std::string MakeBigFile(const TempFolder& folder) {
    std::string path = folder.Path() + "/BIG.DAT";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    std::string record = RecordBytes({});
    EXPECT_EQ(::write(fd, record.data(), record.size()), static_cast<ssize_t>(record.size()));
    EXPECT_EQ(::ftruncate(fd, BigFileBytes), 0);
    ::close(fd);
    return "BIG.DAT";
}

TEST(ToolLimits, DumpAndCheckOfAHugeFileKeepTheirMemoryFlat) {
    TempFolder folder;
    std::string big = MakeBigFile(folder);
    const std::int64_t records = BigFileBytes / 247;
    const std::int64_t partial = BigFileBytes % 247;
    // Without the sanitizers the tool runs under an address-space limit an eighth of the file's
    // size, so holding the file in memory is impossible; in both, its peak stays far below the
    // file.
    rlim_t limit = UnderAddressSanitizer ? 0 : MemoryLimitBytes;

    ToolRun check = RunToolLimited({"check", big}, limit);
    EXPECT_EQ(check.Status, 1) << "signal " << check.Signal;
    EXPECT_EQ(check.Errors, "");
    // Every zero record is an error of its right-answer byte; the partial record is one more.
    EXPECT_EQ(LastLine(check.OutputEnd), "BIG.DAT: " + std::to_string(records) + " records, " +
                                             std::to_string(records - 1 + (partial > 0 ? 1 : 0)) +
                                             " errors, 1 warning");
    EXPECT_GT(check.PeakKilobytes, 0);
    EXPECT_LT(check.PeakKilobytes, MaxPeakKilobytes);

    ToolRun dump = RunToolLimited({"dump", big}, limit);
    EXPECT_EQ(dump.Status, 0) << "signal " << dump.Signal;
    EXPECT_EQ(dump.Errors, "");
    EXPECT_GT(dump.OutputBytes, static_cast<std::uint64_t>(records) * 100);
    EXPECT_NE(dump.OutputEnd.find("# record " + std::to_string(records) + ": right answer byte"),
              std::string::npos)
        << dump.OutputEnd;
    EXPECT_GT(dump.PeakKilobytes, 0);
    EXPECT_LT(dump.PeakKilobytes, MaxPeakKilobytes);
}

TEST(ToolLimits, CheckKeepsAFewBytesOfEachQuestionToFindRepeats) {
    if (UnderAddressSanitizer) {
        GTEST_SKIP() << "AddressSanitizer's own memory hides the tool's";
    }
    TempFolder folder;
    // As many questions as the game draws, of the longest texts that do not wrap, the last few
    // thousand repeating the first: the repeats are told while the note of all the others is
    // held. The texts themselves would take some 40 MB.
    const std::int64_t repeated = 4096;
    std::string file;
    file.reserve(static_cast<std::size_t>(MaxDrawnRecords) * QuestionRecordSize);
    for (std::int64_t n = 0; n < MaxDrawnRecords; ++n) {
        std::string tag =
            std::to_string(n < MaxDrawnRecords - repeated ? n : n - (MaxDrawnRecords - repeated));
        file += RecordBytes(
            {std::string(60 - tag.size(), 'q') + tag,
             std::string(60 - tag.size(), 'r') + tag,
             {std::string(28 - tag.size(), 'a') + tag, std::string(28 - tag.size(), 'b') + tag,
              std::string(28 - tag.size(), 'c') + tag, std::string(28 - tag.size(), 'd') + tag},
             '1'});
    }
    folder.Write("MANY.DAT", file);
    ToolRun check = RunToolLimited({"check", "MANY.DAT"}, 0);
    EXPECT_EQ(check.Status, 2) << "signal " << check.Signal;
    EXPECT_EQ(LastLine(check.OutputEnd), "MANY.DAT: " + std::to_string(MaxDrawnRecords) +
                                             " records, 0 errors, " + std::to_string(2 * repeated) +
                                             " warnings");
    EXPECT_GT(check.PeakKilobytes, 0);
    EXPECT_LT(check.PeakKilobytes, 20 * 1024);
}

TEST(ToolLimits, DumpFromAPipeCopiesItAsideNotIntoMemory) {
    TempFolder folder;
    // A dump names its record count first, so a pipe is first copied into a temporary file.
    int fd = ::open("PIPE.DAT", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, std::int64_t{64} << 20), 0);
    ::close(fd);
    std::string command = "cat PIPE.DAT | " + QuotedTool() + " dump - >out.txt 2>err.txt";
    if (!UnderAddressSanitizer) {
        command = "ulimit -v 32768; " + command;  // half the file's size
    }
    EXPECT_EQ(Shell(command), 0) << folder.Read("err.txt");
    EXPECT_EQ(folder.Read("err.txt"), "");
    std::string heading = "# VORLAX questions dumped from <stdin>: " +
                          std::to_string((std::int64_t{64} << 20) / 247) + " records\n";
    std::ifstream out("out.txt");
    std::string first;
    std::getline(out, first);
    EXPECT_EQ(first + "\n", heading);
}

TEST(ToolLimits, DumpFromAPipeCopiesItIntoTmpdirOrElseTmp) {
    TempFolder folder;
    folder.Write("Q.DAT", QuestionFileBytes(3));
    std::filesystem::create_directory(folder.Path() + "/spool");
    struct Case {
        std::string Tmpdir;  // the environment's TMPDIR for the dump, "-" for none
        int Status;
        std::string Errors;
    };
    const Case cases[] = {
        {"-", 0, ""},
        {"", 0, ""},
        {folder.Path() + "/spool", 0, ""},
        {folder.Path() + "/missing", 1,
         "<stdin>: cannot make a temporary copy to read in " + folder.Path() +
             "/missing: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("TMPDIR " + c.Tmpdir);
        std::string environment = c.Tmpdir == "-" ? "env -u TMPDIR " : "TMPDIR='" + c.Tmpdir + "' ";
        EXPECT_EQ(Shell("cat Q.DAT | " + environment + QuotedTool() + " dump - >out.txt 2>err.txt"),
                  c.Status);
        EXPECT_EQ(folder.Read("err.txt"), c.Errors);
        EXPECT_EQ(
            folder.Read("out.txt").rfind("# VORLAX questions dumped from <stdin>: 3 records", 0),
            c.Status == 0 ? 0u : std::string::npos);
        EXPECT_TRUE(std::filesystem::is_empty(folder.Path() + "/spool")) << "nothing left there";
    }
}

TEST(ToolLimits, RunningOutOfMemoryIsToldWithStatus1) {
    if (UnderAddressSanitizer) {
        GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
    }
    TempFolder folder;
    // A source of 40 MB of comments (under the 64 MiB limit of a source) does not fit in 32 MB.
    std::string comment = "# " + std::string(97, 'x') + "\n";
    std::string source;
    for (int i = 0; i < 400000; ++i) {
        source += comment;
    }
    folder.Write("huge.toml", source);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"build", "huge.toml", "-o", "Q.DAT"},
          std::vector<std::string>{"check", "huge.toml"}}) {
        ToolRun run = RunToolLimited(arguments, rlim_t{32} << 20);
        EXPECT_EQ(run.Status, 1) << arguments[0] << ": signal " << run.Signal;
        EXPECT_EQ(run.Errors, "vorlax-questions: out of memory\n") << arguments[0];
    }
    EXPECT_FALSE(folder.Exists("Q.DAT"));
}

TEST(ToolLimits, ASourceTooLongToBeOneIsRefused) {
    TempFolder folder;
    EXPECT_EQ(Shell(QuotedTool() + " build /dev/zero -o Q.DAT 2>err.txt"), 1);
    EXPECT_EQ(folder.Read("err.txt"),
              "/dev/zero: longer than 64 MiB; a question source is never that long\n"
              "vorlax-questions: nothing written\n");
    EXPECT_FALSE(folder.Exists("Q.DAT"));
}

TEST(ToolLimits, OutputThatCannotBeWrittenIsStatus1) {
    TempFolder folder;
    folder.Write("Q.DAT", RecordBytes({}) +
                              RecordBytes({"Another question", "\\", {"A", "B", "C", "D"}, '1'}));
    folder.Write(
        "q.toml",
        "[[question]]\ntext = [\"Q\"]\nanswers = [\"a\", \"b\", \"c\", \"d\"]\nright = 1\n");
    for (const char* arguments : {"check Q.DAT", "check q.toml", "dump Q.DAT", "build q.toml -o -",
                                  "--help", "--version"}) {
        EXPECT_EQ(Shell(QuotedTool() + " " + arguments + " >/dev/full 2>err.txt"), 1) << arguments;
        EXPECT_EQ(folder.Read("err.txt"), "<stdout>: cannot write: No space left on device\n")
            << arguments;
    }
}

}  // namespace

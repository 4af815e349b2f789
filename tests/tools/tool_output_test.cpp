// Where the question tool's output may go: never over one of its sources, and into a stream (a
// redirected standard output, a pipe) as a stream, never by renaming a file over what the name
// leads to.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/temp_folder.h"
#include "tools/tool_run.h"

namespace {

namespace fs = std::filesystem;

const char* const Source =
    "[[question]]\n"
    "text = [\"What is two plus two?\"]\n"
    "answers = [\"3\", \"4\", \"5\", \"22\"]\n"
    "right = 2\n";

// Runs a shell command line in which TOOL stands for the tool's path; its exit status.
int ShellWithTool(const std::string& line) {
    std::string command;
    for (std::size_t at = 0; at < line.size();) {
        if (line.compare(at, 4, "TOOL") == 0) {
            command += QuotedTool();
            at += 4;
        } else {
            command += line[at++];
        }
    }
    return Shell(command);
}

ino_t InodeOf(const std::string& name) {
    struct stat info {};
    ::stat(name.c_str(), &info);
    return info.st_ino;
}

TEST(ToolOutput, OutputNamingASourceIsRefused) {
    TempFolder folder;
    folder.Write("x.toml", Source);
    fs::create_directory("sub");
    fs::create_symlink("../x.toml", "sub/link.toml");
    ASSERT_EQ(::link("x.toml", "hard.toml"), 0);
    for (const char* output :
         {"x.toml", "./x.toml", "sub/../x.toml", "sub/link.toml", "hard.toml"}) {
        EXPECT_EQ(ShellWithTool(std::string("TOOL build x.toml -o ") + output + " 2>err.txt"), 1)
            << output;
        EXPECT_EQ(folder.Read("x.toml"), Source) << output;
        EXPECT_EQ(folder.Read("err.txt"), std::string("vorlax-questions: the output ") + output +
                                              " is the source x.toml; nothing written\n");
    }
    // Standard input as the source, and the output the same file.
    EXPECT_EQ(ShellWithTool("TOOL build - -o x.toml <x.toml 2>err.txt"), 1);
    EXPECT_EQ(folder.Read("x.toml"), Source);
    // Standard output appended to the source.
    EXPECT_EQ(ShellWithTool("TOOL build x.toml -o - >>x.toml 2>err.txt"), 1);
    EXPECT_EQ(folder.Read("x.toml"), Source);
    EXPECT_EQ(ShellWithTool("TOOL build x.toml -o /dev/stdout >>x.toml 2>err.txt"), 1);
    EXPECT_EQ(folder.Read("x.toml"), Source);
}

TEST(ToolOutput, StreamsAreWrittenAsStreams) {
    TempFolder folder;
    folder.Write("x.toml", Source);
    ASSERT_EQ(ShellWithTool("TOOL build x.toml -o Q.DAT"), 0);
    const std::string built = folder.Read("Q.DAT");
    ASSERT_EQ(built.size(), 247u);

    // Appended to a log through /dev/stdout, /dev/fd/1 and /proc/self/fd/1: the log keeps its
    // content and its inode, and the records come after it.
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        folder.Write("app.log", "earlier lines\n");
        ino_t before = InodeOf("app.log");
        EXPECT_EQ(ShellWithTool(std::string("TOOL build x.toml -o ") + name + " >>app.log"), 0)
            << name;
        EXPECT_EQ(folder.Read("app.log"), "earlier lines\n" + built) << name;
        EXPECT_EQ(InodeOf("app.log"), before) << name;
        // Over a file that standard output truncated, the same: the bytes, in that file.
        EXPECT_EQ(ShellWithTool(std::string("TOOL build x.toml -o ") + name + " >app.log"), 0)
            << name;
        EXPECT_EQ(folder.Read("app.log"), built) << name;
        EXPECT_EQ(InodeOf("app.log"), before) << name;
    }
    // Into a pipe and a terminal-like device: written, the device stays.
    EXPECT_EQ(ShellWithTool("TOOL build x.toml -o /dev/stdout | cat >piped.dat"), 0);
    EXPECT_EQ(folder.Read("piped.dat"), built);
    EXPECT_EQ(ShellWithTool("TOOL build x.toml -o /dev/null"), 0);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // A link to /dev/stdout in the folder is a stream as well.
    fs::create_symlink("/dev/stdout", "out-link");
    folder.Write("app.log", "earlier lines\n");
    EXPECT_EQ(ShellWithTool("TOOL build x.toml -o out-link >>app.log"), 0);
    EXPECT_EQ(folder.Read("app.log"), "earlier lines\n" + built);
    EXPECT_TRUE(fs::is_symlink("out-link"));
}

}  // namespace

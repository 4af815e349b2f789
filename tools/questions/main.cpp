// vorlax-questions: builds, dumps and checks the game's question file.

#include <CLI/CLI.hpp>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "common/message_text.h"
#include "tools/questions/category_index_command.h"
#include "tools/questions/import_command.h"
#include "tools/questions/tool_commands.h"

namespace {

// A file argument given as "" is a mistake on the command line, not a file that cannot be opened.
const CLI::Validator NamesAFile(
    [](const std::string& name) { return name.empty() ? "an empty file name" : std::string(); },
    "");

int Run(int argc, char** argv) {
    // Every line of the help fits in 80 columns: option texts stand from column 31 on, so they
    // break at 50.
    CLI::App app{
        "Builds VORLAX.DAT, the question file of the VORLAX quiz game, from TOML\n"
        "question sources, and turns question files back into source or checks them.",
        "vorlax-questions"};
    app.set_version_flag("--version", "vorlax-questions " VORLAX_VERSION);
    app.require_subcommand(1);
    app.footer(
        "Exit status: 0 success; 1 an error (bad source, unreadable file, output that\n"
        "cannot be written, errors found by check); 2 check found warnings only; 64 a\n"
        "command-line mistake. Records are numbered from 1 in the messages of check and\n"
        "the comments of dump.");

    std::vector<std::string> sources;
    std::string output;
    CLI::App* build = app.add_subcommand("build", "Build a question file from TOML, CSV or JSON");
    build
        ->add_option("SOURCE", sources,
                     "Question sources in order (- for standard input);\n"
                     ".csv, .tsv and .json files are read as import\n"
                     "reads them")
        ->required()
        ->check(NamesAFile);
    build->add_option("-o,--output", output, "The question file to write (- for standard output)")
        ->required()
        ->check(NamesAFile);

    std::vector<std::string> importPaths;
    std::string importOutput;
    CLI::App* importCommand =
        app.add_subcommand("import", "Write a TOML source from CSV or trivia JSON");
    importCommand
        ->add_option("FILE", importPaths,
                     "CSV or TSV files with a header row, and trivia\n"
                     "JSON files (- for standard input)")
        ->required()
        ->check(NamesAFile);
    importCommand
        ->add_option("-o,--output", importOutput,
                     "The TOML source to write (- for standard output)")
        ->required()
        ->check(NamesAFile);
    importCommand->footer(
        "CSV columns: question, answer1 to answer4 and right (1 to 4, or the right\n"
        "answer's text); or question, correct and incorrect1 to incorrect3. Trivia JSON:\n"
        "the open trivia database's {\"results\": [...]}, or a bare array of its questions.\n\n"
        "Exit status: 0 written (warnings too); 1 an error, and nothing written; 64 a\n"
        "command-line mistake.");

    std::string dumpPath;
    CLI::App* dump = app.add_subcommand("dump", "Print a question file as TOML source");
    dump->add_option("FILE", dumpPath, "The question file (- for standard input)")
        ->required()
        ->check(NamesAFile);

    std::vector<std::string> checkPaths;
    CLI::App* check = app.add_subcommand("check",
                                         "Report what the game would show or judge wrongly\n"
                                         "in question files and sources, and questions\n"
                                         "given twice");
    check
        ->add_option("FILE", checkPaths,
                     "Question files, and sources whose names end in\n"
                     ".toml (- for a question file on standard input)")
        ->required()
        ->check(NamesAFile);

    std::vector<std::string> indexSources;
    std::string indexOutput;
    CLI::App* index = app.add_subcommand(
        "index", "Write the index of a bank's category files from\ntheir sources");
    index
        ->add_option("SOURCE", indexSources,
                     "Category sources NAME.toml, each with its category\nand description")
        ->required()
        ->check(NamesAFile);
    index->add_option("-o,--output", indexOutput, "The index to write (- for standard output)")
        ->required()
        ->check(NamesAFile);

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& done) {
        int status = app.exit(done);
        return OutputWritten(std::cout, std::cerr) ? status : 1;
    } catch (const CLI::ParseError& error) {
        // The message may quote an argument, a file name from a glob for one: each of its lines
        // is made printable.
        std::ostringstream message;
        app.exit(error, message, message);
        std::istringstream lines(message.str());
        for (std::string line; std::getline(lines, line);) {
            WriteMessageLine(std::cerr, line);
        }
        return UsageExitStatus;
    }

    if (build->parsed()) {
        return RunBuild(sources, output, std::cerr);
    }
    if (importCommand->parsed()) {
        return RunImport(importPaths, importOutput, std::cerr);
    }
    if (dump->parsed()) {
        return RunDump(dumpPath, std::cout, std::cerr);
    }
    if (index->parsed()) {
        return RunIndex(indexSources, indexOutput, std::cerr);
    }
    return RunCheck(checkPaths, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    // Nothing is held in memory that grows with a question file, but a source is read whole and
    // the sources of a build are kept together: running out of memory there is told, not a crash.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::cerr << "vorlax-questions: out of memory\n";
    } catch (const std::exception& error) {
        WriteMessageLine(std::cerr, std::string("vorlax-questions: ") + error.what());
    }
    return 1;
}

#include "game/game_options.h"

#include <CLI/CLI.hpp>
#include <clocale>
#include <iostream>

#include "common/message_text.h"
#include "game/category_list.h"

namespace {

// The keys of each screen, and the pause of a small terminal. Every line of the help fits in
// 80 columns.
constexpr const char* KeysHelp =
    "Keys:\n"
    "  At the top ten     any key starts the game (at the end, goes on); Q leaves.\n"
    "  At a question      1 to 4 answer it before the countdown reaches 0; Q quits\n"
    "                     the game; 0 gives the question up as if the time ran out.\n"
    "  At the name entry  type your name (at least 3 characters; the first 25 are\n"
    "                     kept). Backspace or Ctrl-S erases a character, Esc or\n"
    "                     Ctrl-A all of them; Ctrl-D brings back one character of\n"
    "                     what was erased (or typed the time before), Ctrl-F all of\n"
    "                     it; Enter ends the name.\n"
    "  Ctrl-C             an ordinary key once the game has started.\n"
    "A terminal smaller than 80x25 pauses the game behind a notice: the countdown\n"
    "stands still, and keys typed meanwhile wait until the terminal is large enough.\n"
    "\n";

// The files, the folder choice and the folder it would play in now.
std::string HelpFooter(const GameFolderPlaces& places, const std::string& cannotPlay) {
    std::string bank = EscapedForMessage(places.InstalledBank);
    std::string text =
        "Files, in the folder the game plays in:\n"
        "  VORLAX.DAT   the questions, records of 247 bytes (vorlax-questions makes them)\n"
        "  VORLAX.TOP   the ranking of the ten best results, made when missing\n"
        "\n"
        "The folder: DIR when given; else the current folder when it holds a VORLAX.DAT;\n"
        "else the data folder $XDG_DATA_HOME/vorlax (by default ~/.local/share/vorlax),\n"
        "made when missing. The question bank that comes with the game,\n"
        "  " +
        bank +
        "\n"
        "is copied there when it has no VORLAX.DAT, and replaces only an older copy of\n"
        "itself, never a file of your own.\n"
        "\n"
        "Categories: --category science plays only the bank's science questions, in\n"
        "the folder science of the data folder, or DIR/science with --dir, with a top\n"
        "ten of its own. Case is ignored and the start of a name is enough (film).\n"
        "Several, as --category history,science or the option repeated, play together\n"
        "in history+science (their names in order, joined by +). The bundled categories\n"
        "play even where the current folder holds a VORLAX.DAT of its own.\n"
        "--categories lists them, one line each, fields separated by tabs: name,\n"
        "questions, category, description, the best entry of its top ten; then the\n"
        "whole bank, with an empty name.\n"
        "\n";
    GameFolder folder;
    std::string whyNot = cannotPlay;
    if (whyNot.empty() && FindGameFolder(places, folder, whyNot)) {
        text += "Started here, it plays in " + EscapedForMessage(folder.Path) + "\n";
    } else {
        text += "Started here, it cannot play: " + whyNot + "\n";
    }
    text += "\n";
    text += KeysHelp;
    text +=
        "Exit status: 0 at every orderly end; 1 no terminal or no folder to play in;\n"
        "64 a command-line mistake; the error code after a \"Runtime error\".";
    return text;
}

}  // namespace

GameOptions ReadGameOptions(int argc, char** argv, const GameFolderPlaces& places) {
    GameOptions options;
    CLI::App app{"VORLAX: a timed multiple-choice quiz game for an 80x25 text screen.", "vorlax"};
    app.set_version_flag("--version", "VORLAX " VORLAX_VERSION);
    app.add_option("--dir", options.Folder, "Play in DIR: its VORLAX.DAT and VORLAX.TOP")
        ->option_text("DIR")
        ->check(CLI::Validator(
            [](const std::string& name) { return name.empty() ? "an empty folder name" : ""; }, "",
            "a folder name"));
    std::string colours = "pc";
    app.add_option("--colours", colours,
                   "pc (the default): the PC's own colours where the\n"
                   "terminal can show them; terminal: the terminal's\n"
                   "own 16 colours, as its theme has them")
        ->option_text("pc|terminal")
        ->check(CLI::IsMember({"pc", "terminal"}));
    app.add_option("--category", options.CategoriesTyped,
                   "Play only category NAME (several: NAME,NAME)")
        ->option_text("NAME")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    bool list = false;
    app.add_flag("--categories", list, "List the categories and their best entries");
    // Built when the help is printed, once the whole command line is read: a --dir or a
    // --category given with --help names the folder it would play in.
    app.footer([&] {
        options.HasFolder = app.count("--dir") > 0;
        std::string whyNot;
        if (!options.CategoriesTyped.empty() &&
            ChooseCategories(options.CategoriesTyped, places.InstalledBank, options.Category,
                             whyNot) != CategoryChoiceResult::Chosen) {
            return HelpFooter(places, whyNot);
        }
        return HelpFooter(PlacesFor(options, places), "");
    });
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& done) {
        options.Play = false;
        options.ExitStatus = app.exit(done);
        return options;
    } catch (const CLI::ParseError& error) {
        // The message quotes the command line: shown escaped, so no argument reaches the
        // terminal as a control.
        std::cerr << "vorlax: " << EscapedForMessage(error.what()) << "\n\n" << app.help();
        options.Play = false;
        options.ExitStatus = UsageExitStatus;
        return options;
    }
    options.HasFolder = app.count("--dir") > 0;
    options.TerminalPalette = colours == "terminal";
    std::string whyNot;
    if (list) {
        options.Play = false;
        std::setlocale(LC_CTYPE, "");  // the list is in the locale's character set
        if (!ListCategories(PlacesFor(options, places), std::cout, whyNot)) {
            std::cerr << "vorlax: " << whyNot << "\n";
            options.ExitStatus = 1;
        }
        return options;
    }
    if (!options.CategoriesTyped.empty()) {
        CategoryChoiceResult chosen = ChooseCategories(
            options.CategoriesTyped, places.InstalledBank, options.Category, whyNot);
        if (chosen != CategoryChoiceResult::Chosen) {
            std::cerr << "vorlax: " << whyNot << "\n";
            options.Play = false;
            options.ExitStatus = chosen == CategoryChoiceResult::Mistake ? UsageExitStatus : 1;
        }
    }
    return options;
}

GameFolderPlaces PlacesFor(const GameOptions& options, const GameFolderPlaces& places) {
    GameFolderPlaces given = places;
    if (options.HasFolder) {
        given.NamedFolder = options.Folder.c_str();
    }
    if (!options.CategoriesTyped.empty()) {
        given.Bundled = true;
        given.Category = options.Category.Folder;
        given.CategoryFiles = options.Category.Files;
    }
    return given;
}

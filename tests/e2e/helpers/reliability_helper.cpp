// vorlax-reliability-helper: the game's own end-of-game and save procedures on their own, so that
// the reliability tests reach a name prompt or a save in an instant instead of after twenty
// answered questions, and can repeat a save hundreds of times.
//
//   end-of-game RIGHT WRONG [slow-writes MS | full-disk | read-only-disk]
//       In the terminal: the title banner and the start screen (waits for a key), then the end of
//       a game with RIGHT and WRONG answers, the final ranking and the closing screen, ended as
//       the game ends (terminal restored, a terminating signal re-raised). The option slows each
//       write of a save by MS milliseconds, or makes the file layer fail as a full or read-only
//       file system does.
//   save-loop NAME [SECONDS]
//       Forever: reads VORLAX.TOP as the start screen does, puts a line of NAME with a random
//       percentage into place 10 and saves it as the end of a game does; writes "R" to standard
//       output after the first save is complete, and ends with status 4 when a save fails.
//       With SECONDS: saves for that long whatever each save gives, then writes "saves N stored
//       M" (M saves stored the ranking) and ends with status 0.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "common/file_calls.h"
#include "common/game_state.h"
#include "console/terminal/terminal_run.h"
#include "game/play_questions.h"
#include "game/run_game.h"
#include "presentation/screens.h"
#include "topten/show_top_ten.h"
#include "topten/top_ten_file.h"
#include "topten/top_ten_table.h"

namespace {

long SlowWriteMs = 0;

// Sleeps the whole time even when a signal arrives meanwhile.
void SleepMs(long durationMs) {
    timespec until{};
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += durationMs / 1000;
    until.tv_nsec += (durationMs % 1000) * 1'000'000L;
    if (until.tv_nsec >= 1'000'000'000L) {
        ++until.tv_sec;
        until.tv_nsec -= 1'000'000'000L;
    }
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

ssize_t SlowWrite(int fd, const void* bytes, std::size_t size) {
    SleepMs(SlowWriteMs);
    return RealFileSystem.Write(fd, bytes, size);
}

// A full file system: files can be made, but no byte goes into one.
ssize_t FullDiskWrite(int, const void*, std::size_t) {
    errno = ENOSPC;
    return -1;
}

// A read-only file system: reading works, nothing opens for writing and no file can be made.
int ReadOnlyOpenat(int folder, const char* path, int flags, mode_t mode) {
    if ((flags & O_ACCMODE) != O_RDONLY || (flags & O_CREAT) != 0) {
        errno = EROFS;
        return -1;
    }
    return RealFileSystem.Openat(folder, path, flags, mode);
}

bool ChooseFileFault(int argc, char** argv) {
    if (argc < 5) {
        return true;
    }
    if (std::strcmp(argv[4], "slow-writes") == 0 && argc > 5) {
        SlowWriteMs = std::atol(argv[5]);
        FileSystem.Write = SlowWrite;
    } else if (std::strcmp(argv[4], "full-disk") == 0) {
        FileSystem.Write = FullDiskWrite;
    } else if (std::strcmp(argv[4], "read-only-disk") == 0) {
        FileSystem.Openat = ReadOnlyOpenat;
    } else {
        return false;
    }
    return true;
}

// The counts from the command line; globals because the run takes a plain function.
int EndOfGameRight = 0;
int EndOfGameWrong = 0;

// A game whose questions were answered EndOfGameRight and EndOfGameWrong times, from the start
// screen on: the game's own start and end of a run around it.
int PlayEndOfGame() {
    StartRun();
    ShowTitleBanner();
    if (ShowStartScreen()) {
        RightCount = static_cast<std::int16_t>(EndOfGameRight);
        WrongCount = static_cast<std::int16_t>(EndOfGameWrong);
    }
    EndRun();
    return 0;
}

int EndOfGame(int argc, char** argv) {
    if (argc < 4 || !ChooseFileFault(argc, argv)) {
        return 2;
    }
    EndOfGameRight = std::atoi(argv[2]);
    EndOfGameWrong = std::atoi(argv[3]);
    return RunOnTerminal("vorlax-reliability-helper", [] { return RunGuarded(PlayEndOfGame); });
}

// What the start screen leaves in the table: the ranking file over the default lines, with the
// percentages of the lines shown.
void LoadAsTheStartScreen() {
    ResetTopTenTable();
    ReadTopTenFile();
    for (int i = 1; i <= TopTenPlaces; ++i) {
        TopTenTable.Percents[i] = PercentFromEntry(TopTenTable.Entries[i].View());
    }
}

double SecondsSince(const timespec& start) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - start.tv_sec) +
           static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

int SaveLoop(int argc, char** argv) {
    if (argc < 3 || std::strlen(argv[2]) > 25) {
        return 2;
    }
    const double seconds = argc > 3 ? std::atof(argv[3]) : 0.0;
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    unsigned long stored = 0;
    AssignTopTenFile(TopTenFileName);
    const std::string dotted = std::string(33 - std::strlen(argv[2]), '.') + argv[2];
    unsigned seed = static_cast<unsigned>(::getpid());
    for (unsigned long save = 0;; ++save) {
        if (seconds > 0 && SecondsSince(start) >= seconds) {
            std::printf("saves %lu stored %lu\n", save, stored);
            return 0;
        }
        LoadAsTheStartScreen();
        seed = seed * 1103515245u + 12345u;
        int percent = static_cast<int>((seed >> 16) % 100) + 1;
        char line[64];
        std::snprintf(line, sizeof line, "%3d%% %s", percent, dotted.c_str());
        TopTenTable.Entries[TopTenPlaces].Assign(line);
        TopTenTable.Percents[TopTenPlaces] = static_cast<std::uint8_t>(percent);
        if (SortAndSaveTopTen() == TopTenProblem::None) {
            ++stored;
        } else if (seconds <= 0) {
            return 4;
        }
        if (save == 0 && seconds <= 0 && ::write(STDOUT_FILENO, "R", 1) != 1) {
            return 3;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "end-of-game") == 0) {
        return EndOfGame(argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "save-loop") == 0) {
        return SaveLoop(argc, argv);
    }
    std::fprintf(stderr, "usage: vorlax-reliability-helper end-of-game|save-loop ...\n");
    return 2;
}

// A long game on the in-memory device: 2,000 questions answered right, wrong and not at all, then
// a name for the ranking. The counters come out exact, and between question 100 and question
// 2,000 the game holds on to no more memory and no more open files than before.

#include <dirent.h>
#include <malloc.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "common/game_state.h"
#include "game/run_game.h"
#include "support/console_fixture.h"
#include "support/question_bytes.h"
#include "support/temp_folder.h"

// Every allocation of this test program through operator new is counted, so that a test can see
// how much is held at two moments. Sizes are what malloc really handed out.
namespace {
std::atomic<long long> LiveAllocations{0};
std::atomic<long long> LiveBytes{0};

void* CountedAllocation(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    ++LiveAllocations;
    LiveBytes += static_cast<long long>(malloc_usable_size(p));
    return p;
}

void CountedRelease(void* p) {
    if (p != nullptr) {
        --LiveAllocations;
        LiveBytes -= static_cast<long long>(malloc_usable_size(p));
        std::free(p);
    }
}
}  // namespace

void* operator new(std::size_t size) {
    return CountedAllocation(size);
}
void* operator new[](std::size_t size) {
    return CountedAllocation(size);
}
void operator delete(void* p) noexcept {
    CountedRelease(p);
}
void operator delete[](void* p) noexcept {
    CountedRelease(p);
}
void operator delete(void* p, std::size_t) noexcept {
    CountedRelease(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    CountedRelease(p);
}

namespace {

constexpr int Questions = 2000;
constexpr int EarlyQuestion = 100;

enum class Outcome { Right, Wrong, TimeUp };

// Ten questions: six right, two wrong, two left to run out of time.
constexpr Outcome Pattern[10] = {Outcome::Right,  Outcome::Wrong, Outcome::Right, Outcome::TimeUp,
                                 Outcome::Right,  Outcome::Right, Outcome::Wrong, Outcome::Right,
                                 Outcome::TimeUp, Outcome::Right};

struct Holding {
    long long Allocations = 0;
    long long Bytes = 0;
    long long MallocBytes = 0;  // what malloc itself reports in use (not under the sanitizers)
    int OpenFiles = 0;
};

int OpenFileCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) {
            ++count;
        }
        closedir(dir);
    }
    return count;
}

class LongPlayTest : public ConsoleTest {
  protected:
    // The keys of the questions from index `from` up to the next time-up (or the end), each
    // answer followed by a key pressed during its verdict, which the game swallows.
    static std::string KeysFrom(int& from) {
        std::string keys;
        for (; from < Questions && Pattern[from % 10] != Outcome::TimeUp; ++from) {
            keys += Pattern[from % 10] == Outcome::Right ? "2x" : "3x";
        }
        return keys;
    }

    // Types the keys from question `from` on; after the last question, a quit and then a name for
    // the ranking and a key that leaves it, typed when the game waits for them.
    void TypeFrom(int from, std::string keys) {
        keys += KeysFrom(from);
        if (from < Questions) {
            Device.Type(keys);
            return;
        }
        Device.Type(keys + "q");
        Device.TypeWhenBlocked("Long Player\r");
        Device.TypeWhenBlocked("z");
    }

    // What the game holds besides the device's own logs of tones and beeps, which grow by design.
    Holding Now() const {
        long long logBytes = 0;
        long long logAllocations = 0;
        for (const void* log : {static_cast<const void*>(Device.Tones().data()),
                                static_cast<const void*>(Device.Beeps().data())}) {
            if (log != nullptr) {
                logBytes += static_cast<long long>(malloc_usable_size(const_cast<void*>(log)));
                ++logAllocations;
            }
        }
        Holding holding;
        holding.Allocations = LiveAllocations - logAllocations;
        holding.Bytes = LiveBytes - logBytes;
#if !defined(__SANITIZE_ADDRESS__)  // the address sanitizer's allocator is not malloc's
        struct mallinfo2 info = mallinfo2();
        holding.MallocBytes = static_cast<long long>(info.uordblks + info.hblkhd) - logBytes;
#endif
        holding.OpenFiles = OpenFileCount();
        return holding;
    }

    // Counts verdicts by their sounds, types the keys that follow each time-up, and takes the
    // measures at the verdicts of two questions.
    void FollowTheGame() {
        Device.OnTone = [this](const ToneEvent& tone) {
            bool verdict = false;
            if (tone.Hz == 782 && lastHz == 0) {
                // The tune has seven, each after a silence; the sweeps pass 782 Hz on their way.
                verdict = rightNotes++ % 7 == 0;
            } else if (tone.Hz == 2000) {
                verdict = lastHz != 2000;  // the sweep's top sounds twice in a row
            } else if (tone.Hz == 250) {
                verdict = true;  // the end of the time-up sweep
            }
            lastHz = tone.Hz;
            if (!verdict) {
                return;
            }
            ++verdicts;
            if (verdicts == EarlyQuestion) {
                early = Now();
            } else if (verdicts == Questions) {
                late = Now();
                lastQuestion = ConsoleScreen();
            }
            if (tone.Hz == 250) {
                TypeFrom(verdicts, "x");  // a key during the verdict, then on
            }
        };
    }

    TempFolder folder;
    int verdicts = 0;
    int rightNotes = 0;
    std::uint16_t lastHz = 0;
    Holding early, late;
    TextScreen lastQuestion;
};

TEST_F(LongPlayTest, TwoThousandQuestionsKeepCountAndHoldNoMoreMemory) {
    std::string bank;
    for (const char* text :
         {"What is two plus two?", "What is the square of two?", "Half of eight?"}) {
        bank += RecordBytes({text, "\\", {"Three", "Four", "Five", "Six"}, '2'});
    }
    folder.Write("VORLAX.DAT", bank);

    int right = 0, wrong = 0;
    for (int i = 0; i < Questions; ++i) {
        (Pattern[i % 10] == Outcome::Right ? right : wrong) += 1;
    }
    FollowTheGame();
    TypeFrom(0, " ");  // the key that starts the game, then the answers up to a time-up

    RunOutcome outcome = RunGameGuarded();
    ASSERT_EQ(outcome.Status, 0) << outcome.Report;
    EXPECT_EQ(verdicts, Questions);
    EXPECT_EQ(RightCount, right);
    EXPECT_EQ(WrongCount, wrong);
    EXPECT_EQ(Device.KeysLeft(), 0u);

    // The score line of the last question, as the player saw it.
    std::string scoreLine;
    for (int column = 6; column <= 74; ++column) {
        scoreLine += static_cast<char>(lastQuestion.At(column, 12).Char);
    }
    int rightBefore = right - (Pattern[(Questions - 1) % 10] == Outcome::Right ? 1 : 0);
    int wrongBefore = wrong - (Pattern[(Questions - 1) % 10] == Outcome::Right ? 0 : 1);
    std::string expected = "RIGHT: " + std::to_string(rightBefore);
    expected += std::string(36 - expected.size(), ' ') + "WRONG: " + std::to_string(wrongBefore);
    EXPECT_EQ(scoreLine.substr(0, expected.size()), expected);

    // 1,200 of 2,000 right: 60%, worked out without overflowing 16 bits.
    std::string top = folder.Read("VORLAX.TOP");
    EXPECT_EQ(top.substr(0, 40), " 60% ......................LONG PLAYER\r\n");

    ASSERT_GT(early.OpenFiles, 0) << "question " << EarlyQuestion << " was measured";
    EXPECT_LE(late.Allocations - early.Allocations, 8) << "allocations held";
    EXPECT_LE(late.Bytes - early.Bytes, 8 * 1024) << "bytes held through operator new";
    EXPECT_LE(late.MallocBytes - early.MallocBytes, 64 * 1024) << "bytes held by malloc";
    EXPECT_EQ(late.OpenFiles, early.OpenFiles) << "open files";
}

}  // namespace

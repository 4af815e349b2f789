// The speaker on real sound servers, PulseAudio and PipeWire, each headless with a null sink
// whose monitor is recorded: what reaches the sink, what a hung, killed or restarted server does
// to the speaker and to the game, and that a silent speaker lets the sink suspend.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "console/terminal/speaker.h"
#include "console/terminal/tone_model.h"
#include "support/address_sanitizer.h"
#include "support/minimal_speaker.h"
#include "support/monotonic_clock.h"
#include "support/process_stat.h"
#include "support/pty_terminal.h"
#include "support/question_bytes.h"
#include "support/sound_checks.h"
#include "support/sound_server.h"
#include "support/square_wave_analysis.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

constexpr int RateHz = 48000;

// Polls condition every 10 ms until it holds or the time is up.
template <typename Condition>
bool Eventually(Condition condition, MonoTime timeout) {
    const MonoTime giveUp = MonotonicNow() + timeout;
    while (!condition()) {
        if (MonotonicNow() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Plays the calls in real time from now on; returns the longest a call took, not counting any
// time this thread waited for a CPU meanwhile (a busy machine's, not the speaker's).
MonoTime Play(Speaker& speaker, const std::vector<Call>& calls) {
    const MonoTime start = MonotonicNow() + 20ms;
    MonoTime longest{0};
    for (const Call& call : calls) {
        MonoTime at = start + std::chrono::milliseconds(call.AtMs);
        SleepUntil(at);
        longest = std::max(longest, OwnTimeOf([&] {
                               if (call.IsBeep) {
                                   speaker.Beep(at);
                               } else {
                                   speaker.Tone(at, call.Hz);
                               }
                           }));
    }
    return longest;
}

const std::vector<Call> Tick = {{0, 500}, {50, 0}};

// The longest a speaker call may take, less any wait for a CPU: a call that waits for the
// server or the speaker's thread takes longer. A sanitizer build's calls run several times
// slower, and on a busy machine they also wait for the memory and locks that other threads hold.
constexpr MonoTime CallLimit = UnderAddressSanitizer ? 5ms : 1ms;

// Recordings taken again in this run of the tests, after a first one that did not match.
int RecordingsTakenAgain = 0;

// Voluntary context switches of every thread of this process: each time one went to sleep, so
// its wake-ups. (Forced switches are preemptions of a running thread on a busy machine.)
long WakeUps() {
    return VoluntarySwitchesOf(::getpid());
}

// A server, and the speaker driver that plays to it.
struct ServerAndDriver {
    ServerKind Server;
    const char* Driver;
};

std::string CaseName(const ServerAndDriver& serverAndDriver) {
    return std::string(ServerName(serverAndDriver.Server)) + "_" + serverAndDriver.Driver;
}

// How a failing case names its parameter, instead of its bytes.
void PrintTo(const ServerAndDriver& serverAndDriver, std::ostream* out) {
    *out << CaseName(serverAndDriver);
}

class SoundServerTest : public ::testing::TestWithParam<ServerAndDriver> {
  public:
    static void TearDownTestSuite() {
        if (RecordingsTakenAgain > 0) {
            std::printf("Recordings taken again in this run: %d\n", RecordingsTakenAgain);
        }
    }

  protected:
    void SetUp() override {
        Server_ = std::make_unique<SoundServer>(GetParam().Server);
        if (!Server_->WhyNot().empty()) {
            GTEST_SKIP() << Server_->WhyNot();
        }
        Server_->UseInThisProcess();
    }

    // A speaker whose stream runs.
    std::unique_ptr<Speaker> OpenReady() {
        std::unique_ptr<Speaker> speaker = OpenSpeakerDriver(GetParam().Driver);
        EXPECT_TRUE(Eventually([&] { return speaker->State() != SoundState::Opening; }, 10s));
        EXPECT_EQ(speaker->State(), SoundState::Streaming);
        return speaker;
    }

    bool IsSdl() const { return std::string(GetParam().Driver) != "pulse"; }

    // Checks a recording, and takes it once more if that fails: a server starved by a busy
    // machine drops a buffer now and then (a gap of one quantum). The retake waits for the
    // speaker's stream to close, starts recording and calls retake, which returns the samples;
    // its check counts. Each retake is said with what failed, and counted in the test's
    // properties ("recording_retries") and in the run's total. Returns the number of takes.
    template <typename Recording, typename Retake, typename Check>
    int CheckWithOneRetake(Speaker& speaker, const Recording& first, Retake retake, Check check) {
        ::testing::TestPartResultArray firstTry;
        {
            ::testing::ScopedFakeTestPartResultReporter quiet(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &firstTry);
            check(first);
        }
        if (firstTry.size() == 0) {
            return 1;
        }
        ++RecordingsTakenAgain;
        RecordProperty("recording_retries", 1);
        std::printf(
            "The first recording did not match (%d failures); recording once more. "
            "Retries in this run so far: %d. The first failure:\n%s\n",
            firstTry.size(), RecordingsTakenAgain, firstTry.GetTestPartResult(0).summary());
        EXPECT_TRUE(Eventually([&] { return speaker.State() == SoundState::Resting; }, 5s));
        EXPECT_TRUE(Server_->StartRecording());
        check(retake());
        return 2;
    }

    // The audio driver that serves: "sdl" is SDL's own choice, its pulseaudio driver.
    std::string ExpectedDriver() const {
        return std::string(GetParam().Driver) == "sdl" ? "pulseaudio" : GetParam().Driver;
    }

    std::unique_ptr<SoundServer> Server_;
};

// The recording cut where silence lasts over 200 ms: one piece per sound.
std::vector<std::vector<std::int16_t>> SplitAtSilences(const std::vector<std::int16_t>& samples) {
    constexpr std::int64_t Gap = RateHz / 5;
    constexpr std::int64_t Margin = RateHz / 100;
    std::vector<std::vector<std::int16_t>> pieces;
    const std::int64_t size = static_cast<std::int64_t>(samples.size());
    std::int64_t i = 0;
    while (i < size) {
        while (i < size && samples[static_cast<std::size_t>(i)] == 0) {
            ++i;
        }
        if (i == size) {
            break;
        }
        std::int64_t first = i;
        std::int64_t last = i;
        while (i < size && i - last < Gap) {
            if (samples[static_cast<std::size_t>(i)] != 0) {
                last = i;
            }
            ++i;
        }
        std::vector<std::int16_t> piece(static_cast<std::size_t>(Margin), 0);
        piece.insert(piece.end(), samples.begin() + first, samples.begin() + last + 1);
        piece.resize(piece.size() + static_cast<std::size_t>(Margin), 0);
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

TEST_P(SoundServerTest, EffectsReachTheSinkAsTheirCallsPlaceThem) {
    // The recording runs before the stream opens: a monitor stream that joins a running sink
    // later may lose what the sink rendered ahead.
    ASSERT_TRUE(Server_->StartRecording());
    std::unique_ptr<Speaker> speaker = OpenReady();
    EXPECT_EQ(speaker->DriverName(), ExpectedDriver());
    std::string streams = Server_->PlaybackStreamList();
    EXPECT_NE(streams.find("\"VORLAX speaker\""), std::string::npos) << streams;
    EXPECT_NE(streams.find("application.name = \"VORLAX\""), std::string::npos) << streams;
    EXPECT_NE(streams.find("media.role = \"game\""), std::string::npos) << streams;

    std::vector<Call> tune;
    for (int note = 0; note < 4; ++note) {
        tune.push_back({note * 70, static_cast<std::uint16_t>(note % 2 == 0 ? 782 : 586)});
    }
    tune.push_back({280, 0});
    std::vector<int> upAndDown = Range(500, 900);
    for (int hz : Range(900, 500)) {
        upAndDown.push_back(hz);
    }
    const std::vector<SoundCase> cases = {
        {"a countdown tick", Tick, {}},
        {"the right-answer tune's notes", tune, {}},
        Sweep("the wrong-answer sweep's 1 ms steps", upAndDown, 1),
        Sweep("the time-up sweep's 5 ms steps", Range(1000, 850), 5),
    };
    auto record = [&] {
        for (const SoundCase& sound : cases) {
            EXPECT_LT(Play(*speaker, sound.Calls), CallLimit)
                << sound.Name << ": a speaker call blocked";
            std::this_thread::sleep_for(400ms);
        }
        return SplitAtSilences(Server_->StopRecording());
    };
    auto check = [&](const std::vector<std::vector<std::int16_t>>& pieces) {
        ASSERT_EQ(pieces.size(), cases.size()) << "sounds heard apart";
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].Name);
            CheckSoundAgainstCalls(pieces[i], HeardOf(cases[i]), RateHz, ToneModel::Amplitude,
                                   std::nullopt);
        }
    };
    CheckWithOneRetake(*speaker, record(), record, check);
}

TEST_P(SoundServerTest, SilenceClosesTheStreamAndTheNextToneKeepsItsLength) {
    std::unique_ptr<Speaker> speaker = OpenReady();
    Play(*speaker, Tick);
    EXPECT_TRUE(Eventually([&] { return Server_->PlaybackStreams() == 0; }, 5s))
        << "the stream kept playing on a silent speaker";
    EXPECT_EQ(speaker->State(), SoundState::Resting);
    // Nothing keeps the sink running: it idles, and suspends where the server is set to.
    EXPECT_TRUE(Eventually([&] { return Server_->SinkState() != "RUNNING"; }, 10s))
        << "the sink keeps running: " << Server_->SinkState();
    long before = WakeUps();
    std::this_thread::sleep_for(1s);
    EXPECT_LE(WakeUps() - before, 3) << "the silent speaker keeps waking";

    // The first tone after the silence reopens the stream and sounds whole.
    auto record = [&] {
        EXPECT_LT(Play(*speaker, Tick), CallLimit) << "a speaker call blocked";
        std::this_thread::sleep_for(300ms);
        return Server_->StopRecording();
    };
    auto check = [&](const std::vector<std::int16_t>& samples) {
        CheckSoundAgainstCalls(samples, HeardOf({"a tick", Tick, {}}), RateHz, ToneModel::Amplitude,
                               std::nullopt);
    };
    ASSERT_TRUE(Server_->StartRecording());
    const int takes = CheckWithOneRetake(*speaker, record(), record, check);
    EXPECT_EQ(speaker->StreamsOpened(), 1 + takes);
}

TEST_P(SoundServerTest, AServerKilledAndStartedAgainIsHeardAgainWithinASecond) {
    std::unique_ptr<Speaker> speaker = OpenReady();
    Play(*speaker, Tick);
    Server_->Kill();
    const int streamsBefore = speaker->StreamsOpened();
    // Ticks go on while the server is away; the calls never wait for it.
    const MonoTime awayUntil = MonotonicNow() + 600ms;
    while (MonotonicNow() < awayUntil) {
        EXPECT_LT(Play(*speaker, Tick), CallLimit);
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(Server_->Restart()) << Server_->WhyNot();
    const MonoTime back = MonotonicNow();
    ASSERT_TRUE(Server_->StartRecording());
    bool streaming = false;
    MonoTime heardAgain{0};
    while (MonotonicNow() - back < 3s) {
        Play(*speaker, Tick);
        if (!streaming && speaker->StreamsOpened() > streamsBefore &&
            speaker->State() == SoundState::Streaming) {
            streaming = true;
            heardAgain = MonotonicNow();
        }
        std::this_thread::sleep_for(100ms);
    }
    std::vector<std::int16_t> samples = Server_->StopRecording();
    ASSERT_TRUE(streaming) << "no stream on the restarted server";
    // SDL's pipewire driver takes about 1.5 s to open its first stream on a server that has
    // just started (its session manager is still linking the graph).
    EXPECT_LT(heardAgain - back,
              IsSdl() && GetParam().Server == ServerKind::PipeWire ? 2500ms : 1000ms);
    EXPECT_GE(FindSound(samples).First, 0) << "nothing reached the restarted server's sink";
}

TEST_P(SoundServerTest, AServerHungMidGameNeverHoldsTheCallsAndIsHeardWhenItGoesOn) {
    std::unique_ptr<Speaker> speaker = OpenReady();
    Server_->Hang();
    for (int tick = 0; tick < 8; ++tick) {
        EXPECT_LT(Play(*speaker, Tick), CallLimit) << "a speaker call blocked on the hung server";
        std::this_thread::sleep_for(100ms);
    }
    Server_->GoOn();
    ASSERT_TRUE(Server_->StartRecording());
    const MonoTime until = MonotonicNow() + 2s;
    while (MonotonicNow() < until) {
        Play(*speaker, Tick);
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_GE(FindSound(Server_->StopRecording()).First, 0) << "silent after the server went on";
}

// The whole game with the server hung from the start: the first screen comes at once, and a
// terminating signal ends the game at once, with the terminal given back.
TEST_P(SoundServerTest, AServerHungAtStartDelaysNeitherTheGameNorItsEnd) {
    TempFolder folder;
    folder.Write("VORLAX.DAT", RecordBytes(QuestionSource{}));
    Server_->Hang();
    PtyOptions options;
    options.WorkingDirectory = folder.Path();
    options.Environment = Server_->ClientEnvironment();
    options.Environment.push_back("PATH=/usr/bin:/bin");
    for (int signalNumber : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber == SIGTERM ? "SIGTERM" : "SIGHUP");
        const MonoTime started = MonotonicNow();
        PtyTerminal terminal({VORLAX_BINARY}, options);
        ASSERT_TRUE(terminal.WaitForText("VORLAX", 5s)) << terminal.Dump();
        EXPECT_LT(MonotonicNow() - started, 1s) << "the first screen waited for the server";
        std::this_thread::sleep_for(500ms);
        const MonoTime sent = MonotonicNow();
        terminal.Signal(signalNumber);
        std::optional<PtyExit> exit = terminal.WaitForExit(5s);
        ASSERT_TRUE(exit.has_value()) << "the game did not end on the signal";
        EXPECT_LT(MonotonicNow() - sent, 1s) << "the signal waited for the server";
        EXPECT_FALSE(exit->Exited);
        EXPECT_EQ(exit->Signal, signalNumber);
        termios modes = terminal.Modes();
        EXPECT_NE(modes.c_lflag & ICANON, 0u) << "line editing left off";
        EXPECT_NE(modes.c_lflag & ECHO, 0u) << "echo left off";
    }
    Server_->GoOn();
}

// The speaker the game opens: libpulse on both servers (on PipeWire through pipewire-pulse).
TEST(DefaultSpeakerTest, TakesLibpulseOnBothServers) {
    std::string whyNot;
    for (ServerKind kind : {ServerKind::PulseAudio, ServerKind::PipeWire}) {
        SCOPED_TRACE(ServerName(kind));
        SoundServer server(kind);
        if (!server.WhyNot().empty()) {
            whyNot += std::string(ServerName(kind)) + ": " + server.WhyNot() + "; ";
            continue;
        }
        server.UseInThisProcess();
        std::unique_ptr<Speaker> speaker = OpenSpeaker();
        EXPECT_TRUE(Eventually([&] { return speaker->State() == SoundState::Streaming; }, 10s));
        EXPECT_EQ(speaker->DriverName(), "pulse");
    }
    if (whyNot.size() > 0) {
        GTEST_SKIP() << whyNot;  // the servers that could run were checked above
    }
}

INSTANTIATE_TEST_SUITE_P(RealServers, SoundServerTest,
                         ::testing::Values(ServerAndDriver{ServerKind::PipeWire, "pulse"},
                                           ServerAndDriver{ServerKind::PulseAudio, "pulse"},
                                           ServerAndDriver{ServerKind::PulseAudio, "sdl"},
                                           ServerAndDriver{ServerKind::PipeWire, "pipewire"}),
                         [](const ::testing::TestParamInfo<ServerAndDriver>& info) {
                             return CaseName(info.param);
                         });

// What a countdown's sound costs the game, against the least it can cost: the minimal speaker
// (bench/minimal, muted), which plays the same ticks beside it on the same server at the same
// moments, on one thread, each tick written whole and the stream corked between. The machine
// may be busy: both are counted over the same seconds.
class CountdownCostTest : public ::testing::TestWithParam<ServerKind> {};

TEST_P(CountdownCostTest, ACountdownWakesTheGameAboutAsOftenAsTheMinimalSpeaker) {
    SoundServer server(GetParam());
    if (!server.WhyNot().empty()) {
        GTEST_SKIP() << server.WhyNot();
    }
    server.UseInThisProcess();
    MinimalSpeaker minimal(server.ClientEnvironment());
    ASSERT_TRUE(minimal.Ready()) << "the minimal speaker did not start";
    std::unique_ptr<Speaker> speaker = OpenSpeaker();
    ASSERT_TRUE(Eventually([&] { return speaker->State() == SoundState::Streaming; }, 10s));
    Play(*speaker, Tick);
    std::this_thread::sleep_for(500ms);

    // Six ticks a second apart, as a countdown plays them, and the time to the next.
    constexpr int Ticks = 6;
    const long gameBefore = WakeUps();
    const long minimalBefore = VoluntarySwitchesOf(minimal.Pid());
    const MonoTime start = MonotonicNow();
    for (int tick = 0; tick < Ticks; ++tick) {
        SleepUntil(start + tick * 1s);
        Play(*speaker, Tick);
    }
    SleepUntil(start + Ticks * 1s);
    const long game = WakeUps() - gameBefore;
    const long least = VoluntarySwitchesOf(minimal.Pid()) - minimalBefore;
    std::printf("Over %d ticks: this process woke %ld times, the minimal speaker %ld.\n", Ticks,
                game, least);
    ASSERT_GT(least, 0);
    // The goal is twice the minimal speaker's wake-ups; the rest is room for a busy machine.
    EXPECT_LE(static_cast<double>(game), 3.0 * static_cast<double>(least))
        << "the speaker wakes far more often than a countdown needs";
}

INSTANTIATE_TEST_SUITE_P(RealServers, CountdownCostTest,
                         ::testing::Values(ServerKind::PulseAudio, ServerKind::PipeWire),
                         [](const ::testing::TestParamInfo<ServerKind>& info) {
                             return std::string(ServerName(info.param));
                         });

}  // namespace

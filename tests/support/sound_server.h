#pragma once
// A real sound server for tests, headless, in a private runtime folder: PulseAudio alone, or the
// PipeWire stack (a private session bus, pipewire, wireplumber, pipewire-pulse). Both get a null
// sink "vsink" at 48 kHz mono whose monitor can be recorded. The server can be hung (SIGSTOP),
// let go on, killed and started again.
//
// A server counts as started only once the whole stack serves: a short sound played to vsink
// comes back from its monitor, and on PipeWire the session manager, without which no stream is
// linked, still runs. wireplumber ends at once where logind's runtime folders (/run/systemd/seats,
// sessions, users, machines) are missing, as in containers and chroots; then its own /run holds
// them, in a mount namespace of its own where one can be made, or else (a chroot as root) the
// missing folders are made for as long as the server lives and removed after it.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

enum class ServerKind { PulseAudio, PipeWire };
const char* ServerName(ServerKind kind);

class SoundServer {
  public:
    explicit SoundServer(ServerKind kind);  // starts it; WhyNot() says why when it could not
    ~SoundServer();                         // ends every process it started
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Empty when the server runs; otherwise why it does not (for GTEST_SKIP).
    const std::string& WhyNot() const { return WhyNot_; }

    // The variables a client needs to reach this server ("NAME=value"), and the same applied to
    // this process.
    std::vector<std::string> ClientEnvironment() const;
    // The variables for a recorder: on PulseAudio a socket of its own, which serves also while
    // the clients' socket is held back (see below); on PipeWire the clients' way in.
    std::vector<std::string> RecorderEnvironment() const;
    void UseInThisProcess() const;

    // SIGSTOP and SIGCONT to the processes that serve clients.
    void Hang();
    void GoOn();
    // Kills the server (not the session bus) and starts it again; false when it did not come up.
    void Kill();
    bool Restart();
    // On PulseAudio: starts the server again with only the recorder's socket, so that the
    // clients' socket opens when LetClientsIn says, once a recorder is ready. On PipeWire the
    // clients get in at once, as with Restart.
    bool RestartWithClientsHeldBack();
    bool LetClientsIn();

    // The state of vsink as pactl lists it ("RUNNING", "IDLE", "SUSPENDED"), and the number of
    // streams playing to the server that are not corked.
    std::string SinkState() const;
    int PlaybackStreams() const;
    // The properties of the playback streams, as pactl lists them.
    std::string PlaybackStreamList() const;

    // Records vsink's monitor (S16LE mono 48 kHz) until StopRecording, which returns the samples.
    bool StartRecording();
    std::vector<std::int16_t> StopRecording();

  private:
    bool StartServer(bool clientsIn = true);
    // Whether a sound played to vsink comes back from its monitor; why not in WhyNot_.
    bool PlaysAStream();
    // Whether wireplumber still runs (always true on PulseAudio); why not in WhyNot_.
    bool SessionManagerRuns();
    // Sees that wireplumber will find logind's folders; false, with WhyNot_, when it cannot.
    bool ProvideLogindFolders();
    // Kills the server, clears its sockets and starts it again.
    bool Relaunch(bool clientsIn);
    bool WaitUntilServing();
    std::string Pactl(const std::vector<std::string>& arguments) const;
    // Starts argv with its output in the log; withLogindFolders: in a mount namespace of its own
    // whose /run holds logind's folders (PrivateRun_).
    pid_t Spawn(const std::vector<std::string>& argv, const std::string& logName,
                bool withLogindFolders = false) const;
    std::string LastLogLine(const std::string& logName) const;

    ServerKind Kind_;
    std::string WhyNot_;
    std::string Folder_;
    pid_t Bus_ = -1;
    std::vector<pid_t> Server_;  // pulseaudio; or pipewire, wireplumber, pipewire-pulse
    pid_t Recorder_ = -1;
    std::string RecordingPath_;
    std::chrono::steady_clock::time_point RecordingSince_;
    // Where wireplumber's logind folders come from: a private tmpfs mounted here (empty: none),
    // or folders made for this server, removed again in reverse order.
    std::string PrivateRun_;
    std::vector<std::string> MadeFolders_;
};

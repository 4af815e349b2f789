#include "support/sound_server.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/square_wave_analysis.h"

namespace {

using namespace std::chrono_literals;

bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        std::string folder = folders.substr(start, end - start);
        if (::access((folder + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return false;
}

void EndProcess(pid_t& pid, int signalNumber) {
    if (pid > 0) {
        ::kill(pid, SIGCONT);
        ::kill(pid, signalNumber);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

// What wireplumber's logind monitor watches: without these folders it ends at once.
constexpr const char* LogindFolders[] = {"/run/systemd/seats", "/run/systemd/sessions",
                                         "/run/systemd/users", "/run/systemd/machines"};

// After a fork: puts this process into a mount namespace of its own whose mounts do not
// propagate to any other namespace. Without root, a user namespace comes first where that is
// allowed, with this user mapped to itself (uidMap and gidMap: the lines for /proc's maps).
bool EnterPrivateMounts(const char* uidMap, const char* gidMap) {
    if (::geteuid() != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return false;
        }
        const std::pair<const char*, const char*> writes[] = {{"/proc/self/uid_map", uidMap},
                                                              {"/proc/self/setgroups", "deny"},
                                                              {"/proc/self/gid_map", gidMap}};
        for (const auto& [file, text] : writes) {
            int fd = ::open(file, O_WRONLY);
            bool written = fd >= 0 && ::write(fd, text, std::strlen(text)) ==
                                          static_cast<ssize_t>(std::strlen(text));
            if (fd >= 0) {
                ::close(fd);
            }
            if (!written) {
                return false;
            }
        }
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    // In a chroot "/" is no mount point and this fails: a mount made there could reach the
    // host's namespace.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

std::string IdMap(unsigned id) {
    return std::to_string(id) + " " + std::to_string(id) + " 1";
}

// Whether a forked process here can enter a namespace of private mounts.
bool PrivateMountsWork() {
    static const bool works = [] {
        const std::string uidMap = IdMap(::geteuid()), gidMap = IdMap(::getegid());
        pid_t child = ::fork();
        if (child == 0) {
            ::_exit(EnterPrivateMounts(uidMap.c_str(), gidMap.c_str()) ? 0 : 1);
        }
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }();
    return works;
}

}  // namespace

const char* ServerName(ServerKind kind) {
    return kind == ServerKind::PulseAudio ? "PulseAudio" : "PipeWire";
}

SoundServer::SoundServer(ServerKind kind) : Kind_(kind) {
    const std::vector<const char*> needed =
        kind == ServerKind::PulseAudio
            ? std::vector<const char*>{"pulseaudio", "pactl", "parec", "pacat"}
            : std::vector<const char*>{"dbus-daemon", "pipewire", "wireplumber", "pipewire-pulse",
                                       "pactl",       "parec",    "pacat"};
    for (const char* program : needed) {
        if (!OnPath(program)) {
            WhyNot_ = std::string(program) + " is not installed";
            return;
        }
    }
    char folder[] = "/tmp/vorlax-sound-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        WhyNot_ = "no temporary folder";
        return;
    }
    Folder_ = folder;
    std::ofstream(Folder_ + "/client.conf") << "autospawn = no\n";
    if (kind == ServerKind::PipeWire) {
        if (!ProvideLogindFolders()) {
            return;
        }
        Bus_ = Spawn({"dbus-daemon", "--session", "--address=unix:path=" + Folder_ + "/bus",
                      "--nofork", "--nopidfile"},
                     "dbus.log");
        for (int i = 0; i < 200 && !std::filesystem::exists(Folder_ + "/bus"); ++i) {
            std::this_thread::sleep_for(10ms);
        }
    }
    if (!StartServer()) {
        if (WhyNot_.empty()) {
            WhyNot_ = std::string(ServerName(kind)) + " did not start (logs in " + Folder_ + ")";
        }
        return;
    }
    if (PlaysAStream()) {
        SessionManagerRuns();
    }
}

SoundServer::~SoundServer() {
    EndProcess(Recorder_, SIGTERM);
    Kill();
    EndProcess(Bus_, SIGTERM);
    for (auto folder = MadeFolders_.rbegin(); folder != MadeFolders_.rend(); ++folder) {
        ::rmdir(folder->c_str());
    }
    if (!Folder_.empty() && WhyNot_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(Folder_, ignored);
    }
}

bool SoundServer::ProvideLogindFolders() {
    bool missing = false;
    for (const char* folder : LogindFolders) {
        missing = missing || !std::filesystem::is_directory(folder);
    }
    if (!missing) {
        return true;
    }
    // Best, a /run of wireplumber's own: no other process sees it, and it ends with it.
    if (PrivateMountsWork()) {
        PrivateRun_ = std::filesystem::is_directory("/run/systemd") ? "/run/systemd" : "/run";
        return true;
    }
    // Else (a chroot) the folders that are missing, for this server's lifetime only.
    std::vector<const char*> needed = {"/run/systemd"};
    needed.insert(needed.end(), std::begin(LogindFolders), std::end(LogindFolders));
    for (const char* folder : needed) {
        if (std::filesystem::is_directory(folder)) {
            continue;
        }
        if (::mkdir(folder, 0755) != 0) {
            WhyNot_ = std::string(
                          "wireplumber needs logind's folders /run/systemd/seats, sessions, "
                          "users and machines, which are missing here, and this user can "
                          "neither mount a /run of its own nor make ") +
                      folder + " (" + std::strerror(errno) + ")";
            return false;
        }
        MadeFolders_.push_back(folder);
    }
    return true;
}

bool SoundServer::SessionManagerRuns() {
    if (Kind_ != ServerKind::PipeWire || Server_.size() < 2) {
        return true;
    }
    pid_t& manager = Server_[1];
    int status = 0;
    if (manager > 0 && ::waitpid(manager, &status, WNOHANG) == 0) {
        return true;
    }
    manager = -1;
    WhyNot_ = "PipeWire's session manager wireplumber ended (" + LastLogLine("wireplumber.log") +
              "; logs in " + Folder_ + ")";
    return false;
}

bool SoundServer::PlaysAStream() {
    // A fifth of a second of a 1 kHz square wave from pacat, looked for on the monitor. (On
    // PulseAudio's idle null sink it comes back after about 2 s: the sink renders in long
    // blocks until a stream asks for less.)
    const std::string sound = Folder_ + "/check.raw";
    {
        std::ofstream out(sound, std::ios::binary);
        for (int i = 0; i < 48000 / 5; ++i) {
            std::int16_t sample = (i / 24) % 2 == 0 ? 8000 : -8000;
            out.write(reinterpret_cast<const char*>(&sample), sizeof sample);
        }
    }
    const std::string why =
        std::string(ServerName(Kind_)) + " does not play a stream into its sink: ";
    if (!StartRecording()) {
        WhyNot_ = why + "its monitor cannot be recorded (logs in " + Folder_ + ")";
        return false;
    }
    pid_t player = Spawn({"sh", "-c",
                          "exec pacat --playback --raw --format=s16le --channels=1 --rate=48000 "
                          "--latency-msec=20 -d vsink <'" +
                              sound + "'"},
                         "pacat.log");
    bool heard = false;
    for (int i = 0; i < 500 && !heard; ++i) {
        std::this_thread::sleep_for(10ms);
        heard = FindSound(ReadS16Samples(RecordingPath_)).First >= 0;
    }
    EndProcess(player, SIGTERM);
    EndProcess(Recorder_, SIGINT);
    if (heard) {
        return true;
    }
    if (SessionManagerRuns()) {
        WhyNot_ = why + "a sound played to it did not come back from its monitor within 5 s (" +
                  LastLogLine("pacat.log") + "; logs in " + Folder_ + ")";
    }
    return false;
}

std::string SoundServer::LastLogLine(const std::string& logName) const {
    std::ifstream log(Folder_ + "/" + logName);
    std::string line, last = "its log is empty";
    while (std::getline(log, line)) {
        if (line.find_first_not_of(" \t\r") != std::string::npos) {
            last = line;
        }
    }
    return last.size() > 200 ? last.substr(0, 200) + "..." : last;
}

std::vector<std::string> SoundServer::ClientEnvironment() const {
    std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + Folder_,
                                            "PULSE_CLIENTCONFIG=" + Folder_ + "/client.conf"};
    if (Kind_ == ServerKind::PipeWire) {
        environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + Folder_ + "/bus");
    }
    return environment;
}

std::vector<std::string> SoundServer::RecorderEnvironment() const {
    std::vector<std::string> environment = ClientEnvironment();
    if (Kind_ == ServerKind::PulseAudio) {
        environment.push_back("PULSE_SERVER=unix:" + Folder_ + "/recorder");
    }
    return environment;
}

void SoundServer::UseInThisProcess() const {
    for (const std::string& entry : ClientEnvironment()) {
        std::size_t equals = entry.find('=');
        ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("PULSE_SERVER");
}

pid_t SoundServer::Spawn(const std::vector<std::string>& argv, const std::string& logName,
                         bool withLogindFolders) const {
    const std::string uidMap = IdMap(::geteuid()), gidMap = IdMap(::getegid());
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid != 0) {
        return pid;
    }
    ::setpgid(0, 0);
    int log = ::open((Folder_ + "/" + logName).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::dup2(log, STDOUT_FILENO);
    ::dup2(log, STDERR_FILENO);
    if (withLogindFolders && !PrivateRun_.empty()) {
        if (!EnterPrivateMounts(uidMap.c_str(), gidMap.c_str()) ||
            ::mount("tmpfs", PrivateRun_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") !=
                0) {
            std::perror("no /run of its own with logind's folders");
            ::_exit(126);
        }
        ::mkdir("/run/systemd", 0755);
        for (const char* folder : LogindFolders) {
            ::mkdir(folder, 0755);
        }
    }
    ::setenv("HOME", Folder_.c_str(), 1);
    for (const std::string& entry : ClientEnvironment()) {
        std::size_t equals = entry.find('=');
        ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

bool SoundServer::StartServer(bool clientsIn) {
    // The servers' folder for their sockets, made before they start, as a desktop session keeps
    // it: every libpulse client (pactl here, the game's retries) makes it too when it is missing,
    // and pipewire-pulse fails to start when it appears between its own look and its mkdir.
    std::filesystem::create_directory(Folder_ + "/pulse");
    std::filesystem::permissions(Folder_ + "/pulse", std::filesystem::perms::owner_all);
    if (Kind_ == ServerKind::PulseAudio) {
        std::vector<std::string> argv = {
            "pulseaudio",
            "-n",
            "--daemonize=no",
            "--exit-idle-time=-1",
            "--log-target=stderr",
            "-L",
            "module-null-sink sink_name=vsink rate=48000 channels=1",
            "-L",
            "module-native-protocol-unix auth-anonymous=1 socket=" + Folder_ + "/recorder"};
        if (clientsIn) {
            argv.insert(argv.end(), {"-L", "module-native-protocol-unix auth-anonymous=1"});
        }
        argv.insert(argv.end(),
                    {"-L", "module-suspend-on-idle timeout=1", "-L", "module-always-sink"});
        Server_ = {Spawn(argv, "pulseaudio.log")};
        return WaitUntilServing();
    }
    Server_ = {Spawn({"pipewire"}, "pipewire.log")};
    for (int i = 0; i < 200 && !std::filesystem::exists(Folder_ + "/pipewire-0"); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    Server_.push_back(Spawn({"wireplumber"}, "wireplumber.log", true));
    Server_.push_back(Spawn({"pipewire-pulse"}, "pipewire-pulse.log"));
    if (!WaitUntilServing()) {
        return false;
    }
    Pactl({"load-module", "module-null-sink", "sink_name=vsink", "rate=48000", "channels=1"});
    for (int i = 0; i < 200; ++i) {
        if (Pactl({"list", "short", "sinks"}).find("vsink") != std::string::npos) {
            Pactl({"set-default-sink", "vsink"});
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

bool SoundServer::WaitUntilServing() {
    for (int i = 0; i < 100; ++i) {
        if (!SessionManagerRuns()) {
            return false;
        }
        if (Pactl({"list", "short", "sinks"}).find("vsink") != std::string::npos ||
            (Kind_ == ServerKind::PipeWire &&
             Pactl({"info"}).find("Server Name") != std::string::npos)) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// pactl with this server's environment, through the recorder's socket (which always serves);
// its standard output.
std::string SoundServer::Pactl(const std::vector<std::string>& arguments) const {
    std::string command = "env";
    for (const std::string& entry : RecorderEnvironment()) {
        command += " '" + entry + "'";
    }
    command += " pactl";
    for (const std::string& argument : arguments) {
        command += " '" + argument + "'";
    }
    command += " 2>/dev/null";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, n);
        }
        ::pclose(pipe);
    }
    return out;
}

void SoundServer::Hang() {
    for (pid_t pid : Server_) {
        ::kill(pid, SIGSTOP);
    }
}

void SoundServer::GoOn() {
    for (pid_t pid : Server_) {
        ::kill(pid, SIGCONT);
    }
}

void SoundServer::Kill() {
    for (pid_t& pid : Server_) {
        EndProcess(pid, SIGKILL);
    }
    Server_.clear();
}

bool SoundServer::Restart() {
    return Relaunch(true);
}

bool SoundServer::RestartWithClientsHeldBack() {
    return Relaunch(Kind_ == ServerKind::PipeWire);
}

bool SoundServer::Relaunch(bool clientsIn) {
    Kill();
    std::error_code ignored;
    // A killed server's sockets. pipewire's own must go too: the start waits for it to appear,
    // and with a stale one wireplumber and pipewire-pulse could start before the new pipewire
    // listens (wireplumber then exits, and pipewire-pulse loads its modules without it).
    std::filesystem::remove_all(Folder_ + "/pulse", ignored);
    std::filesystem::remove(Folder_ + "/recorder", ignored);
    for (const char* name :
         {"pipewire-0", "pipewire-0.lock", "pipewire-0-manager", "pipewire-0-manager.lock"}) {
        std::filesystem::remove(Folder_ + "/" + name, ignored);
    }
    return StartServer(clientsIn);
}

bool SoundServer::LetClientsIn() {
    if (Kind_ == ServerKind::PipeWire) {
        return true;
    }
    Pactl({"load-module", "module-native-protocol-unix", "auth-anonymous=1"});
    return std::filesystem::exists(Folder_ + "/pulse/native");
}

std::string SoundServer::SinkState() const {
    std::string sinks = Pactl({"list", "short", "sinks"});
    for (const char* state : {"RUNNING", "IDLE", "SUSPENDED"}) {
        if (sinks.find(state) != std::string::npos) {
            return state;
        }
    }
    return sinks;
}

int SoundServer::PlaybackStreams() const {
    std::string list = Pactl({"list", "sink-inputs"});
    int count = 0;
    for (std::size_t at = list.find("Corked: no"); at != std::string::npos;
         at = list.find("Corked: no", at + 1)) {
        ++count;
    }
    return count;
}

std::string SoundServer::PlaybackStreamList() const {
    return Pactl({"list", "sink-inputs"});
}

bool SoundServer::StartRecording() {
    RecordingPath_ = Folder_ + "/monitor.raw";
    std::filesystem::remove(RecordingPath_);
    Recorder_ = Spawn({"sh", "-c",
                       "exec parec --raw --format=s16le --channels=1 --rate=48000 "
                       "--latency-msec=50 -d vsink.monitor >'" +
                           RecordingPath_ + "'"},
                      "parec.log");
    // The recording runs once the monitor stream exists.
    for (int i = 0; i < 200; ++i) {
        if (Pactl({"list", "short", "source-outputs"}).find('\n') != std::string::npos) {
            std::this_thread::sleep_for(100ms);
            RecordingSince_ = std::chrono::steady_clock::now();
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

std::vector<std::int16_t> SoundServer::StopRecording() {
    // The recorder's samples trail the sink: wait until they cover the time recorded so far
    // (less 100 ms), or at most 3 s.
    auto recorded = std::chrono::steady_clock::now() - RecordingSince_;
    auto wantedBytes =
        std::chrono::duration_cast<std::chrono::milliseconds>(recorded).count() * 96 - 9600;
    for (int i = 0; i < 300; ++i) {
        std::error_code error;
        auto size = std::filesystem::file_size(RecordingPath_, error);
        if (!error && static_cast<long long>(size) >= wantedBytes) {
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    EndProcess(Recorder_, SIGINT);
    return ReadS16Samples(RecordingPath_);
}

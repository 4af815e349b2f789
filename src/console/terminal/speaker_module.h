#pragma once
// The speaker drivers that need a sound library (libpulse, SDL2 and ALSA) live in a module of
// their own, speaker-drivers.so, that the game opens only when its driver table takes one of
// them: a game with no sound server and no sound card loads none of those libraries. The module
// exports one C entry, which gives the table of its drivers' opens.
//
// The game and the module share C++ types (Speaker, std::function), so a module is used only by
// the build that made it: its table starts with that build's stamp, and a module whose stamp is
// not the game's own is refused.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/terminal/speaker.h"

struct SpeakerModuleTable {
    // First in every build, so that the game can read it from a module of any other: the game's
    // version and a digest of the headers the game and the module share.
    const char* Build;
    // libpulse's driver; noServer as for OpenPulseSpeaker (pulse_speaker.h).
    std::unique_ptr<Speaker> (*OpenPulse)(std::function<void()> noServer);
    // SDL2's audio with the SDL driver named (nullptr: SDL's own choice); noDevice as for
    // OpenSdlSpeaker (sdl_speaker.h).
    std::unique_ptr<Speaker> (*OpenSdl)(const char* sdlDriver, std::function<void()> noDevice);
};

// The module's entry, an extern "C" function of no arguments that returns its table, by name.
inline constexpr char SpeakerModuleEntry[] = "vorlax_speaker_drivers";
using SpeakerModuleEntryFunction = const SpeakerModuleTable* (*)();

// This build's stamp, which a module must carry: the build sets it for the game and the module
// alike.
const char* SpeakerModuleBuild();

// Where the game looks for the module, in order: ../lib/vorlax from the running program's folder
// (read from /proc/self/exe; a build tree keeps it there, for the game in src/ and the tests in
// tests/, and so does an install with the game in bin/ and libraries in lib/), then the folder
// the install puts it in, fixed at configure time.
std::vector<std::string> SpeakerModulePlaces();

// The module at path, opened and checked: its table, or nullptr and why not (dlerror's words
// where the dynamic loader refused it). A refused module is closed again; an accepted one stays
// open for the run.
const SpeakerModuleTable* LoadSpeakerModule(const std::string& path, std::string& whyNot);

// The module from the first of SpeakerModulePlaces that holds one, loaded on the first call and
// kept for the run (a speaker's thread may outlive its speaker); nullptr and why not when none
// loads. Thread-safe.
const SpeakerModuleTable* LoadedSpeakerModule(std::string& whyNot);

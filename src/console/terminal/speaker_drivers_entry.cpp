// The entry of the speaker drivers' module (speaker-drivers.so): the one symbol it exports.

#include <type_traits>

#include "console/terminal/pulse_speaker.h"
#include "console/terminal/sdl_speaker.h"
#include "console/terminal/speaker_module.h"

namespace {

std::unique_ptr<Speaker> OpenPulse(std::function<void()> noServer) {
    return OpenPulseSpeaker(48000, std::move(noServer));
}

std::unique_ptr<Speaker> OpenSdl(const char* sdlDriver, std::function<void()> noDevice) {
    SdlSpeakerOptions options;
    options.DriverName = sdlDriver;
    return OpenSdlSpeaker(options, std::move(noDevice));
}

constexpr SpeakerModuleTable Table = {VORLAX_SPEAKER_BUILD, OpenPulse, OpenSdl};

}  // namespace

extern "C" __attribute__((visibility("default"))) const SpeakerModuleTable*
vorlax_speaker_drivers() {
    return &Table;
}
static_assert(std::is_same_v<decltype(&vorlax_speaker_drivers), SpeakerModuleEntryFunction>);

#include "console/terminal/sdl_speaker.h"
#include "console/terminal/speaker.h"

// The sound card through SDL when one opens; otherwise (a remote login, no sound server) the
// game plays on in silence.
std::unique_ptr<Speaker> OpenSpeaker() {
    if (std::unique_ptr<Speaker> speaker = OpenSdlSpeaker()) {
        return speaker;
    }
    return MakeSilentSpeaker();
}

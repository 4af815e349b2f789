#include "console/terminal/sdl_speaker.h"
#include "console/terminal/speaker.h"

// The sound card through SDL. Where none opens (a remote login, no sound server) the SDL
// speaker falls silent by itself and the game plays on.
std::unique_ptr<Speaker> OpenSpeaker() {
    return OpenSdlSpeaker();
}

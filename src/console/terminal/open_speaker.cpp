#include "console/terminal/speaker.h"

// Until a sound driver is built in, the terminal device is silent.
std::unique_ptr<Speaker> OpenSpeaker() { return MakeSilentSpeaker(); }

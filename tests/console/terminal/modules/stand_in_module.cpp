// Stand-ins for the speaker module that the game must refuse: one of another build, and (with
// VORLAX_NO_ENTRY) a library without the entry at all.

#include "console/terminal/speaker_module.h"

#if !defined(VORLAX_NO_ENTRY)
namespace {

const SpeakerModuleTable Table = {"0.9 another", nullptr, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) const SpeakerModuleTable*
vorlax_speaker_drivers() {
    return &Table;
}
#else
extern "C" __attribute__((visibility("default"))) int vorlax_other_entry() {
    return 0;
}
#endif

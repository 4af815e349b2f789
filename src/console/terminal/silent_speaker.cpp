#include "console/terminal/speaker.h"

namespace {

class SilentSpeaker : public Speaker {
  public:
    void Tone(MonoTime, std::uint16_t) override {}
    void Beep(MonoTime) override {}
};

}  // namespace

std::unique_ptr<Speaker> MakeSilentSpeaker() {
    return std::make_unique<SilentSpeaker>();
}

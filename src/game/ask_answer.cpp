#include "game/ask_answer.h"

#include "common/text_helpers.h"
#include "console/console.h"
#include "game/game_keys.h"

namespace {

constexpr std::uint8_t TickCount = 11;  // the count shows 10 down to 0
constexpr int TickHz = 500;
constexpr std::uint16_t TickMs = 50;

// Shows how many seconds are left and sounds the tick; the cursor goes back behind the prompt.
void TakeTick(std::uint8_t elapsedTicks) {
    MoveTo(18, 11);
    WriteText(
        Join("Seconds remaining ", NumberText(static_cast<std::int16_t>(10 - elapsedTicks)).View())
            .View());
    ClearToLineEnd();
    MoveTo(48, 10);
    ToneOn(TickHz);
    WaitMs(TickMs);
    ToneOff();
}

bool IsAccepted(char key, std::string_view acceptedKeys) {
    return acceptedKeys.find(key) != std::string_view::npos;
}

}  // namespace

std::int32_t SecondsOfDay() {
    TimeOfDayValue time = TimeOfDay();
    return time.Hour * 3600 + time.Minute * 60 + time.Second;
}

void AskAnswer(char& result, std::string_view acceptedKeys) {
    std::int32_t lastReading = SecondsOfDay();
    std::uint8_t elapsedTicks = 0;
    for (;;) {
        // The console sleeps inside KeyWaiting until a key comes or the second changes, so this
        // loop wakes about three times a second of countdown.
        bool keyWaiting = KeyWaiting();
        while (!keyWaiting && elapsedTicks < TickCount) {
            if (SecondsOfDay() != lastReading) {
                TakeTick(elapsedTicks);
                ++elapsedTicks;
                lastReading = SecondsOfDay();  // after the sound: the tick plays inside its second
            }
            keyWaiting = KeyWaiting();
        }

        if (keyWaiting) {
            // A key without a character comes as two keystrokes: the 0 is rejected here and
            // its scan code is judged on the next pass like any other key.
            result = ToUpper(static_cast<char>(ReadKeystroke()));
            if (IsAccepted(result, acceptedKeys)) {
                WriteLine(std::string_view(&result, 1));
            }
        } else {
            result = TimeUpKey;
        }

        if (IsAccepted(result, acceptedKeys) || result == TimeUpKey) {
            return;
        }
    }
}

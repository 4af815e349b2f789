#include "presentation/sound_effects.h"

#include <cmath>

#include "console/console.h"

namespace {

constexpr double BaseFrequencyHz = 32.625;  // note 1 of octave 0
constexpr double SemitoneRatio = 1.059463094;
constexpr double HighestHz = 65535.0;  // what a 16-bit tone frequency holds

}  // namespace

void SetCursorVisible(bool visible) {
    if (!visible) {
        SetCursorShape(32, 0);
    } else if (IsMonochrome()) {
        SetCursorShape(12, 13);
    } else {
        SetCursorShape(6, 7);
    }
}

void PlayNote(std::int16_t octave, std::int16_t note, std::int16_t durationMs) {
    double frequencyHz = BaseFrequencyHz;
    for (int step = 1; step <= octave; ++step) {
        frequencyHz *= 2;
    }
    for (int step = 1; step <= note - 1; ++step) {
        frequencyHz *= SemitoneRatio;
    }
    // A half goes up; an absurd octave stays within what the speaker takes.
    ToneOn(static_cast<int>(std::floor(std::fmin(frequencyHz, HighestHz) + 0.5)));
    if (durationMs != 0) {
        WaitMs(static_cast<std::uint16_t>(durationMs > 0 ? durationMs : 0));
        ToneOff();
    }
}

void RightAnswerTune() {
    SetCursorVisible(false);
    for (int repeat = 1; repeat <= 7; ++repeat) {
        PlayNote(4, NoteNumbers[8], 70);
        PlayNote(4, NoteNumbers[3], 70);
    }
    SetCursorVisible(true);
}

void WrongAnswerSweep() {
    SetCursorVisible(false);
    // Each step waits before it changes the tone: the first millisecond is silent and the top
    // note sounds twice.
    for (int frequencyHz = 500; frequencyHz <= 2000; ++frequencyHz) {
        WaitMs(1);
        ToneOn(frequencyHz);
    }
    for (int frequencyHz = 2000; frequencyHz >= 500; --frequencyHz) {
        WaitMs(1);
        ToneOn(frequencyHz);
    }
    ToneOff();
    WaitMs(500);
    SetCursorVisible(true);
}

void TimeUpSweep() {
    SetCursorVisible(false);
    for (int frequencyHz = 1000; frequencyHz >= 250; --frequencyHz) {
        WaitMs(5);
        ToneOn(frequencyHz);
    }
    ToneOff();
    SetCursorVisible(true);
}

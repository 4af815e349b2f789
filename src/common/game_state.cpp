#include "common/game_state.h"

std::int16_t RightCount = 0;
std::int16_t WrongCount = 0;
std::int16_t LastRecordIndex = 0;
bool QuitRequested = false;
char LastKey = '\0';

void ResetGameState() {
    RightCount = 0;
    WrongCount = 0;
    LastRecordIndex = 0;
    QuitRequested = false;
    LastKey = '\0';
}

#pragma once
// The end of a game of at least 20 answers: a result that beats an entry of the ranking asks for
// the player's name and takes place 10; then the ranking is shown (sorted and saved first when it
// changed). Runs in the active game window.

void FinishGame();

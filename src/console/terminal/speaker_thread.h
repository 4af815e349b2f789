#pragma once
// The thread a speaker driver keeps its stream on.

#include <functional>
#include <thread>

// Starts body on a thread with every signal blocked: it and the threads the sound libraries
// start from it inherit the mask, so process signals reach the game's own thread, where their
// handlers wake its waits. The calling thread is blocked only for the moment of the creation.
std::thread StartSpeakerThread(std::function<void()> body);

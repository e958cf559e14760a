// The two sounds of the program: the default beep before an error message
// and the question sound before a question. Both are the system's sounds
// (platform/Sound.h); a program (or a test) may route them elsewhere.
#pragma once

#include <functional>

enum class TSystemSound { ssBeep, ssQuestion };

// Plays a sound; returns whether it could be started. Empty = the system's sounds.
using TSoundPlayer = std::function<bool(TSystemSound)>;
void SetSoundPlayer(TSoundPlayer player);

// Plays the default beep; always true (a failed beep is silent).
bool Beep();
// Starts the question sound without waiting for it; whether it could start.
bool PlayQuestionSound();

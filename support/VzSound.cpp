/*
 * Routes the beep and the question sound to the installed player, or else to the terminal bell.
 */
#include "support/VzSound.h"

#include "platform/Sound.h"

namespace {

TSoundPlayer soundPlayer;

bool Play(TSystemSound sound) {
  // Without a player, both sounds ring the same terminal bell.
  return soundPlayer ? soundPlayer(sound) : platform::RingTerminalBell();
}

}  // namespace

void SetSoundPlayer(TSoundPlayer player) { soundPlayer = std::move(player); }

bool Beep() {
  Play(TSystemSound::ssBeep);
  return true;
}

bool PlayQuestionSound() { return Play(TSystemSound::ssQuestion); }

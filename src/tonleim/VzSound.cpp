/*
 * Plays the beep or the question sound, through the installed player when there is one, or else
 * the matching system sound.
 */
#include "tonleim/VzSound.h"

#include "services/Sound.h"

namespace {

TSoundPlayer soundPlayer;

bool Play(TSystemSound sound) {
  if (soundPlayer) return soundPlayer(sound);
  // With no player installed, ssQuestion maps to the system question sound and every other sound
  // to the beep.
  return sound == TSystemSound::ssQuestion ? services::PlayQuestionSystemSound()
                                           : services::PlayBeepSound();
}

}  // namespace

void SetSoundPlayer(TSoundPlayer player) { soundPlayer = std::move(player); }

bool Beep() {
  Play(TSystemSound::ssBeep);
  return true;
}

bool PlayQuestionSound() { return Play(TSystemSound::ssQuestion); }

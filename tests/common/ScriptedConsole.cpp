/*
 * Stands in for the console in tests: it installs itself as console device and sound player,
 * answers key reads from a scripted string, and records written text, sounds and cursor moves in
 * one transcript. The destructor puts back the earlier device and the saved NoConsoleWindow and
 * WindowHeight.
 */
#include "test_util/ScriptedConsole.h"

#include "tagwerk/platform/Text.h"
#include "tonleim/VzSound.h"

using namespace tagwerk;

namespace test_util {

ScriptedConsole::ScriptedConsole(const std::string& keys)
    : keys_(platform::Utf8ToU16(keys)),
      savedNoConsoleWindow_(NoConsoleWindow),
      savedWindowHeight_(WindowHeight) {
  previousDevice_ = SetConsoleDevice(this);
  SetSoundPlayer([this](TSystemSound sound) {
    transcript_ += sound == TSystemSound::ssBeep ? "<beep>" : "<question>";
    return true;
  });
}

ScriptedConsole::~ScriptedConsole() {
  SetConsoleDevice(previousDevice_);
  SetSoundPlayer(nullptr);
  NoConsoleWindow = savedNoConsoleWindow_;
  WindowHeight = savedWindowHeight_;
}

void ScriptedConsole::UseConsoleWindow(int16_t height) {
  NoConsoleWindow = false;
  WindowHeight = height;
}

void ScriptedConsole::Write(const std::u16string& text) { transcript_ += platform::U16ToUtf8(text); }

char16_t ScriptedConsole::ReadKey() {
  ++keyReads_;
  // Once the script is used up, every read answers Escape (27), and keyReads_ still counts these
  // reads.
  return nextKey_ < keys_.size() ? keys_[nextKey_++] : char16_t{27};
}

bool ScriptedConsole::GetCursor(int& column, int& row) {
  column = 10;
  row = 5;
  return true;
}

void ScriptedConsole::SetCursor(int column, int row) {
  transcript_ += "<@" + std::to_string(column) + "," + std::to_string(row) + ">";
}

std::string Lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

}  // namespace test_util

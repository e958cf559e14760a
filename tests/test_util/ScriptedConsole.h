// Stands in for the console and the sounds while it lives: keys come from
// a script, everything written lands in a transcript, and the sounds leave
// markers there ("<beep>", "<question>"), so a test sees what the user
// would see and hear, in order.
#pragma once

#include <cstdint>
#include <string>

#include "tonleim/VzKonsole.h"

namespace test_util {

class ScriptedConsole : public TConsoleDevice {
 public:
  // keys: UTF-8; once they are used up every read gives Escape (27), as
  // the end of a piped input does.
  explicit ScriptedConsole(const std::string& keys = "");
  ~ScriptedConsole() override;
  ScriptedConsole(const ScriptedConsole&) = delete;
  ScriptedConsole& operator=(const ScriptedConsole&) = delete;

  // UTF-8 text as written, with sound markers and, on a console window,
  // "<@column,row>" for every cursor move.
  const std::string& Output() const { return transcript_; }
  void ClearOutput() { transcript_.clear(); }
  size_t KeysLeft() const { return keys_.size() - nextKey_; }
  int KeyReads() const { return keyReads_; }

  // Pretends that standard output is a console window of the given height
  // (cursor at column 10, row 5) until the object dies.
  void UseConsoleWindow(int16_t height);

  void Write(const std::u16string& text) override;
  char16_t ReadKey() override;
  bool GetCursor(int& column, int& row) override;
  void SetCursor(int column, int row) override;

 private:
  std::u16string keys_;
  size_t nextKey_ = 0;
  int keyReads_ = 0;
  std::string transcript_;
  TConsoleDevice* previousDevice_ = nullptr;
  bool savedNoConsoleWindow_;
  int16_t savedWindowHeight_;
};

// "a", "b" -> "a\r\nb\r\n": what WriteLine makes of each text.
std::string Lines(std::initializer_list<std::string> lines);

}  // namespace test_util

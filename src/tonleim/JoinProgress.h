// The progress of a join on a terminal: the line 'Erstelle Outdatei "…" ...'
// gains ' 37 % (12,3 MB/s, noch 0:42)' behind the cursor, rewritten in
// place, once the join has run for a second and then at most four times a
// second, cut so that it never wraps. Anything else written to the console
// takes it away first (backspaces, blanks, backspaces), so the screen then
// reads exactly as it would without it; from then on it stays away. Without
// a terminal (width 0) nothing is ever written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tonleim/Tonleim.h"
#include "tonleim/VzKonsole.h"

// Milliseconds from any fixed point, never going back.
using TMillisecondClock = std::function<int64_t()>;
int64_t SteadyMilliseconds();

class TJoinProgress : public TLineDecoration {
 public:
  // line: the text the cursor stands behind, written from the start of a
  // row; width: the terminal's columns, 0 without one. While it lives, it
  // is the progress the copy loops report to.
  TJoinProgress(std::u16string line, int64_t totalBytes, int width, TMillisecondClock clock);
  ~TJoinProgress() override;
  TJoinProgress(const TJoinProgress&) = delete;
  TJoinProgress& operator=(const TJoinProgress&) = delete;

  void Advance(int64_t bytes);
  void Withdraw() override;

 private:
  std::u16string Suffix(int64_t now) const;
  void Show(const std::u16string& suffix);

  int room_ = 0;  // columns behind the line before the terminal's last one
  int64_t total_;
  int64_t done_ = 0;
  TMillisecondClock clock_;
  int64_t start_;
  int64_t lastShown_ = -1;
  size_t shown_ = 0;   // characters of the suffix now on the screen
  bool ended_ = false;  // taken away for good
};

// The copy loops' report: bytes copied, to the progress that lives now.
void ReportJoinedBytes(int64_t bytes);

// The progress of a join on the console: silent unless standard output is
// a terminal.
TJoinProgress JoinProgressOnConsole(const std::u16string& line, const TOptions& options);

// What a join copies, about: the inputs, and with /V the output's audio,
// which moves behind them.
int64_t BytesToJoin(const TOptions& options);

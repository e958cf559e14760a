// The run: summary and join of the inputs into the output.
#pragma once

#include "tonleim/Tonleim.h"

// What a run came to, for the exit status.
struct TRunOutcome {
  int Joined = 0;        // inputs whose audio is in the output (tags-only inputs too)
  int LeftOut = 0;       // inputs skipped: unreadable, or of another format
  bool Failed = false;   // the run ended early; the output is as it was
  int Interruption = 0;  // the signal (Windows: the console event, plus 1) that ended it, 0 for none
};

TRunOutcome Run(const TOptions& options);

// Puts back a change of the output that a kill, a crash or a power loss cut
// off, saying so; false (after the message) when a recovery record beside
// the output does not match it: the run must end with nothing changed.
bool RecoverOutput(const std::u16string& output);

// The process's exit status after a run:
//   0  every input joined (an input that holds only tags counts as joined);
//   1  at least one input joined and at least one left out (missing,
//      unreadable, of another format);
//   2  no input joined, or the run failed (the output is as it was).
int ExitStatusOf(const TOptions& options, const TRunOutcome& outcome);

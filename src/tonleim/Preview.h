// The preview (/P): the inputs in joining order, each with its format and
// playing time or the reason it would be skipped, and the total playing
// time. Nothing is asked, waited for, put back or written.
#pragma once

#include <string>

#include "tonleim/Run.h"
#include "tonleim/Tonleim.h"

// Says that a change of the output was cut off and will be put back by the
// next run; a preview only names the record, it leaves it where it is.
void NamePendingRecovery(const std::u16string& output);

// The preview's lines; its outcome gives the exit status as a join would:
// every input joined, some skipped, none joined.
TRunOutcome Preview(const TOptions& options);

// "H:MM:SS", rounded to the second; 0 for a sample rate of 0.
std::u16string PlayingTime(int64_t samples, int32_t sampleRate);

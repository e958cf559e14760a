// The join's words on the console: every message the run and its join
// print, in German, byte for byte as users and scripts know them. Nothing
// here decides anything; the join says what happened and these say it.
#pragma once

#include <string>

#include "tagwerk/mpeg/MpegFrameHeader.h"
#include "tonleim/Tonleim.h"

// What the output could not be: read or written.
enum class TOutputFault { Reading, Writing };

// ------------------------------------------------------------ before the join

// The empty line every run begins with.
void ReportRunStart();
// The lines in front of the join: what is made of which inputs.
void ReportSummary(const TOptions& options, bool outputExisted);
// The line the progress goes on, without its end.
std::u16string ProgressLine(const TOptions& options, bool outputExisted);
// The progress line's start; the progress and the join's messages follow.
void ReportProgressStart(const std::u16string& line);
void ReportGaplessUnavailable();
void ReportDriveNotReady(const std::u16string& drive);
void ReportAttributesNotSet(const std::u16string& output);
void ReportRecovered(const std::u16string& output);
void ReportRecordMismatch(const std::u16string& record);

// ------------------------------------------------------------ during the join

void ReportOpenFailure(const std::u16string& output, bool notAnOrdinaryFile);
void ReportNoRecordBeside(const std::u16string& output);
void ReportFullDisk(const std::u16string& output);
void ReportOutputFault(TOutputFault fault, const std::u16string& output);
void ReportInterrupted();
// Where the saved rest of the output waits when it could not be put back.
void ReportSavedRest(const std::u16string& path);

// An input skipped: a beep, the message, a key; the join goes on.
void ReportUnreadableInput(const TInputFile& input);
void ReportMismatchedInput(const TInputFile& input, const tagwerk::TMpegFrameHeaderInfo& inputFormat,
                           const tagwerk::TMpegFrameHeaderInfo& outputFormat);
// /U: a part of another format, converted to the output's.
void ReportConversion(const TInputFile& input, const tagwerk::TMpegFrameHeaderInfo& from,
                      const tagwerk::TMpegFrameHeaderInfo& to);
// /G: a seam that stays as it is.
void ReportPlainSeam(const TInputFile& input);

// ------------------------------------------------------------ after the join

void ReportJoinComplete();
void ReportRunEnd(const std::u16string& output, bool joined, bool outputExisted);

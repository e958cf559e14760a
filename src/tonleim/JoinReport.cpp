/*
 * Prints every console message of a join run, each built with Format and written through WriteLine
 * or WriteText. The run calls them in order: ReportRunStart, ReportSummary, ReportProgressStart
 * with the string from ProgressLine, then any messages during the join, then ReportJoinComplete
 * and ReportRunEnd. Error messages beep first, and the two that skip an input also wait for a key
 * before the join goes on. None of these functions decides anything or returns a status.
 */
#include "tonleim/JoinReport.h"

#include <cstdint>

#include "tonleim/Format.h"
#include "tonleim/VzKonsole.h"
#include "tonleim/VzSound.h"

namespace {

// Shared by ReportSummary and ProgressLine so both lines use the same verb: an existing output is
// changed, a missing one is created.
std::u16string CreateOrChange(bool outputExisted) { return outputExisted ? u"Verändere" : u"Erstelle"; }
std::u16string YesNo(bool value) { return value ? u"Ja" : u"Nein"; }

// The empty line first ends a progress line begun by WriteText, so the message stands on a line of
// its own.
void ErrorLine(const std::u16string& text) {
  Beep();
  WriteLine(u"");
  WriteLine(text);
}

// WriteText keeps the cursor after the prompt, ReadKey waits there until a key is pressed, and the
// final empty line ends that line before the join goes on.
void ReportSkippedInput(const std::u16string& message) {
  Beep();
  WriteLine(u"");
  WriteText(message);
  ReadKey();
  WriteLine(u"");
}

}  // namespace

void ReportRunStart() { WriteLine(u""); }

void ReportSummary(const TOptions& options, bool outputExisted) {
  // One input gives "Indatei"; zero or several give "Indateien".
  const std::u16string plural = options.InputFiles.size() == 1 ? u"" : u"en";
  WriteLine(Format(u"%s Outdatei: \"%s\"", {CreateOrChange(outputExisted), options.OutputFileName}));
  WriteLine(Format(u"Anzahl Indateien: %d", {IntToStr(static_cast<int64_t>(options.InputFiles.size()))}));
  // Yes when either sort option is set.
  WriteLine(Format(u"Indatei%s sortiert: %s", {plural, YesNo(options.SortInputs || options.SortByNumbers)}));
  WriteLine(Format(u"Indatei%s vorne einfügen: %s", {plural, YesNo(options.InsertAtFront)}));
  WriteLine(u"");
}

std::u16string ProgressLine(const TOptions& options, bool outputExisted) {
  return Format(u"%s Outdatei \"%s\" ...", {CreateOrChange(outputExisted), options.OutputFileName});
}

// No line end, so the progress and any messages of the join continue on this line.
void ReportProgressStart(const std::u16string& line) { WriteText(line); }

void ReportGaplessUnavailable() {
  Beep();
  WriteLine(u"Diese Fassung des Programms kann /G nicht: ihr fehlen die Bibliotheken libmpg123 und libmp3lame!");
}

void ReportDriveNotReady(const std::u16string& drive) {
  Beep();
  WriteLine(Format(u"Das Laufwerk %s ist nicht betriebsbereit!", {drive}));
}

void ReportAttributesNotSet(const std::u16string& output) {
  Beep();
  WriteLine(Format(u"Die Attribute der Outdatei \"%s\" konnten nicht gesetzt werden!", {output}));
}

void ReportRecovered(const std::u16string& output) {
  WriteLine(Format(u"Die Datei \"%s\" wurde nach einem Abbruch wiederhergestellt!", {output}));
}

void ReportRecordMismatch(const std::u16string& record) {
  ErrorLine(Format(u"Die Wiederherstellungsdatei \"%s\" passt nicht zur Outdatei!", {record}));
}

// The first empty line ends the progress line and the second sets the error apart;
// notAnOrdinaryFile picks which of the two messages follows.
void ReportOpenFailure(const std::u16string& output, bool notAnOrdinaryFile) {
  Beep();
  WriteLine(u"");
  WriteLine(u"");
  if (notAnOrdinaryFile) {
    WriteLine(Format(u"Die Outdatei \"%s\" ist keine gewöhnliche Datei!", {output}));
  } else {
    WriteLine(Format(u"Die Outdatei \"%s\" konnte nicht geöffnet werden!", {output}));
  }
}

void ReportNoRecordBeside(const std::u16string& output) {
  WriteLine(u"");
  WriteLine(Format(u"Neben der Outdatei \"%s\" kann keine Wiederherstellungsdatei angelegt werden, "
                   u"die Änderung ist nicht absturzsicher!",
                   {output}));
}

void ReportFullDisk(const std::u16string& output) {
  ErrorLine(Format(u"Auf dem Laufwerk von \"%s\" ist nicht genug Platz frei!", {output}));
}

void ReportOutputFault(TOutputFault fault, const std::u16string& output) {
  // Only Reading picks the read message; every other fault value gives the write message.
  ErrorLine(Format(fault == TOutputFault::Reading ? u"Fehler beim Lesen der Outdatei \"%s\"!"
                                                  : u"Fehler beim Schreiben der Outdatei \"%s\"!",
                   {output}));
}

void ReportInterrupted() {
  WriteLine(u"");
  WriteLine(u"Es wurde durch den Benutzer abgebrochen!");
}

void ReportSavedRest(const std::u16string& path) {
  WriteLine(Format(u"Der gesicherte Rest der Outdatei liegt in \"%s\"!", {path}));
}

void ReportUnreadableInput(const TInputFile& input) {
  ReportSkippedInput(Format(u"Fehler beim Lesen der Indatei \"%s\"! (Taste)...", {input.Name}));
}

void ReportMismatchedInput(const TInputFile& input, const tagwerk::TMpegFrameHeaderInfo& inputFormat,
                           const tagwerk::TMpegFrameHeaderInfo& outputFormat) {
  ReportSkippedInput(Format(u"Die Indatei \"%s\" passt nicht zur Outdatei: %s statt %s! (Taste)...",
                            {input.Name, tagwerk::DescribeMpegFormat(inputFormat),
                             tagwerk::DescribeMpegFormat(outputFormat)}));
}

void ReportConversion(const TInputFile& input, const tagwerk::TMpegFrameHeaderInfo& from,
                      const tagwerk::TMpegFrameHeaderInfo& to) {
  WriteLine(u"");
  WriteLine(Format(u"Die Indatei \"%s\" wird umgewandelt: %s statt %s.",
                   {input.Name, tagwerk::DescribeMpegFormat(from), tagwerk::DescribeMpegFormat(to)}));
}

void ReportPlainSeam(const TInputFile& input) {
  WriteLine(u"");
  WriteLine(Format(u"Der Übergang zur Indatei \"%s\" bleibt, wie er ist: ihr fehlen die Angaben zu Verzögerung "
                   u"und Auffüllung.",
                   {input.Name}));
}

void ReportJoinComplete() { WriteLine(u"OK."); }

// The empty line is written in every case; the success line only when joined is true.
void ReportRunEnd(const std::u16string& output, bool joined, bool outputExisted) {
  WriteLine(u"");
  if (joined) {
    WriteLine(Format(u"Die Outdatei \"%s\" wurde erfolgreich %s!", {output, outputExisted ? u"verändert" : u"erstellt"}));
  }
}

// The run: summary, then the join that works in place on the output.
//
// The output's tail (everything from the insertion point to its end) is
// saved to a temporary file, every input's audio is written at the
// insertion point, and the tail is written back behind it. A join that fails
// after the output was opened puts the output back as it was before the run
// began, so the user's audio is never lost.
#include "app/Run.h"

#include <cstdint>
#include <memory>
#include <string>

#include "app/Tonleim.h"
#include "audio/MP3File.h"
#include "platform/FileCopy.h"
#include "platform/Files.h"
#include "platform/Locale.h"
#include "platform/Text.h"
#include "support/Format.h"
#include "support/VzDisk.h"
#include "support/VzKonsole.h"
#include "support/VzSound.h"
#include "support/VzWindows.h"
#include "tags/Streams.h"

bool OutputExisted = false;

namespace {

std::u16string CreateOrChange() { return OutputExisted ? u"Verändere" : u"Erstelle"; }
std::u16string YesNo(bool value) { return value ? u"Ja" : u"Nein"; }

void ErrorLine(const std::u16string& text) {
  Beep();
  WriteLine(u"");
  WriteLine(text);
}

// State of one join.
struct TJoin {
  std::u16string TempFileName;
  std::unique_ptr<TFileStream> OutputStream;
  std::unique_ptr<TFileStream> TempStream;
  std::unique_ptr<TMP3File> OutputMp3;
  std::unique_ptr<TMP3File> InputMp3;
  int64_t InsertPosition = 0;

  // What the output looked like before the join touched it.
  bool OutputWasNew = false;
  int64_t OriginalSize = 0;
  int64_t OriginalInsertPosition = 0;
  int64_t TailSize = 0;
};

bool CopyBetween(TFileStream& from, int64_t fromPosition, TFileStream& to, int64_t toPosition,
                 int64_t count) {
  return platform::CopyFileData(from.Handle(), fromPosition, to.Handle(), toPosition, count) ==
         count;
}

bool SaveTail(TJoin& join) {
  const int64_t outputSize = join.OutputStream->Size();
  join.TailSize = 0;
  if (join.InsertPosition < outputSize) {
    join.TailSize = outputSize - join.InsertPosition;
    if (!CopyBetween(*join.OutputStream, join.InsertPosition, *join.TempStream, 0, join.TailSize)) {
      ErrorLine(Format(u"Fehler beim Lesen der Outdatei \"%s\"!", {OutputFileName}));
      return false;
    }
  }
  return true;
}

// Puts the output back as it was before the join: the saved tail at the
// original insertion point, the file cut to its original size; a new output
// is removed. True when that worked.
bool RestoreOutput(TJoin& join) {
  if (join.OutputWasNew) {
    join.OutputStream.reset();
    return platform::DeleteFile(platform::U16ToUtf8(OutputFileName));
  }
  if (join.TailSize > 0 &&
      !CopyBetween(*join.TempStream, 0, *join.OutputStream, join.OriginalInsertPosition,
                   join.TailSize))
    return false;
  try {
    join.OutputStream->SetSize(join.OriginalSize);
  } catch (const EStreamError&) {
    return false;
  }
  return true;
}

// Reports a failed write: the output is restored first; the temporary file
// goes only when nothing of the output lives in it any more.
void ReportWriteFailure(TJoin& join) {
  const bool restored = RestoreOutput(join);
  ErrorLine(Format(u"Fehler beim Schreiben der Outdatei \"%s\"!", {OutputFileName}));
  join.TempStream.reset();
  if (restored) {
    platform::DeleteFile(platform::U16ToUtf8(join.TempFileName));
  } else {
    WriteLine(Format(u"Der gesicherte Rest der Outdatei liegt in \"%s\"!", {join.TempFileName}));
  }
}

void ReportUnreadableInput(const TInputFile& input) {
  Beep();
  WriteLine(u"");
  WriteText(Format(u"Fehler beim Lesen der Indatei \"%s\"! (Taste)...", {input.Name}));
  ReadKey();
  WriteLine(u"");
}

bool CopyInputFile(TJoin& join, const TInputFile& input) {
  std::unique_ptr<TFileStream> inputStream;
  int64_t audioStart = 0;
  int64_t count = 0;
  try {
    inputStream = std::make_unique<TFileStream>(input.DiskName, TFileMode::ReadShareDenyWrite);
    join.InputMp3->ReadFromFile(input.DiskName);
    audioStart = join.InputMp3->ID3v2TagSize();
    count = inputStream->Size() - audioStart - join.InputMp3->ID3v1TagSize();
  } catch (const EStreamError&) {
    count = -1;
  }
  // Tags that claim more than the file holds leave nothing to copy: the
  // input is treated as unreadable rather than guessed at.
  if (count < 0) {
    ReportUnreadableInput(input);
    return true;
  }
  if (!CopyBetween(*inputStream, audioStart, *join.OutputStream, join.InsertPosition, count)) {
    inputStream.reset();
    ReportWriteFailure(join);
    return false;
  }
  join.InsertPosition += count;
  return true;
}

bool RestoreTail(TJoin& join) {
  if (join.TailSize > 0 &&
      !CopyBetween(*join.TempStream, 0, *join.OutputStream, join.InsertPosition, join.TailSize)) {
    ReportWriteFailure(join);
    return false;
  }
  join.TempStream.reset();
  platform::DeleteFile(platform::U16ToUtf8(join.TempFileName));
  return true;
}

bool OpenJoin(TJoin& join) {
  try {
    join.OutputMp3 = std::make_unique<TMP3File>();
    join.InputMp3 = std::make_unique<TMP3File>();
    join.OutputMp3->ReadFromFile(OutputFileName);
    join.OutputWasNew = !platform::FileExists(platform::U16ToUtf8(OutputFileName));
    join.OutputStream = std::make_unique<TFileStream>(
        OutputFileName,
        join.OutputWasNew ? TFileMode::CreateExclusive : TFileMode::ReadWriteExclusive);
    join.TempStream =
        std::make_unique<TFileStream>(join.TempFileName, TFileMode::CreateExclusive, true);
    join.OriginalSize = join.OutputStream->Size();
    join.InsertPosition = InsertAtFront ? join.OutputMp3->ID3v2TagSize()
                                        : join.OriginalSize - join.OutputMp3->ID3v1TagSize();
    join.OriginalInsertPosition = join.InsertPosition;
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

bool JoinFiles() {
  TJoin join;
  join.TempFileName = GetTempFile(u"Mp3", 0);
  if (!OpenJoin(join)) {
    // Nothing was written; a just-created output and the empty temporary
    // file are not left behind.
    if (join.OutputStream && join.OutputWasNew) {
      join.OutputStream.reset();
      platform::DeleteFile(platform::U16ToUtf8(OutputFileName));
    }
    join.TempStream.reset();
    if (!join.TempFileName.empty()) platform::DeleteFile(platform::U16ToUtf8(join.TempFileName));
    Beep();
    WriteLine(u"");
    WriteLine(u"");
    WriteLine(Format(u"Die Outdatei \"%s\" konnte nicht geöffnet werden!", {OutputFileName}));
    return false;
  }
  if (!SaveTail(join)) {
    RestoreOutput(join);
    join.TempStream.reset();
    platform::DeleteFile(platform::U16ToUtf8(join.TempFileName));
    return false;
  }
  for (const auto& input : InputFiles) {
    if (!CopyInputFile(join, input)) return false;
  }
  if (!RestoreTail(join)) return false;
  join.OutputStream.reset();
  WriteLine(u"OK.");
  return true;
}

// The "drive" of the output on POSIX: the nearest existing directory on its
// absolute path, shown in upper case like every drive.
std::u16string DriveDisplayName() {
  std::u16string root;
  DriveSize(OutputFileName, &root);
  if (root.empty()) root = platform::Utf8ToU16(platform::AbsolutePath(platform::U16ToUtf8(OutputFileName)));
  return platform::UpperCase(root);
}

void PrintSummary() {
  const std::u16string plural = InputFiles.size() == 1 ? u"" : u"en";
  WriteLine(Format(u"%s Outdatei: \"%s\"", {CreateOrChange(), OutputFileName}));
  WriteLine(Format(u"Anzahl Indateien: %d", {IntToStr(static_cast<int64_t>(InputFiles.size()))}));
  WriteLine(Format(u"Indatei%s sortiert: %s", {plural, YesNo(SortInputs)}));
  WriteLine(Format(u"Indatei%s vorne einfügen: %s", {plural, YesNo(InsertAtFront)}));
  WriteLine(u"");
}

}  // namespace

void ShowProgress() { WriteText(Format(u"%s Outdatei \"%s\" ...", {CreateOrChange(), OutputFileName})); }

void Run() {
  WriteLine(u"");
  if (!DriveReady(OutputFileName)) {
    Beep();
    WriteLine(Format(u"Das Laufwerk %s ist nicht betriebsbereit!", {DriveDisplayName()}));
    return;
  }
  OutputExisted = platform::FileExists(platform::U16ToUtf8(OutputFileName));
  PrintSummary();
  if (OutputExisted && !platform::MakeOwnerWritable(platform::U16ToUtf8(OutputFileName))) {
    Beep();
    WriteLine(Format(u"Die Attribute der Outdatei \"%s\" konnten nicht gesetzt werden!", {OutputFileName}));
    return;
  }
  ShowProgress();
  const bool joined = JoinFiles();
  WriteLine(u"");
  if (joined) {
    WriteLine(Format(u"Die Outdatei \"%s\" wurde erfolgreich %s!",
                   {OutputFileName, OutputExisted ? u"verändert" : u"erstellt"}));
  }
}

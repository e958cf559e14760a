#include "tagwerk/audio/MP3File.h"

#include <exception>
#include <memory>

#include "tagwerk/io/FileChange.h"
#include "tagwerk/platform/Text.h"
#include "tagwerk/support/CodePage.h"
#include "tagwerk/support/Exceptions.h"
#include "tagwerk/io/Streams.h"
#include "tagwerk/support/TagHelpers.h"

namespace tagwerk {

namespace {

constexpr int64_t kID3v1Size = 128;

int32_t ChannelsOf(uint8_t channelmode) {
  switch (channelmode) {
    case 0: case 1: case 2: return 2;  // stereo, joint stereo, dual channel
    case 3: return 1;                  // single channel
    default: return 0;
  }
}

}  // namespace

TAudioError MapMp3Error(TMP3Error error) {
  switch (error) {
    case MP3ERR_None: return FileErr_None;
    case MP3ERR_NoFile: return FileErr_NoFile;
    case MP3ERR_FOpenCrt: return FileErr_FileCreate;
    case MP3ERR_FOpenR: return FileErr_FileOpenR;
    case MP3ERR_FOpenRW: return FileErr_FileOpenRW;
    case MP3ERR_FOpenW: return FileErr_FileOpenRW;
    case MP3ERR_SRead: return MP3ERR_StreamRead;
    case MP3ERR_SWrite: return MP3ERR_StreamWrite;
    case ID3ERR_Cache: return Mp3ERR_Cache;
    case ID3ERR_NoTag: return Mp3ERR_NoTag;
    case ID3ERR_Invalid_Header: return MP3ERR_Invalid_Header;
    case ID3ERR_Compression: return Mp3ERR_Compression;
    case ID3ERR_Unclassified: return Mp3ERR_Unclassified;
    case MPEGERR_NoFrame: return MP3ERR_NoMpegFrame;
    case ID3ERR_TagTooLarge: return Mp3ERR_TagTooLarge;
  }
  return Mp3ERR_Unclassified;
}

TMP3File::TMP3File()
    : fID3v1Tag(std::make_unique<TID3v1Tag>()),
      fID3v2Tag(std::make_unique<TID3v2Tag>()),
      fMpegInfo(std::make_unique<TMpegInfo>()) {}

TMP3File::~TMP3File() {
  fID3v1Tag.reset();
  fID3v2Tag.reset();
  fMpegInfo.reset();
}

void TMP3File::Clear() {
  fID3v2Tag->Clear();
  fID3v1Tag->Clear();
  fFileSize = 0;
  fDuration = 0;
  fBitrate = 0;
  fSamplerate = 0;
  fChannels = 0;
  fValid = false;
  fSizesOnly = false;
  fLayout = TAudioLayout{};
}

// A file that cannot be opened is FileErr_FileOpenR; a read that fails
// once it is open (a tag the file cuts short) is a read error, and a
// failure of any other kind keeps its text.
TAudioError TMP3File::OpenFailure(const std::exception& error, TAudioError code) {
  fLastResult.Reason = FailureReason(error);
  fLastResult.Code = code == FileErr_FileOpenR ? MP3ERR_FOpenR : MP3ERR_SRead;
  return code;
}

TAudioError TMP3File::ReadFromFile(const std::u16string& aFilename) {
  Clear();
  fLastResult.Clear();
  if (!TagFileExists(aFilename)) {
    fLastResult.Code = MP3ERR_NoFile;
    return FileErr_NoFile;
  }
  // A change cut off by a kill or a crash is put back before the file is
  // read; a file whose writer is at work, or whose record does not match
  // it, is not read.
  std::unique_ptr<TFileStream> stream;
  try {
    stream = OpenToRead(aFilename, fLastResult);
  } catch (const std::exception& error) {
    return OpenFailure(error, FileErr_FileOpenR);
  }
  if (!stream) {
    fLastResult.Code = MP3ERR_FOpenR;
    return FileErr_FileOpenR;
  }
  // Whatever was read before a failure stays.
  try {
    fFileSize = stream->Size();
    fID3v1Tag->ReadFromStream(*stream);
    stream->SetPosition(0);
    const TMP3Error id3v2Result = fID3v2Tag->ReadFromStream(*stream);
    const std::u16string restored = fLastResult.RestoredFile;
    fLastResult = fID3v2Tag->LastResult();
    fLastResult.RestoredFile = restored;
    fLayout = LocateAudio(*stream, ID3v2TagSize(), ID3v1TagSize());
    stream->SetPosition(ID3v2TagSize());
    fValid = fMpegInfo->LoadFromStream(*stream) == MP3ERR_None;
    if (fValid) TakeOverMpegInfo();
    return MapMp3Error(id3v2Result);
  } catch (const EReadError& error) {
    return OpenFailure(error, MP3ERR_StreamRead);
  } catch (const std::exception& error) {
    OpenFailure(error, Mp3ERR_Unclassified);
    fLastResult.Code = ID3ERR_Unclassified;
    return Mp3ERR_Unclassified;
  }
}

TAudioError TMP3File::ReadTagSizesFromFile(const std::u16string& aFilename) {
  Clear();
  fLastResult.Clear();
  if (!TagFileExists(aFilename)) {
    fLastResult.Code = MP3ERR_NoFile;
    return FileErr_NoFile;
  }
  fSizesOnly = true;
  fID3v2Sizes.Clear();
  std::unique_ptr<TFileStream> stream;
  try {
    stream = OpenToRead(aFilename, fLastResult);
  } catch (const std::exception& error) {
    return OpenFailure(error, FileErr_FileOpenR);
  }
  if (!stream) {
    fLastResult.Code = MP3ERR_FOpenR;
    return FileErr_FileOpenR;
  }
  // Whatever was read before a failure stays; the failures are told apart
  // as ReadFromFile tells them.
  try {
    fFileSize = stream->Size();
    fID3v1Tag->ReadFromStream(*stream);
    stream->SetPosition(0);
    const TMP3Error id3v2Result = fID3v2Sizes.ReadFromStream(*stream);
    fLayout = LocateAudio(*stream, ID3v2TagSize(), ID3v1TagSize());
    fLastResult.Code = id3v2Result;
    fLastResult.Reason = fID3v2Sizes.FailureReason();
    return MapMp3Error(id3v2Result);
  } catch (const EReadError& error) {
    return OpenFailure(error, MP3ERR_StreamRead);
  } catch (const std::exception& error) {
    OpenFailure(error, Mp3ERR_Unclassified);
    fLastResult.Code = ID3ERR_Unclassified;
    return Mp3ERR_Unclassified;
  }
}

void TMP3File::TakeOverMpegInfo() {
  fDuration = fMpegInfo->Dauer();
  fBitrate = fMpegInfo->Bitrate();
  fSamplerate = fMpegInfo->Samplerate();
  fChannels = ChannelsOf(fMpegInfo->Channelmode());
}

int64_t TMP3File::ID3v1TagSize() const { return fID3v1Tag->Exists() ? kID3v1Size : 0; }

int64_t TMP3File::ID3v2TagSize() const {
  if (fSizesOnly) return fID3v2Sizes.Exists() ? fID3v2Sizes.Size() : 0;
  return fID3v2Tag->Exists() ? fID3v2Tag->Size() : 0;
}

// ------------------------------------------------------------ write, remove

namespace {

// The result of two tag operations in a row: the second one's, unless the
// first failed. A missing tag is no failure, so removing both tags from a
// file that has only one of them reports the second removal.
TMP3Error Combined(TMP3Error first, TMP3Error second) {
  return first == MP3ERR_None || first == ID3ERR_NoTag ? second : first;
}

}  // namespace

TMP3Error TMP3File::Adopt(const TTagResult& result) {
  // A failure's details stay; a later success or missing tag does not
  // hide them.
  if (fLastResult.Code == MP3ERR_None || fLastResult.Code == ID3ERR_NoTag) fLastResult = result;
  return result.Code;
}

// Both tags change under one recovery record: a failure of either puts
// the file back as it was, so both change or neither does.
TAudioError TMP3File::WriteToFile(const std::u16string& aFilename) {
  fLastResult.Clear();
  bool v1 = false;
  bool v2 = false;
  switch (fTagWriteMode) {
    case id3_both: v1 = v2 = true; break;
    case id3_v1: v1 = true; break;
    case id3_v2: v2 = true; break;
    case id3_existing:
      v1 = fID3v1Tag->Exists();
      v2 = fID3v2Tag->Exists();
      if (!v1 && !v2) {
        v1 = fTagDefaultMode != id3_def_v2;
        v2 = fTagDefaultMode != id3_def_v1;
      }
      break;
  }
  if (!TagFileExists(aFilename)) {
    fLastResult.Code = MP3ERR_NoFile;
    return FileErr_NoFile;
  }
  const TMP3Error result =
      ChangeFileSafely(aFilename, fLastResult, [&](TFileStream& file, TChangeJournal& journal) {
        if (v1 && v2) return WriteBoth(file, journal);
        TMP3Error step = MP3ERR_None;
        if (v1) {
          fID3v1Tag->WriteToJournaledFile(file, journal);
          step = Adopt(fID3v1Tag->LastResult());
        }
        if (v2 && step == MP3ERR_None) {
          fID3v2Tag->WriteToJournaledFile(file, journal);
          step = Adopt(fID3v2Tag->LastResult());
        }
        return step;
      });
  fLastResult.Code = result;
  return MapMp3Error(result);
}

TAudioError TMP3File::RemoveFromFile(const std::u16string& aFilename) {
  fLastResult.Clear();
  const bool v1 = fTagDeleteMode == id3_del_both || fTagDeleteMode == id3_del_v1;
  const bool v2 = fTagDeleteMode == id3_del_both || fTagDeleteMode == id3_del_v2;
  if (!TagFileExists(aFilename)) {
    fLastResult.Code = MP3ERR_NoFile;
    return FileErr_NoFile;
  }
  const TMP3Error result =
      ChangeFileSafely(aFilename, fLastResult, [&](TFileStream& file, TChangeJournal& journal) {
        if (v1 && v2) return RemoveBoth(file, journal);
        TMP3Error step = MP3ERR_None;
        if (v1) {
          fID3v1Tag->RemoveFromJournaledFile(file, journal);
          step = Adopt(fID3v1Tag->LastResult());
        }
        if (v2 && (step == MP3ERR_None || step == ID3ERR_NoTag)) {
          fID3v2Tag->RemoveFromJournaledFile(file, journal);
          step = Combined(step, Adopt(fID3v2Tag->LastResult()));
        }
        return step;
      });
  fLastResult.Code = result;
  return MapMp3Error(result);
}

// Both tags under one record planned whole before the file's first change:
// the ID3v1 tag, at the end, is planned first and written last, so the
// ID3v2 writer's steps are in the record before its first write (a step
// planned after that would write the record again, with its flushes).
TMP3Error TMP3File::WriteBoth(TFileStream& file, TChangeJournal& journal) {
  fID3v1Tag->PlanWriteLast(file, journal);
  TMP3Error step = Adopt(fID3v1Tag->LastResult());
  if (step != MP3ERR_None) return step;
  fID3v2Tag->WriteToJournaledFile(file, journal);
  step = Adopt(fID3v2Tag->LastResult());
  if (step != MP3ERR_None) return step;
  // The ID3v2 writer's result (and its notices) stays the one told.
  if (fID3v1Tag->CarryOutPlan(file) != MP3ERR_None) step = Adopt(fID3v1Tag->LastResult());
  return step;
}

TMP3Error TMP3File::RemoveBoth(TFileStream& file, TChangeJournal& journal) {
  fID3v1Tag->PlanRemovalLast(file, journal);
  const TMP3Error v1 = Adopt(fID3v1Tag->LastResult());
  if (v1 != MP3ERR_None && v1 != ID3ERR_NoTag) return v1;
  fID3v2Tag->RemoveFromJournaledFile(file, journal);
  const TMP3Error step = Combined(v1, Adopt(fID3v2Tag->LastResult()));
  if ((step != MP3ERR_None && step != ID3ERR_NoTag) || v1 == ID3ERR_NoTag) return step;
  if (fID3v1Tag->CarryOutPlan(file) != MP3ERR_None) return Adopt(fID3v1Tag->LastResult());
  return step;
}

// --------------------------------------------------------------- text fields

namespace {

// The ID3v2 value, or the ID3v1 value when the ID3v2 tag has none.
std::u16string Merged(const std::u16string& id3v2, const std::u16string& id3v1) {
  return id3v2.empty() ? id3v1 : id3v2;
}

}  // namespace

std::u16string TMP3File::GetTitle() const {
  return Merged(fID3v2Tag->Title(), fID3v1Tag->Title());
}
std::u16string TMP3File::GetArtist() const {
  return Merged(fID3v2Tag->Artist(), fID3v1Tag->Artist());
}
std::u16string TMP3File::GetAlbum() const {
  return Merged(fID3v2Tag->Album(), fID3v1Tag->Album());
}
std::u16string TMP3File::GetTrack() const {
  return Merged(fID3v2Tag->Track(), fID3v1Tag->Track());
}
std::u16string TMP3File::GetGenre() const {
  return Merged(fID3v2Tag->Genre(), fID3v1Tag->Genre());
}
std::u16string TMP3File::Comment() const {
  return Merged(fID3v2Tag->Comment(), fID3v1Tag->Comment());
}

// The ID3v1 year is four bytes in the system's ANSI code page; an empty one
// is four zero bytes, which read as no year at all.
std::u16string TMP3File::GetYear() const {
  return Merged(fID3v2Tag->Year(), DecodeCodePageText(fID3v1Tag->Year(), DefaultCharCode(), false));
}

void TMP3File::SetTitle(const std::u16string& value) {
  fID3v1Tag->SetTitle(value);
  fID3v2Tag->SetTitle(value);
}
void TMP3File::SetArtist(const std::u16string& value) {
  fID3v1Tag->SetArtist(value);
  fID3v2Tag->SetArtist(value);
}
void TMP3File::SetAlbum(const std::u16string& value) {
  fID3v1Tag->SetAlbum(value);
  fID3v2Tag->SetAlbum(value);
}
void TMP3File::SetTrack(const std::u16string& value) {
  fID3v1Tag->SetTrack(value);
  fID3v2Tag->SetTrack(value);
}
void TMP3File::SetGenre(const std::u16string& value) {
  fID3v1Tag->SetGenre(value);
  fID3v2Tag->SetGenre(value);
}
void TMP3File::SetComment(const std::u16string& value) {
  fID3v1Tag->SetComment(value);
  fID3v2Tag->SetComment(value);
}

// The ID3v2 tag takes the text as given, past the tag's own year rule, so
// that a year the rule would refuse ("20245") still reaches the file; the
// ID3v1 tag keeps the first four bytes.
void TMP3File::SetYear(const std::u16string& value) {
  fID3v1Tag->SetYear(EncodeCodePageText(value, DefaultCharCode(), false));
  fID3v2Tag->SetText(IDv2_YEAR, value);
}

}  // namespace tagwerk

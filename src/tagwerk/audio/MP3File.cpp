#include "tagwerk/audio/MP3File.h"

#include <exception>

#include "tagwerk/support/CodePage.h"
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
    case ID3ERR_TagTooLarge: return Mp3ERR_Unclassified;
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

TAudioError TMP3File::ReadFromFile(const std::u16string& aFilename) {
  Clear();
  if (!TagFileExists(aFilename)) return FileErr_NoFile;
  TMP3Error id3v2Result;
  try {
    TFileStream stream(aFilename, TFileMode::ReadShareDenyWrite);
    fFileSize = stream.Size();
    fID3v1Tag->ReadFromStream(stream);
    stream.SetPosition(0);
    id3v2Result = fID3v2Tag->ReadFromStream(stream);
    fLayout = LocateAudio(stream, ID3v2TagSize(), ID3v1TagSize());
    stream.SetPosition(ID3v2TagSize());
    fValid = fMpegInfo->LoadFromStream(stream) == MP3ERR_None;
    if (fValid) TakeOverMpegInfo();
  } catch (const std::exception&) {
    // Whatever was read before the failure stays.
    return FileErr_FileOpenR;
  }
  return MapMp3Error(id3v2Result);
}

TAudioError TMP3File::ReadTagSizesFromFile(const std::u16string& aFilename) {
  Clear();
  if (!TagFileExists(aFilename)) return FileErr_NoFile;
  fSizesOnly = true;
  fID3v2Sizes.Clear();
  TMP3Error id3v2Result;
  try {
    TFileStream stream(aFilename, TFileMode::ReadShareDenyWrite);
    fFileSize = stream.Size();
    fID3v1Tag->ReadFromStream(stream);
    stream.SetPosition(0);
    id3v2Result = fID3v2Sizes.ReadFromStream(stream);
    fLayout = LocateAudio(stream, ID3v2TagSize(), ID3v1TagSize());
  } catch (const std::exception&) {
    // Whatever was read before the failure stays.
    return FileErr_FileOpenR;
  }
  return MapMp3Error(id3v2Result);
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

TAudioError TMP3File::WriteToFile(const std::u16string& aFilename) {
  TTagWriteMode mode = fTagWriteMode;
  if (mode == id3_existing) {
    const bool v1 = fID3v1Tag->Exists();
    const bool v2 = fID3v2Tag->Exists();
    if (v1 || v2) {
      TMP3Error result = MP3ERR_None;
      if (v1) result = fID3v1Tag->WriteToFile(aFilename);
      if (v2) result = Combined(result, fID3v2Tag->WriteToFile(aFilename));
      return MapMp3Error(result);
    }
    switch (fTagDefaultMode) {
      case id3_def_both: mode = id3_both; break;
      case id3_def_v1: mode = id3_v1; break;
      case id3_def_v2: mode = id3_v2; break;
    }
  }
  TMP3Error result = MP3ERR_None;
  switch (mode) {
    case id3_both:
      result = fID3v1Tag->WriteToFile(aFilename);
      if (result == MP3ERR_None) result = fID3v2Tag->WriteToFile(aFilename);
      break;
    case id3_v1: result = fID3v1Tag->WriteToFile(aFilename); break;
    case id3_v2: result = fID3v2Tag->WriteToFile(aFilename); break;
    case id3_existing: break;  // resolved above
  }
  return MapMp3Error(result);
}

TAudioError TMP3File::RemoveFromFile(const std::u16string& aFilename) {
  TMP3Error result = MP3ERR_None;
  if (fTagDeleteMode == id3_del_both || fTagDeleteMode == id3_del_v1)
    result = fID3v1Tag->RemoveFromFile(aFilename);
  if (fTagDeleteMode == id3_del_both || fTagDeleteMode == id3_del_v2)
    result = Combined(result, fID3v2Tag->RemoveFromFile(aFilename));
  return MapMp3Error(result);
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

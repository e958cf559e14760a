/*
 * Reads an MP3 file's ID3v1 tag, its ID3v2 tag (whole or as sizes only) and, in a full read, its
 * MPEG audio figures into one object. Every read clears the previous result first, reads ID3v1,
 * rewinds for ID3v2, then scans for audio from just behind that tag. The tag sizes tell callers
 * where the audio starts and ends.
 */
#include "audio/MP3File.h"

#include <exception>

#include "tags/Streams.h"
#include "tags/TagHelpers.h"

namespace {

// An ID3v1 tag is a fixed 128 bytes at the end of the file.
constexpr int64_t kID3v1Size = 128;

// Turns the two-bit MPEG channel mode into a channel count; any other value gives 0.
int32_t ChannelsOf(uint8_t channelmode) {
  switch (channelmode) {
    case 0: case 1: case 2: return 2;  // stereo, joint stereo, dual channel
    case 3: return 1;                  // single channel
    default: return 0;
  }
}

}  // namespace

// Values the switch does not list end up as Mp3ERR_Unclassified.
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

// The MPEG info object itself is left as it is; only the figures copied from it are reset, and
// fSizesOnly falls back to full reads.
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
}

TAudioError TMP3File::ReadFromFile(const std::u16string& aFilename) {
  Clear();
  if (!TagFileExists(aFilename)) return FileErr_NoFile;
  TMP3Error id3v2Result;
  try {
    TFileStream stream(aFilename, TFileMode::ReadShareDenyWrite);
    fFileSize = stream.Size();
    fID3v1Tag->ReadFromStream(stream);
    // Rewinds so the ID3v2 read starts at byte 0 whatever the ID3v1 read did to the position.
    stream.SetPosition(0);
    id3v2Result = fID3v2Tag->ReadFromStream(stream);
    // The audio scan starts behind the ID3v2 tag, or at byte 0 without one; a 4106-byte tag puts
    // it at byte 4106.
    stream.SetPosition(ID3v2TagSize());
    // Only a successful scan marks the file valid and copies its figures; otherwise they stay 0
    // from Clear().
    fValid = fMpegInfo->LoadFromStream(stream) == MP3ERR_None;
    if (fValid) TakeOverMpegInfo();
  } catch (const std::exception&) {
    // Whatever was read before the failure stays.
    return FileErr_FileOpenR;
  }
  // The result reflects the ID3v2 read alone: a file without that tag returns Mp3ERR_NoTag even
  // when its audio was found.
  return MapMp3Error(id3v2Result);
}

TAudioError TMP3File::ReadTagSizesFromFile(const std::u16string& aFilename) {
  Clear();
  if (!TagFileExists(aFilename)) return FileErr_NoFile;
  // Set after Clear(), which resets it, so ID3v2TagSize() answers from the size reader; no audio
  // scan runs, so the file stays invalid.
  fSizesOnly = true;
  // Clear() does not reset the size reader, so it is reset here.
  fID3v2Sizes.Clear();
  TMP3Error id3v2Result;
  try {
    TFileStream stream(aFilename, TFileMode::ReadShareDenyWrite);
    fFileSize = stream.Size();
    fID3v1Tag->ReadFromStream(stream);
    stream.SetPosition(0);
    id3v2Result = fID3v2Sizes.ReadFromStream(stream);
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

// A 10000-byte file with an ID3v1 tag has its audio end at byte 9872.
int64_t TMP3File::ID3v1TagSize() const { return fID3v1Tag->Exists() ? kID3v1Size : 0; }

// Answers from whichever reader the last read used; 0 when that reader found no tag.
int64_t TMP3File::ID3v2TagSize() const {
  if (fSizesOnly) return fID3v2Sizes.Exists() ? fID3v2Sizes.Size() : 0;
  return fID3v2Tag->Exists() ? fID3v2Tag->Size() : 0;
}

// Writing, removal and the text fields are not available yet.
TAudioError TMP3File::WriteToFile(const std::u16string&) { return Mp3ERR_Unclassified; }
TAudioError TMP3File::RemoveFromFile(const std::u16string&) { return Mp3ERR_Unclassified; }
std::u16string TMP3File::GetTitle() const { return {}; }
std::u16string TMP3File::GetArtist() const { return {}; }
std::u16string TMP3File::GetAlbum() const { return {}; }
std::u16string TMP3File::GetYear() const { return {}; }
std::u16string TMP3File::GetTrack() const { return {}; }
std::u16string TMP3File::GetGenre() const { return {}; }
std::u16string TMP3File::Comment() const { return {}; }
void TMP3File::SetTitle(const std::u16string&) {}
void TMP3File::SetArtist(const std::u16string&) {}
void TMP3File::SetAlbum(const std::u16string&) {}
void TMP3File::SetYear(const std::u16string&) {}
void TMP3File::SetTrack(const std::u16string&) {}
void TMP3File::SetGenre(const std::u16string&) {}
void TMP3File::SetComment(const std::u16string&) {}

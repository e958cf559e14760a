// The abstract audio file: common properties, six text fields and three file
// operations, and the error enumeration those operations return.
//
// Thread safety: an object belongs to one thread at a time; several
// threads may share one only while every one of them just reads it through
// its const members. Different objects may be used on different threads at
// once, each on its own file or stream; the library keeps no state between
// them but the error box (support/ErrorBox.h).
#pragma once

#include <cstdint>
#include <string>

namespace tagwerk {

// Results of the audio file layer's file operations. The values from
// OVErr_InvalidFirstPageHeader on belong to other audio formats.
enum TAudioError : uint8_t {
  FileErr_None,
  FileErr_NoFile,
  FileErr_FileCreate,
  FileErr_FileOpenR,
  FileErr_FileOpenRW,
  FileErr_ReadOnly,
  MP3ERR_StreamRead,
  MP3ERR_StreamWrite,
  Mp3ERR_Cache,
  Mp3ERR_NoTag,
  MP3ERR_Invalid_Header,
  Mp3ERR_Compression,
  Mp3ERR_Unclassified,
  MP3ERR_NoMpegFrame,
  OVErr_InvalidFirstPageHeader,
  OVErr_InvalidFirstPage,
  OVErr_InvalidSecondPageHeader,
  OVErr_InvalidSecondPage,
  OVErr_CommentTooLarge,
  OVErr_BackupFailed,
  OVErr_DeleteBackupFailed,
  OVErr_RemovingNotSupported,
  FlacErr_InvalidFlacFile,
  FlacErr_MetaDataTooLarge,
  FlacErr_BackupFailed,
  FlacErr_DeleteBackupFailed,
  FlacErr_RemovingNotSupported,
  ApeErr_InvalidApeFile,
  ApeErr_InvalidTag,
  ApeErr_NoTag,
  WmaErr_WritingNotSupported,
  WavErr_WritingNotSupported,
  M4AErr_64BitNotSupported,
  M4aErr_Invalid_TopLevelAtom,
  M4aErr_Invalid_UDTA,
  M4aErr_Invalid_METAVersion,
  M4aErr_Invalid_MDHD,
  M4aErr_Invalid_STSD,
  M4aErr_Invalid_STCO,
  M4aErr_Invalid_STBL,
  M4aErr_Invalid_TRAK,
  M4aErr_Invalid_MDIA,
  M4aErr_Invalid_MINF,
  M4aErr_Invalid_MOOV,
  M4aErr_Invalid_DuplicateUDTA,
  M4aErr_Invalid_DuplicateTRAK,
  M4aErr_RemovingNotSupported,
  FileErr_NotSupportedFileType,
  // An ID3v2 tag too large for the size field of its header, refused
  // before anything was written (ID3ERR_TagTooLarge).
  Mp3ERR_TagTooLarge,
};

class TBaseAudioFile {
 public:
  virtual ~TBaseAudioFile();

  int64_t FileSize() const { return GetFileSize(); }
  int32_t Duration() const { return GetDuration(); }
  int32_t Dauer() const { return GetDuration(); }
  int32_t Bitrate() const { return GetBitrate(); }
  int32_t Samplerate() const { return GetSamplerate(); }
  int32_t Channels() const { return GetChannels(); }
  bool Valid() const { return GetValid(); }

  std::u16string Title() const { return GetTitle(); }
  std::u16string Artist() const { return GetArtist(); }
  std::u16string Album() const { return GetAlbum(); }
  std::u16string Year() const { return GetYear(); }
  std::u16string Track() const { return GetTrack(); }
  std::u16string Genre() const { return GetGenre(); }

 protected:
  // The virtual slots, in slot order; the properties above read through them.
  virtual int64_t GetFileSize() const = 0;
  virtual int32_t GetDuration() const = 0;
  virtual int32_t GetBitrate() const = 0;
  virtual int32_t GetSamplerate() const = 0;
  virtual int32_t GetChannels() const = 0;
  virtual bool GetValid() const = 0;
  virtual std::u16string GetTitle() const = 0;
  virtual std::u16string GetArtist() const = 0;
  virtual std::u16string GetAlbum() const = 0;
  virtual std::u16string GetYear() const = 0;
  virtual std::u16string GetTrack() const = 0;
  virtual std::u16string GetGenre() const = 0;

 public:
  virtual void SetTitle(const std::u16string& value) = 0;
  virtual void SetArtist(const std::u16string& value) = 0;
  virtual void SetAlbum(const std::u16string& value) = 0;
  virtual void SetYear(const std::u16string& value) = 0;
  virtual void SetTrack(const std::u16string& value) = 0;
  virtual void SetGenre(const std::u16string& value) = 0;

  virtual TAudioError ReadFromFile(const std::u16string& aFilename) = 0;
  virtual TAudioError WriteToFile(const std::u16string& aFilename) = 0;
  virtual TAudioError RemoveFromFile(const std::u16string& aFilename) = 0;

 protected:
  int64_t fFileSize = 0;
  int32_t fDuration = 0;
  int32_t fBitrate = 0;
  int32_t fSamplerate = 0;
  int32_t fChannels = 0;  // 1 or 2; 0 for a channel mode outside the known four
  bool fValid = false;
};

}  // namespace tagwerk

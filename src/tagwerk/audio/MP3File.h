// The MP3 file facade: one ID3v1 tag, one ID3v2 tag and the MPEG header
// analysis, read from a file in one call.
//
// Thread safety: an object belongs to one thread at a time; several
// threads may share one only while every one of them just reads it through
// its const members. Different objects may be used on different threads at
// once, each on its own file or stream; the library keeps no state between
// them but the error box (support/ErrorBox.h). Two objects that
// change the same file at once are kept apart by its lock: the second is
// refused (FileErr_FileOpenRW, the reason in LastResult()).
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "tagwerk/audio/AudioFileBasics.h"
#include "tagwerk/audio/AudioLayout.h"
#include "tagwerk/id3v1/ID3v1Tag.h"
#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/id3v2/ID3v2TagSizes.h"
#include "tagwerk/support/MP3Error.h"
#include "tagwerk/support/TagResult.h"
#include "tagwerk/mpeg/MpegInfo.h"

namespace tagwerk {

// Which tags WriteToFile writes.
enum TTagWriteMode : uint8_t { id3_both, id3_v1, id3_v2, id3_existing };
// Which tags to write when id3_existing finds none.
enum TTagDefaultMode : uint8_t { id3_def_both, id3_def_v1, id3_def_v2 };
// Which tags RemoveFromFile removes.
enum TTagDeleteMode : uint8_t { id3_del_both, id3_del_v1, id3_del_v2 };

// The audio file layer's view of a tag library result.
TAudioError MapMp3Error(TMP3Error error);

class TMP3File : public TBaseAudioFile {
 public:
  TMP3File();
  ~TMP3File() override;
  TMP3File(const TMP3File&) = delete;
  TMP3File& operator=(const TMP3File&) = delete;

  // Empties both tags and the base fields; the MPEG analysis keeps its values.
  void Clear();

  // The result reports the ID3v2 tag alone; Valid tells whether audio
  // frames were recognised.
  TAudioError ReadFromFile(const std::u16string& aFilename) override;
  TAudioError WriteToFile(const std::u16string& aFilename) override;
  TAudioError RemoveFromFile(const std::u16string& aFilename) override;
  // Reads only what tells where the audio lies: the ID3v1 tag, the ID3v2
  // tag's sizes without its frames, and the layout, without the MPEG scan,
  // in memory that does not grow with the tag. ID3v2TagSize, ID3v1TagSize
  // and Layout then give what they give after ReadFromFile, and so does
  // the result; the ID3v2 tag object stays empty and Valid false.
  TAudioError ReadTagSizesFromFile(const std::u16string& aFilename);

  // Where the audio of the file last read lies between its tags, the
  // trailing APE/Lyrics3 blocks and its first frame, as ReadAudioLayout
  // finds them. Empty after Clear and after a read that failed before the
  // tags were known. The MPEG analysis keeps its own rules: it scans to
  // the file's end and counts trailing tags as audio.
  const TAudioLayout& Layout() const { return fLayout; }

  void SetTitle(const std::u16string& value) override;
  void SetArtist(const std::u16string& value) override;
  void SetAlbum(const std::u16string& value) override;
  void SetYear(const std::u16string& value) override;
  void SetTrack(const std::u16string& value) override;
  void SetGenre(const std::u16string& value) override;
  std::u16string Comment() const;
  void SetComment(const std::u16string& value);

  TID3v1Tag& ID3v1Tag() { return *fID3v1Tag; }
  const TID3v1Tag& ID3v1Tag() const { return *fID3v1Tag; }
  TID3v2Tag& ID3v2Tag() { return *fID3v2Tag; }
  const TID3v2Tag& ID3v2Tag() const { return *fID3v2Tag; }
  TMpegInfo& MpegInfo() { return *fMpegInfo; }
  const TMpegInfo& MpegInfo() const { return *fMpegInfo; }

  // The code of the last read, write or removal as the tags gave it, with
  // the reason and the name of any file that holds audio the file lost.
  const TTagResult& LastResult() const { return fLastResult; }

  // Bytes the tags occupy at the end and at the start of the file last read.
  int64_t ID3v1TagSize() const;
  int64_t ID3v2TagSize() const;

  TTagWriteMode TagWriteMode() const { return fTagWriteMode; }
  void SetTagWriteMode(TTagWriteMode value) { fTagWriteMode = value; }
  TTagDefaultMode TagDefaultMode() const { return fTagDefaultMode; }
  void SetTagDefaultMode(TTagDefaultMode value) { fTagDefaultMode = value; }
  TTagDeleteMode TagDeleteMode() const { return fTagDeleteMode; }
  void SetTagDeleteMode(TTagDeleteMode value) { fTagDeleteMode = value; }

 protected:
  int64_t GetFileSize() const override { return fFileSize; }
  int32_t GetDuration() const override { return fDuration; }
  int32_t GetBitrate() const override { return fBitrate; }
  int32_t GetSamplerate() const override { return fSamplerate; }
  int32_t GetChannels() const override { return fChannels; }
  bool GetValid() const override { return fValid; }
  std::u16string GetTitle() const override;
  std::u16string GetArtist() const override;
  std::u16string GetAlbum() const override;
  std::u16string GetYear() const override;
  std::u16string GetTrack() const override;
  std::u16string GetGenre() const override;

 private:
  void TakeOverMpegInfo();
  // Takes a tag's last result as the file's own and gives its code.
  TMP3Error Adopt(const TTagResult& result);
  // Both tags changed under one record.
  TMP3Error WriteBoth(TFileStream& file, TChangeJournal& journal);
  TMP3Error RemoveBoth(TFileStream& file, TChangeJournal& journal);
  TAudioError OpenFailure(const std::exception& error, TAudioError code);

  std::unique_ptr<TID3v1Tag> fID3v1Tag;
  std::unique_ptr<TID3v2Tag> fID3v2Tag;
  std::unique_ptr<TMpegInfo> fMpegInfo;
  // The ID3v2 sizes of ReadTagSizesFromFile, used while fSizesOnly is set.
  TID3v2TagSizes fID3v2Sizes;
  bool fSizesOnly = false;
  TAudioLayout fLayout;
  TTagWriteMode fTagWriteMode = id3_existing;
  TTagDefaultMode fTagDefaultMode = id3_def_both;
  TTagDeleteMode fTagDeleteMode = id3_del_both;
  TTagResult fLastResult;
};

}  // namespace tagwerk

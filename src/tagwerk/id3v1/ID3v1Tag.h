// The ID3v1 tag: the fixed 128-byte record at the very end of an MP3 file.
//
// Thread safety: an object belongs to one thread at a time; several
// threads may share one only while every one of them just reads it through
// its const members. Different objects may be used on different threads at
// once, each on its own file or stream; the library keeps no state between
// them but the error box (support/ErrorBox.h). Two objects that
// change the same file at once are kept apart by its lock: the second is
// refused (MP3ERR_FOpenRW, the reason in LastResult()).
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "tagwerk/support/CodePage.h"
#include "tagwerk/support/MP3Error.h"
#include "tagwerk/support/TagResult.h"
#include "tagwerk/io/Streams.h"

namespace tagwerk {

class TChangeJournal;

class TID3v1Tag {
 public:
  TID3v1Tag();
  ~TID3v1Tag();

  // Stream forms: the stream must allow seeking from its end, reading and
  // writing; removal also cuts the stream (through its SetSize).
  TMP3Error ReadFromStream(TStream& stream);
  TMP3Error WriteToStream(TStream& stream);
  TMP3Error RemoveFromStream(TStream& stream);

  // File forms: open the file, run the stream form, close the file.
  TMP3Error ReadFromFile(const std::u16string& fileName);
  TMP3Error WriteToFile(const std::u16string& fileName);
  TMP3Error RemoveFromFile(const std::u16string& fileName);
  // The write and the removal as one part of a change of a file under the
  // caller's journal (see FileChange.h).
  TMP3Error WriteToJournaledFile(TFileStream& file, TChangeJournal& journal);
  TMP3Error RemoveFromJournaledFile(TFileStream& file, TChangeJournal& journal);
  // The write and the removal as the last part of a change whose earlier
  // part changes the front of the file only (an ID3v2 tag), under one
  // record: planned in the journal before that part runs (PlanWriteLast,
  // PlanRemovalLast; ID3ERR_NoTag when there is no tag to remove), carried
  // out after it (CarryOutPlan). The fields must not change in between.
  TMP3Error PlanWriteLast(TFileStream& file, TChangeJournal& journal);
  TMP3Error PlanRemovalLast(TFileStream& file, TChangeJournal& journal);
  TMP3Error CarryOutPlan(TFileStream& file);

  // Resets the record fields; CharCode and AutoCorrectCodepage stay.
  void Clear();

  // The last read, write or removal's code with its reason.
  const TTagResult& LastResult() const { return fLastResult; }

  bool TagExists() const { return FExists; }
  bool Exists() const { return FExists; }
  // 0 = ID3v1.0, 1 = ID3v1.1, as found by the last read.
  uint8_t Version() const { return FVersion; }

  std::u16string Title() const { return FieldToText(FTitle); }
  void SetTitle(const std::u16string& value) { FTitle = TextToField(value); }
  std::u16string Artist() const { return FieldToText(FArtist); }
  void SetArtist(const std::u16string& value) { FArtist = TextToField(value); }
  std::u16string Album() const { return FieldToText(FAlbum); }
  void SetAlbum(const std::u16string& value) { FAlbum = TextToField(value); }
  std::u16string Comment() const { return FieldToText(FComment); }
  void SetComment(const std::u16string& value) { FComment = TextToField(value); }

  // Genre names of numbers 0 to 125 only; anything else reads as empty and
  // is stored as 255.
  std::u16string Genre() const;
  void SetGenre(const std::u16string& value);
  // Decimal text of the track byte; a written value keeps its low 8 bits.
  std::u16string Track() const;
  void SetTrack(const std::u16string& value);
  // The year bytes as held, no conversion.
  std::string Year() const { return FYear; }
  void SetYear(const std::string& value) { FYear = value.substr(0, kYearLength); }

  const TCodePage& CharCode() const { return FCharCode; }
  void SetCharCode(const TCodePage& value) { FCharCode = value; }
  bool AutoCorrectCodepage() const { return fAutoCorrectCodepage; }
  void SetAutoCorrectCodepage(bool value) { fAutoCorrectCodepage = value; }

 private:
  static constexpr size_t kTextLength = 30;
  static constexpr size_t kYearLength = 4;

  std::u16string FieldToText(const std::string& field) const;
  std::string TextToField(const std::u16string& value) const;
  void ParseRecord(const uint8_t* record);
  void BuildRecord(uint8_t* record) const;
  TMP3Error Settle(TMP3Error code);
  TMP3Error WriteWith(TStream& stream, TChangeJournal* journal);
  TMP3Error RemoveWith(TStream& stream, TChangeJournal* journal);
  TMP3Error Unclassified(const std::exception& error);

  enum class TPlanned { Nothing, Overwrite, Append, Remove };
  TPlanned fPlanned = TPlanned::Nothing;

  std::string FTitle;    // up to 30 bytes
  std::string FArtist;   // up to 30 bytes
  std::string FAlbum;    // up to 30 bytes
  std::string FComment;  // up to 30 bytes
  uint8_t FTrack = 0;    // 0 = none
  std::string FYear;     // up to 4 bytes
  uint8_t FGenre = 0;
  bool FExists = false;
  uint8_t FVersion = 0;
  bool fAutoCorrectCodepage = false;
  TCodePage FCharCode;
  TTagResult fLastResult;
};

}  // namespace tagwerk

/*
 * Reads, writes and removes the 128-byte ID3v1 record at the end of a file or stream. The fields
 * are held as raw byte strings, and the accessors turn them to and from text through the chosen
 * code page. ParseRecord and BuildRecord map the record's fixed offsets to the fields. The stream,
 * journaled-file and plain-file forms all end in ReadFromStream, WriteWith or RemoveWith. A change
 * that also touches the file's front is split in two: PlanWriteLast or PlanRemovalLast records the
 * step in the journal and in fPlanned, and CarryOutPlan runs it afterwards. Every public operation
 * stores its outcome in fLastResult through Settle, and an exception becomes ID3ERR_Unclassified
 * with an error box.
 */
#include "tagwerk/id3v1/ID3v1Tag.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "tagwerk/io/FileChange.h"
#include "tagwerk/platform/Text.h"
#include "tagwerk/id3v1/GenreList.h"
#include "tagwerk/support/ErrorBox.h"
#include "tagwerk/support/TagHelpers.h"

namespace tagwerk {

namespace {

// The ID3v1 record, the last 128 bytes of the file:
//   offset  size  content
//        0     3  "TAG"
//        3    30  title
//       33    30  artist
//       63    30  album
//       93     4  year
//       97    30  comment (ID3v1.0)
//       97    28  comment (ID3v1.1)
//      125     1  ID3v1.1: 0
//      126     1  ID3v1.1: track number
//      127     1  genre number
constexpr int64_t kID3v1Size = 128;
constexpr char kID3v1Identifier[] = "TAG";
constexpr size_t kIdentifierLength = 3;
constexpr size_t kTitleOffset = 3;
constexpr size_t kArtistOffset = 33;
constexpr size_t kAlbumOffset = 63;
constexpr size_t kYearOffset = 93;
constexpr size_t kCommentOffset = 97;
constexpr size_t kID3v11CommentLength = 28;
constexpr size_t kID3v11ZeroOffset = 125;
constexpr size_t kTrackOffset = 126;
constexpr size_t kGenreOffset = 127;

// ID3v1 keeps only the genres of numbers 0 to 125; 255 means none.
constexpr int kLastID3v1Genre = 125;
constexpr uint8_t kNoGenre = 255;

const std::u16string kErrorCaption = u"Error";

// Copies exactly length bytes, zero bytes included, so a field keeps its full fixed width.
std::string Bytes(const uint8_t* record, size_t offset, size_t length) {
  return std::string(reinterpret_cast<const char*>(record + offset), length);
}

// Writes only as many bytes as the field holds; a shorter field leaves the rest of the already
// zeroed record as it was.
void PutBytes(uint8_t* record, size_t offset, const std::string& bytes) {
  std::memcpy(record + offset, bytes.data(), bytes.size());
}

bool IsIdentifier(const uint8_t* bytes) {
  return std::memcmp(bytes, kID3v1Identifier, kIdentifierLength) == 0;
}

// True when the stream holds a whole record that starts with "TAG".
bool StreamEndsInTag(TStream& stream) {
  if (stream.Size() < kID3v1Size) return false;
  uint8_t identifier[kIdentifierLength] = {};
  // Leaves the stream position just behind the identifier, so every caller seeks again before it
  // reads or writes.
  stream.Seek(-kID3v1Size, TSeekOrigin::soEnd);
  return stream.Read(identifier, kIdentifierLength) == static_cast<int64_t>(kIdentifierLength) &&
         IsIdentifier(identifier);
}

// A signed whole number in decimal digits; 0 when the text is none.
int32_t TextToInteger(const std::u16string& text) {
  size_t i = 0;
  bool negative = false;
  // A sign is accepted only at the start. For "-12", negative is set, the digits 1 and 2 build 12,
  // and the result is negated to -12. A lone "+" or "-" gives 0 at the next check.
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  if (i == text.size()) return 0;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    // Any non-digit, such as a space or a decimal point, makes the whole text 0.
    if (text[i] < u'0' || text[i] > u'9') return 0;
    value = value * 10 + (text[i] - u'0');
    // Stops once the value passes 2147483648, the magnitude of the smallest int32, so the int64
    // cannot overflow on long runs of digits.
    if (value > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return 0;
  }
  if (negative) value = -value;
  // A positive 2147483648 passes the loop but does not fit, so it gives 0, while "-2147483648"
  // survives as the minimum.
  if (value > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(value);
}

}  // namespace

// FCharCode is set in the initializer because Clear leaves the code page alone.
TID3v1Tag::TID3v1Tag() : FCharCode(DefaultCharCode()) { Clear(); }

TID3v1Tag::~TID3v1Tag() = default;

void TID3v1Tag::Clear() {
  // Each field is refilled to its full width with zero bytes, which BuildRecord writes as empty
  // text.
  FTitle.assign(kTextLength, '\0');
  FArtist.assign(kTextLength, '\0');
  FAlbum.assign(kTextLength, '\0');
  FComment.assign(kTextLength, '\0');
  FYear.assign(kYearLength, '\0');
  FTrack = 0;
  FGenre = 0;
  FVersion = 0;
  FExists = false;
}

void TID3v1Tag::ParseRecord(const uint8_t* record) {
  FExists = true;
  // IsID3v11Record decides the version from the record's own bytes; only version 1 reads a track
  // byte.
  FVersion = IsID3v11Record(record) ? 1 : 0;
  FTitle = Bytes(record, kTitleOffset, kTextLength);
  FArtist = Bytes(record, kArtistOffset, kTextLength);
  FAlbum = Bytes(record, kAlbumOffset, kTextLength);
  FYear = Bytes(record, kYearOffset, kYearLength);
  if (FVersion == 1) {
    FComment = Bytes(record, kCommentOffset, kID3v11CommentLength);
    // The 28 comment bytes are padded back to 30, so every text field has the same width in
    // memory.
    FComment.resize(kTextLength, '\0');
    FTrack = record[kTrackOffset];
  } else {
    FComment = Bytes(record, kCommentOffset, kTextLength);
    FTrack = 0;
  }
  FGenre = record[kGenreOffset];
}

void TID3v1Tag::BuildRecord(uint8_t* record) const {
  // Zeroing first gives empty fields, and a zero track, their default bytes.
  std::memset(record, 0, kID3v1Size);
  std::memcpy(record, kID3v1Identifier, kIdentifierLength);
  PutBytes(record, kTitleOffset, FTitle);
  PutBytes(record, kArtistOffset, FArtist);
  PutBytes(record, kAlbumOffset, FAlbum);
  PutBytes(record, kYearOffset, FYear);
  // A full 30-byte comment reaches bytes 125 and 126. With FTrack 0 those bytes stay as written,
  // and the record stays ID3v1.0.
  PutBytes(record, kCommentOffset, FComment);
  // A track number turns the last two comment bytes into the ID3v1.1 marker.
  if (FTrack != 0) {
    record[kID3v11ZeroOffset] = 0;
    record[kTrackOffset] = FTrack;
  }
  record[kGenreOffset] = FGenre;
}

// Stores the code as the last result and hands it back, so each return both reports the outcome
// and records it.
TMP3Error TID3v1Tag::Settle(TMP3Error code) {
  fLastResult.Code = code;
  return code;
}

TMP3Error TID3v1Tag::Unclassified(const std::exception& error) {
  // The exception text, converted from UTF-8, is kept as the reason and shown in the error box.
  fLastResult.Reason = platform::Utf8ToU16(error.what());
  ShowErrorBox(kErrorCaption, fLastResult.Reason);
  return Settle(ID3ERR_Unclassified);
}

TMP3Error TID3v1Tag::ReadFromStream(TStream& stream) {
  // The fields are reset before anything is read, so any failure leaves an empty tag with
  // TagExists false.
  Clear();
  fLastResult.Clear();
  try {
    uint8_t record[kID3v1Size];
    // A stream shorter than 128 bytes cannot hold a record, and this counts as a read failure, not
    // as a missing tag.
    if (stream.Size() < kID3v1Size) return Settle(MP3ERR_SRead);
    stream.Seek(-kID3v1Size, TSeekOrigin::soEnd);
    if (stream.Read(record, kID3v1Size) < kID3v1Size) {
      fLastResult.Reason = stream.LastErrorText();
      return Settle(MP3ERR_SRead);
    }
    // A full record without "TAG" gives ID3ERR_NoTag, and the fields stay cleared.
    if (!IsIdentifier(record)) return Settle(ID3ERR_NoTag);
    ParseRecord(record);
    return Settle(MP3ERR_None);
  } catch (const std::exception& error) {
    // Cleared again because ParseRecord may have filled part of the fields before the exception.
    Clear();
    return Unclassified(error);
  }
}

TMP3Error TID3v1Tag::WriteToStream(TStream& stream) { return WriteWith(stream, nullptr); }

TMP3Error TID3v1Tag::RemoveFromStream(TStream& stream) { return RemoveWith(stream, nullptr); }

TMP3Error TID3v1Tag::WriteToJournaledFile(TFileStream& file, TChangeJournal& journal) {
  // An inactive journal is passed as null, so the change is made without saving anything.
  return WriteWith(file, journal.Active() ? &journal : nullptr);
}

TMP3Error TID3v1Tag::RemoveFromJournaledFile(TFileStream& file, TChangeJournal& journal) {
  return RemoveWith(file, journal.Active() ? &journal : nullptr);
}

TMP3Error TID3v1Tag::WriteWith(TStream& stream, TChangeJournal* journal) {
  fLastResult.Clear();
  try {
    uint8_t record[kID3v1Size];
    BuildRecord(record);
    // An existing tag is overwritten; otherwise the record is appended, in
    // space reserved first, so that a full disk changes nothing.
    const int64_t size = stream.Size();
    // Example: a 5000-byte stream ending in "TAG" is overwritten at offset 4872. One without a
    // record is reserved to 5128 bytes and written at 5000.
    const bool overwrite = StreamEndsInTag(stream);
    bool ready = true;
    if (overwrite) {
      // Before an overwrite, the old 128 bytes are saved in the journal so they can be put back.
      ready = !journal || journal->SaveRange(size - kID3v1Size, kID3v1Size) >= 0;
    } else if (stream.ReserveSpace(size + kID3v1Size) == TStreamSupport::Failed) {
      fLastResult.Reason = stream.LastErrorText();
      return Settle(MP3ERR_SWrite);
    } else {
      // For an append, the journal only learns the new size, since no old bytes are replaced.
      ready = !journal || journal->ExpectSize(size + kID3v1Size);
    }
    if (!ready) {
      fLastResult.Reason = journal->Reason();
      return Settle(MP3ERR_SWrite);
    }
    stream.Seek(overwrite ? size - kID3v1Size : size, TSeekOrigin::soBeginning);
    // A short write is an error, and its reason comes from the stream.
    if (stream.Write(record, kID3v1Size) == kID3v1Size) return Settle(MP3ERR_None);
    fLastResult.Reason = stream.LastErrorText();
    return Settle(MP3ERR_SWrite);
  } catch (const std::exception& error) {
    return Unclassified(error);
  }
}

TMP3Error TID3v1Tag::RemoveWith(TStream& stream, TChangeJournal* journal) {
  fLastResult.Clear();
  try {
    // Checked before the size is read, so a stream without a record is never cut.
    if (!StreamEndsInTag(stream)) return Settle(ID3ERR_NoTag);
    const int64_t size = stream.Size();
    // The journal must hold both the old record and the shorter size before anything is cut; if
    // either step fails, the stream is left as it was.
    if (journal && !(journal->SaveRange(size - kID3v1Size, kID3v1Size) >= 0 &&
                     journal->ExpectSize(size - kID3v1Size))) {
      fLastResult.Reason = journal->Reason();
      return Settle(MP3ERR_SWrite);
    }
    // The stream is positioned at the record's first byte for TruncateStream.
    stream.Seek(-kID3v1Size, TSeekOrigin::soEnd);
    TruncateStream(stream);
    return Settle(MP3ERR_None);
  } catch (const std::exception& error) {
    return Unclassified(error);
  }
}

// The tag is the file's last 128 bytes, or is appended: a change of the
// file's front leaves it where it is counted from the end, so it is saved
// now, in the file's places before the change, and written last.
TMP3Error TID3v1Tag::PlanWriteLast(TFileStream& file, TChangeJournal& journal) {
  fLastResult.Clear();
  // fPlanned is reset first, so a failed plan leaves CarryOutPlan nothing to do.
  fPlanned = TPlanned::Nothing;
  try {
    const bool overwrite = StreamEndsInTag(file);
    const int64_t size = file.Size();
    if (journal.Active()) {
      uint8_t record[kID3v1Size];
      BuildRecord(record);
      // The CRC-32 is taken over the record as built now, which is why the fields must not change
      // before CarryOutPlan writes it.
      const uint32_t checksum = ExtendCrc32(0, record, kID3v1Size);
      if ((overwrite && journal.SaveRange(size - kID3v1Size, kID3v1Size) < 0) ||
          !journal.ExpectTail(overwrite ? 0 : kID3v1Size, kID3v1Size, checksum)) {
        fLastResult.Reason = journal.Reason();
        return Settle(MP3ERR_SWrite);
      }
    }
    // The kind of step is fixed now from the file's present end, and CarryOutPlan checks it again.
    fPlanned = overwrite ? TPlanned::Overwrite : TPlanned::Append;
    return Settle(MP3ERR_None);
  } catch (const std::exception& error) {
    return Unclassified(error);
  }
}

TMP3Error TID3v1Tag::PlanRemovalLast(TFileStream& file, TChangeJournal& journal) {
  fLastResult.Clear();
  fPlanned = TPlanned::Nothing;
  try {
    if (!StreamEndsInTag(file)) return Settle(ID3ERR_NoTag);
    const int64_t size = file.Size();
    if (journal.Active() &&
        (journal.SaveRange(size - kID3v1Size, kID3v1Size) < 0 || !journal.ExpectTail(-kID3v1Size, 0, 0))) {
      fLastResult.Reason = journal.Reason();
      return Settle(MP3ERR_SWrite);
    }
    fPlanned = TPlanned::Remove;
    return Settle(MP3ERR_None);
  } catch (const std::exception& error) {
    return Unclassified(error);
  }
}

TMP3Error TID3v1Tag::CarryOutPlan(TFileStream& file) {
  const TPlanned planned = fPlanned;
  fPlanned = TPlanned::Nothing;
  // With no plan, the code of the last planning call is returned, so a refused plan reports its
  // own error again.
  if (planned == TPlanned::Nothing) return fLastResult.Code;
  try {
    // The earlier part left the end as it was, or the plan no longer fits
    // the file (a front tag that reached into this one).
    if (StreamEndsInTag(file) != (planned != TPlanned::Append)) {
      fLastResult.Clear();
      fLastResult.Reason = u"The end of the file changed under the ID3v1 tag.";
      return Settle(MP3ERR_SWrite);
    }
  } catch (const std::exception& error) {
    return Unclassified(error);
  }
  // Both steps run without a journal, because the planning call already recorded the change in it.
  return planned == TPlanned::Remove ? RemoveWith(file, nullptr) : WriteWith(file, nullptr);
}

TMP3Error TID3v1Tag::ReadFromFile(const std::u16string& fileName) {
  fLastResult.Clear();
  // A missing file is refused as MP3ERR_NoFile before any attempt to open it.
  if (!TagFileExists(fileName)) return Settle(MP3ERR_NoFile);
  std::unique_ptr<TFileStream> stream;
  try {
    stream = OpenToRead(fileName, fLastResult);
  } catch (const std::exception& error) {
    fLastResult.Reason = FailureReason(error);
    return Settle(MP3ERR_FOpenR);
  }
  // A null stream, like an exception while opening, gives MP3ERR_FOpenR.
  if (!stream) return Settle(MP3ERR_FOpenR);
  return ReadFromStream(*stream);
}

TMP3Error TID3v1Tag::WriteToFile(const std::u16string& fileName) {
  fLastResult.Clear();
  if (!TagFileExists(fileName)) return Settle(MP3ERR_NoFile);
  // ChangeFileSafely supplies the open file and its journal, and the lambda runs the journaled
  // write. Its result is stored again through Settle.
  return Settle(ChangeFileSafely(fileName, fLastResult, [&](TFileStream& file, TChangeJournal& journal) {
    return WriteToJournaledFile(file, journal);
  }));
}

TMP3Error TID3v1Tag::RemoveFromFile(const std::u16string& fileName) {
  fLastResult.Clear();
  if (!TagFileExists(fileName)) return Settle(MP3ERR_NoFile);
  return Settle(ChangeFileSafely(fileName, fLastResult, [&](TFileStream& file, TChangeJournal& journal) {
    return RemoveFromJournaledFile(file, journal);
  }));
}

std::u16string TID3v1Tag::FieldToText(const std::string& field) const {
  // Only the first 30 bytes are decoded; the code page and the auto-correct flag choose the
  // conversion.
  return DecodeCodePageText(field.substr(0, kTextLength), FCharCode, fAutoCorrectCodepage);
}

std::string TID3v1Tag::TextToField(const std::u16string& value) const {
  std::string field(kTextLength, '\0');
  // Empty text gives a field of 30 zero bytes.
  if (value.empty()) return field;
  const std::string encoded = EncodeCodePageText(value, FCharCode, fAutoCorrectCodepage);
  // Encoded text longer than 30 bytes is cut to 30.
  const size_t length = std::min(encoded.size(), kTextLength);
  // The record's code page hands back a terminated text: it becomes the
  // field as it is. The ANSI code page's text is laid over the zero bytes.
  if (!encoded.empty() && encoded.back() == '\0') return encoded.substr(0, length);
  field.replace(0, length, encoded, 0, length);
  return field;
}

std::u16string TID3v1Tag::Genre() const {
  // Numbers 126 to 255, including the 255 that means none, read as empty text.
  if (FGenre > kLastID3v1Genre) return {};
  return GenreList::Name(FGenre);
}

void TID3v1Tag::SetGenre(const std::u16string& value) {
  const int number = GenreList::NumberOf(value);
  // A name not in the list, or one whose number is above 125, is stored as 255; for example, a
  // name numbered 130 stores 255.
  FGenre = number >= 0 && number <= kLastID3v1Genre ? static_cast<uint8_t>(number) : kNoGenre;
}

std::u16string TID3v1Tag::Track() const {
  // The decimal digits are ASCII, so widening each char gives the UTF-16 text; a track of 0 reads
  // as "0".
  const std::string digits = std::to_string(FTrack);
  return std::u16string(digits.begin(), digits.end());
}

void TID3v1Tag::SetTrack(const std::u16string& value) {
  // Text that is not a number gives 0, meaning no track. "300" stores 300 & 0xFF = 44, and "-1"
  // stores 255.
  FTrack = static_cast<uint8_t>(static_cast<uint32_t>(TextToInteger(value)) & 0xFF);
}

}  // namespace tagwerk

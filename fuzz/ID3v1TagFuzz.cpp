// Reads the input as a file that may end in an ID3v1 record, then writes the
// tag back and removes it on a copy. The first input byte also picks the
// code page the fields are converted with (0: the ANSI code page alone).
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "FuzzSupport.h"
#include "tagwerk/id3v1/ID3v1Tag.h"

using namespace tagwerk;

namespace {

constexpr int64_t kID3v1Size = 128;

// Single-byte, multi-byte, stateful and wide code pages.
constexpr uint32_t kCodePages[] = {0, 437, 932, 936, 949, 950, 1200, 1252, 50220, 54936, 65000, 65001};

void ChooseCodePage(TID3v1Tag& tag, const uint8_t* data, size_t size) {
  if (size == 0) return;
  const uint32_t codePage = kCodePages[data[0] % std::size(kCodePages)];
  if (codePage == 0) return;
  tag.SetCharCode(TCodePage{u"fuzz", codePage, 0});
  tag.SetAutoCorrectCodepage(true);
}

bool SameFields(TID3v1Tag& a, TID3v1Tag& b) {
  return a.Title() == b.Title() && a.Artist() == b.Artist() && a.Album() == b.Album() &&
         a.Comment() == b.Comment() && a.Year() == b.Year() && a.Track() == b.Track() &&
         a.Genre() == b.Genre();
}

// A record read and written back unchanged is the same 128 bytes.
void CheckWriteOfReadTag(TID3v1Tag& tag, const uint8_t* data, size_t size) {
  TMemoryStream copy;
  fuzz::FillStream(copy, data, size);
  fuzz::Check(tag.WriteToStream(copy) == MP3ERR_None, "the tag is written over itself");
  fuzz::Check(copy.Bytes() == std::vector<uint8_t>(data, data + size),
              "a tag written back unchanged leaves the bytes as they were");
}

// Writes the tag to a copy of the input, reads it back and removes it again.
// An existing record is overwritten, a missing one appended.
void CheckWriteAndRemove(TID3v1Tag& tag, const uint8_t* data, size_t size, bool sameFields) {
  TMemoryStream copy;
  fuzz::FillStream(copy, data, size);
  fuzz::Check(tag.WriteToStream(copy) == MP3ERR_None, "writing to memory succeeds");
  const int64_t withTag = static_cast<int64_t>(size) + (tag.Exists() ? 0 : kID3v1Size);
  fuzz::Check(copy.Size() == withTag, "the write leaves one record at the end");

  TID3v1Tag written;
  written.SetCharCode(tag.CharCode());
  written.SetAutoCorrectCodepage(tag.AutoCorrectCodepage());
  fuzz::Check(written.ReadFromStream(copy) == MP3ERR_None, "the written record reads back");
  if (sameFields) fuzz::Check(SameFields(written, tag), "the written fields read back");

  fuzz::Check(written.RemoveFromStream(copy) == MP3ERR_None, "the record is removed");
  fuzz::Check(copy.Size() == withTag - kID3v1Size, "removal cuts exactly the record");
}

// Decoding every field and encoding it again exercises both conversions.
// The text need not survive: a lossy code page may change its length.
void ReencodeFields(TID3v1Tag& tag) {
  tag.SetTitle(tag.Title());
  tag.SetArtist(tag.Artist());
  tag.SetAlbum(tag.Album());
  tag.SetComment(tag.Comment());
  tag.SetGenre(tag.Genre());
  tag.SetTrack(tag.Track());
  tag.SetYear(tag.Year());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialise();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::TInputScope scope;
  TMemoryStream stream;
  fuzz::FillStream(stream, data, size);

  TID3v1Tag tag;
  ChooseCodePage(tag, data, size);
  const fuzz::TPeakMeter meter;
  const TMP3Error result = tag.ReadFromStream(stream);
  fuzz::CheckPeak(meter, size, fuzz::kProportionalPeak, "the ID3v1 read");
  fuzz::Check(tag.Exists() == (result == MP3ERR_None), "Exists agrees with the result");
  if (tag.Exists()) CheckWriteOfReadTag(tag, data, size);
  CheckWriteAndRemove(tag, data, size, true);

  ReencodeFields(tag);
  CheckWriteAndRemove(tag, data, size, false);
  return 0;
}

// The chapter accessors of TID3v2Frame: the bodies of "CHAP" and "CTOC".
//
// Chapter body ("CHAP"), n = length of the element ID:
//   offset   size  meaning
//   0        n     element ID, ISO-8859-1
//   n        1     00
//   n + 1    4     start time, milliseconds, big-endian
//   n + 5    4     end time, milliseconds
//   n + 9    4     start offset, bytes from the start of the file; FF FF FF FF = not used
//   n + 13   4     end offset; FF FF FF FF = not used
//   n + 17   ...   embedded frames to the end of the body
//
// Table of contents body ("CTOC"):
//   offset   size  meaning
//   0        n     element ID, ISO-8859-1
//   n        1     00
//   n + 1    1     flags: bit 0 (01) ordered, bit 1 (02) top-level
//   n + 2    1     entry count
//   n + 3    ...   that many child element IDs, each followed by 00
//   ...      ...   embedded frames to the end of the body
//
// Embedded frames are whole frames of the tag's version, header included,
// one behind the other; anything that does not start a frame (zero bytes,
// another character) ends them.

#include <algorithm>
#include <cstring>
#include <exception>

#include "tagwerk/id3v2/ChapterContent.h"
#include "tagwerk/id3v2/ID3v2Frame.h"
#include "tagwerk/support/TagHelpers.h"

namespace tagwerk {

namespace {

constexpr int64_t kChapterFixedFields = 16;  // two times, two offsets
constexpr int64_t kTableFixedFields = 2;     // flags, entry count
constexpr uint8_t kTableOrdered = 0x01;
constexpr uint8_t kTableTopLevel = 0x02;

// Frame header sizes, as TID3v2Frame::ReadFromStream reads them:
//   version 2: 0 id (3) | 3 size (3, big-endian)
//   version 3: 0 id (4) | 4 size (4, big-endian) | 8 flags (2)
//   version 4: 0 id (4) | 4 size (4, each byte whole, weighted by 2^21, 2^14, 2^7, 1) | 8 flags (2)
int64_t DeclaredFrameSize(const uint8_t* header, uint8_t version) {
  const uint8_t* h = header;
  if (version == 2) return (int64_t{h[3]} << 16) | (int64_t{h[4]} << 8) | h[5];
  if (version == 3)
    return (int64_t{h[4]} << 24) | (int64_t{h[5]} << 16) | (int64_t{h[6]} << 8) | h[7];
  return (int64_t{h[4]} << 21) + (int64_t{h[5]} << 14) + (int64_t{h[6]} << 7) + h[7];
}

uint32_t BigEndian32(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         bytes[3];
}

// What a body can hold of an ID: the bytes before its first zero.
std::string StorableID(const std::string& id) { return id.substr(0, id.find('\0')); }

}  // namespace

// ------------------------------------------------------------------- helpers

void TID3v2Frame::ReadEmbeddedFrames(int64_t offset,
                                     std::vector<std::unique_ptr<TID3v2Frame>>& frames) const {
  const int64_t length = static_cast<int64_t>(fData.size());
  const auto headerLength = static_cast<int64_t>(HeaderLength());
  const auto idLength = static_cast<int64_t>(IDLength());
  int64_t position = offset;
  while (position >= 0 && length - position >= headerLength) {
    const uint8_t* header = fData.data() + position;
    const std::string id(reinterpret_cast<const char*>(header), static_cast<size_t>(idLength));
    if (!ValidFrameChars(id)) return;
    // A frame that claims more than the body holds ends the list: its bytes
    // are not there, and nothing is reserved for them.
    const int64_t size = DeclaredFrameSize(header, fVersion);
    if (length - position - headerLength < size) return;
    TMemoryStream source;
    source.WriteBuffer(header + idLength, headerLength - idLength + size);
    source.SetPosition(0);
    auto frame = std::make_unique<TID3v2Frame>(id, fVersion);
    try {
      frame->ReadFromStream(source);
    } catch (const std::exception&) {
      return;  // sizes too small for the frame's own prefixes
    }
    frame->SetAlwaysWriteUnicode(fAlwaysWriteUnicode);
    frame->SetCharCode(*fCharCode);
    frame->SetAutoCorrectCodepage(fAutoCorrectCodepage);
    frames.push_back(std::move(frame));
    position += headerLength + size;
  }
}

void TID3v2Frame::WriteEmbeddedFrames(const std::vector<std::unique_ptr<TID3v2Frame>>& frames) {
  TMemoryStream out;
  for (const auto& frame : frames) {
    if (!frame) continue;
    if (frame->Version() == fVersion) {
      frame->WriteToStream(out);
      continue;
    }
    // A frame of another version is rewritten in this one, where its
    // identifier fits and its body is plain content (a compressed or
    // encrypted body depends on its own header's flags).
    const std::string id = frame->FrameIDString();
    if (id.size() != IDLength() || !frame->Parsable()) continue;
    TID3v2Frame converted(id, fVersion);
    TMemoryStream body;
    frame->GetData(body);
    converted.SetData(body);
    converted.WriteToStream(out);
  }
  if (out.Size() == 0) return;
  const size_t offset = fData.size();
  fData.resize(offset + static_cast<size_t>(out.Size()));
  std::memcpy(fData.data() + offset, out.Memory(), static_cast<size_t>(out.Size()));
}

size_t TID3v2Frame::WriteTerminatedID(const std::string& id, size_t offset) {
  const size_t written = WriteAnsiText(StorableID(id), offset);
  return written + WriteTerminator(offset + written, false);
}

size_t TID3v2Frame::WriteBigEndian32(uint32_t value, size_t offset) {
  if (fData.size() < offset + 4) fData.resize(offset + 4);
  for (size_t i = 0; i < 4; ++i) fData[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  return 4;
}

// ------------------------------------------------------------------- chapter

bool TID3v2Frame::GetChapter(TChapterContent& Chapter) const {
  Chapter = TChapterContent();
  if (!fParsable) return false;
  const int64_t length = static_cast<int64_t>(fData.size());
  const int64_t idEnd = FindZero(0);
  const int64_t fields = idEnd + 1;
  if (idEnd >= length || length - fields < kChapterFixedFields) return false;
  Chapter.ElementID = Bytes8(0, idEnd);
  const uint8_t* p = fData.data() + fields;
  Chapter.StartTime = BigEndian32(p);
  Chapter.EndTime = BigEndian32(p + 4);
  Chapter.StartOffset = BigEndian32(p + 8);
  Chapter.EndOffset = BigEndian32(p + 12);
  ReadEmbeddedFrames(fields + kChapterFixedFields, Chapter.SubFrames);
  return true;
}

void TID3v2Frame::SetChapter(const TChapterContent& Chapter) {
  fData.clear();
  size_t offset = WriteTerminatedID(Chapter.ElementID, 0);
  offset += WriteBigEndian32(Chapter.StartTime, offset);
  offset += WriteBigEndian32(Chapter.EndTime, offset);
  offset += WriteBigEndian32(Chapter.StartOffset, offset);
  WriteBigEndian32(Chapter.EndOffset, offset);
  WriteEmbeddedFrames(Chapter.SubFrames);
  FinishContentChange();
}

// --------------------------------------------------------- table of contents

bool TID3v2Frame::GetTableOfContents(TTableOfContentsContent& Table) const {
  Table = TTableOfContentsContent();
  if (!fParsable) return false;
  const int64_t length = static_cast<int64_t>(fData.size());
  const int64_t idEnd = FindZero(0);
  const int64_t fields = idEnd + 1;
  if (idEnd >= length || length - fields < kTableFixedFields) return false;
  Table.ElementID = Bytes8(0, idEnd);
  const uint8_t flags = fData[static_cast<size_t>(fields)];
  Table.Ordered = (flags & kTableOrdered) != 0;
  Table.TopLevel = (flags & kTableTopLevel) != 0;
  const int count = fData[static_cast<size_t>(fields + 1)];
  int64_t position = fields + kTableFixedFields;
  // A child ID the body ends inside is no ID; the entries stop there.
  for (int i = 0; i < count; ++i) {
    const int64_t end = FindZero(position);
    if (end >= length) return true;
    Table.ChildElementIDs.push_back(Bytes8(position, end));
    position = end + 1;
  }
  ReadEmbeddedFrames(position, Table.SubFrames);
  return true;
}

void TID3v2Frame::SetTableOfContents(const TTableOfContentsContent& Table) {
  fData.clear();
  size_t offset = WriteTerminatedID(Table.ElementID, 0);
  const size_t count = std::min(Table.ChildElementIDs.size(), kMaxTableEntries);
  fData.resize(offset + kTableFixedFields);
  fData[offset] = static_cast<uint8_t>((Table.Ordered ? kTableOrdered : 0) |
                                       (Table.TopLevel ? kTableTopLevel : 0));
  fData[offset + 1] = static_cast<uint8_t>(count);
  offset += kTableFixedFields;
  for (size_t i = 0; i < count; ++i) offset += WriteTerminatedID(Table.ChildElementIDs[i], offset);
  WriteEmbeddedFrames(Table.SubFrames);
  FinishContentChange();
}

}  // namespace tagwerk

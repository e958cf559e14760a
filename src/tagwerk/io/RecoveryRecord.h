// The recovery record of a change to an existing file: what it takes to put
// the file back as it was, written beside it before its first byte changes
// and deleted once the change is on the disk. Whoever finds a record next
// to a file that nobody is changing finds a change that was cut off (a
// kill, a crash, a power loss) and puts the file back first.
//
// The original bytes of a small change (up to kMaxBytesInRecord in all)
// live in the record itself; larger ones in a side file beside the target
// (a copy of every region the change overwrites or moves), and the record
// says where each of them belongs, so it stays small whatever the change
// moves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tagwerk {

// Which file a record belongs to: device and inode (Windows: volume serial
// number and file index). Only a hint: FAT and exFAT make them up anew on
// every mount, so a record whose sizes and untouched bytes (TAnchor) match
// the file is taken even when they differ.
struct TFileIdentity {
  uint64_t Device = 0;
  uint64_t Index = 0;
  bool operator==(const TFileIdentity&) const = default;
};

// One step of a change, written down before it runs. The steps are undone
// last first, so each is undone on the file as it was right after it ran.
struct TJournalStep {
  enum class TKind {
    // Original bytes about to be overwritten, kept in the side file: put
    // back at FileOffset, and the file gets SizeBefore again.
    SavedRange = 1,
    // Length bytes inserted at the start (whole blocks): taken away again
    // when the file is SizeBefore + Length long, left alone when it is
    // SizeBefore long (the shift is one step of the file system: it ran or
    // it did not).
    InsertedAtFront = 2,
    // The first Length bytes taken away, kept in the side file first:
    // inserted and written back when the file is SizeBefore - Length long.
    CollapsedAtFront = 3,
  };
  TKind Kind = TKind::SavedRange;
  int64_t FileOffset = 0;  // where saved bytes belong in the file (0 for a shift)
  int64_t Length = 0;
  int64_t SideOffset = 0;  // where saved bytes are in the side file
  // The file's size when the step was written down; -1 when unknown (a
  // record of the first format, which had saved ranges only).
  int64_t SizeBefore = -1;
  // CRC-32 of the saved bytes in the side file, checked before they are
  // put back: a copy that changed on the disk is never applied. Records of
  // the first two formats carry none.
  uint32_t Checksum = 0;
  bool HasChecksum = false;
  // The saved bytes are in the record itself (TRecoveryRecord::Bytes, from
  // SideOffset on), not in the side file.
  bool InRecord = false;
  // The saved bytes were all zeros (a tag's padding): none are kept.
  bool Zeros = false;

  bool IsShift() const { return Kind != TKind::SavedRange; }
  bool SavesBytes() const { return Kind != TKind::InsertedAtFront; }
  bool UsesSide() const { return SavesBytes() && !InRecord && !Zeros && Length > 0; }
  // The file's size right after a shift.
  int64_t SizeAfterShift() const {
    return Kind == TKind::InsertedAtFront ? SizeBefore + Length : SizeBefore - Length;
  }
};

// Length bytes at Offset and their CRC-32.
struct TCheckedRange {
  int64_t Offset = 0;
  int64_t Length = 0;
  uint32_t Checksum = 0;
  bool operator==(const TCheckedRange&) const = default;
};

struct TRecoveryRecord {
  TFileIdentity Identity;
  // Bytes of the file before the change that no step touches (in the
  // original file's places; a shift moves them by its length): with the
  // sizes, they tell the record's file even where its identity changed.
  // Length 0: none.
  TCheckedRange Anchor;
  // What the finished change leaves, when its writer knew it beforehand:
  // the file's size and checksums of the bytes it wrote. A file found so is
  // done, and its record is only cleared away. FinalSize -1: not known.
  int64_t FinalSize = -1;
  std::vector<TCheckedRange> Finals;
  int64_t OriginalSize = 0;
  // Every size the file can have while the change runs lies in between.
  int64_t LowestSize = 0;
  int64_t HighestSize = 0;
  // Set once the change (or its undoing) is on the disk: only the side file
  // and the record are left to delete; nothing is put back.
  bool Finished = false;
  // The change made the file (it did not exist before): undoing it removes
  // the file instead of cutting it to its original (empty) size.
  bool Created = false;
  // The side file's name in the target's directory (the name alone).
  std::u16string SideName;
  // In the order they ran; they are undone last first.
  std::vector<TJournalStep> Steps;
  // The saved bytes of the steps kept InRecord.
  std::string Bytes;

  // The record as it is stored, checksum included.
  std::string Serialize() const;
  // False for anything that is not a whole, intact record.
  static bool Parse(const std::string& stored, TRecoveryRecord& record);

  // True when a file of this size can be what the change left. After a
  // shift at the front, the size must also tell whether it ran.
  bool SizePossible(int64_t size) const;
};

// Carries a CRC-32 (IEEE) on over more bytes; start with crc 0.
uint32_t ExtendCrc32(uint32_t crc, const void* bytes, size_t length);

// The largest record there can be for a change; anything larger is no record.
inline constexpr int64_t kMaxRecordSize = 1024 * 1024;
// Saved bytes up to this many in all live in the record, not in a side file.
inline constexpr int64_t kMaxBytesInRecord = 64 * 1024;

// ".<name>.tonleim-undo" beside the target.
std::u16string RecordNameFor(const std::u16string& target);
// The directory part of a name, with its separator ("" for a bare name).
std::u16string DirectoryPartOf(const std::u16string& name);
// The name without its directory part.
std::u16string FileNamePartOf(const std::u16string& name);

}  // namespace tagwerk

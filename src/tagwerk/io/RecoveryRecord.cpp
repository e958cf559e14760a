#include "tagwerk/io/RecoveryRecord.h"

#include <algorithm>
#include <array>

#include "tagwerk/platform/Files.h"
#include "tagwerk/platform/Text.h"

namespace tagwerk {

namespace {

// The stored record, every number little-endian:
//   offset  size  meaning
//        0     8  "TLUNDO" 0x00 0x04 (format 4; formats 1 to 3 are read too)
//        8     8  device of the target (a hint)
//       16     8  file index (inode) of the target (a hint)
//       24     8  original size
//       32     8  lowest size the change can leave
//       40     8  highest size the change can leave
//       48     4  state: bit 0 the change is finished, bit 1 the change
//                  created the file (undoing it removes the file)
//       52     4  number N of steps
//       56     4  length L of the side file's name in bytes (UTF-8)
//       60     L  the side file's name
//       ..    20  the anchor: offset 8, length 8, CRC-32 4
//       ..     8  the size the finished change leaves (-1: not known)
//       ..     4  number F of the finished change's checked ranges
//       ..  F×20  each: offset 8, length 8, CRC-32 4
//       ..  N×45  per step, in the order they ran:
//                   0  8  kind: 1 saved range, 2 inserted at the front,
//                         3 collapsed at the front
//                   8  8  offset in the file
//                  16  8  length
//                  24  8  offset of the saved bytes (in the side file, or
//                         in the record's bytes)
//                  32  8  the file's size before the step
//                  40  4  CRC-32 of the step's saved bytes
//                         (0 for an insertion, which saves none)
//                  44  1  where the saved bytes are: 0 in the side file,
//                         1 in the record, 2 nowhere (they were zeros)
//       ..     8  length M of the saved bytes kept in the record
//       ..     M  those bytes
//      end     4  CRC-32 (IEEE) of every byte before it
// Format 3 has none of the anchor, the finished change's size and ranges
// or the saved bytes, and steps of 44 bytes (all saved bytes in the side
// file). Format 2 has steps of 40 bytes, without the checksum of the
// saved bytes. Format 1 has saved ranges only, 24 bytes each: offset in
// the file, length, offset in the side file.
constexpr size_t kMagicSize = 8;
constexpr char kMagic[kMagicSize - 1] = {'T', 'L', 'U', 'N', 'D', 'O', 0x00};
constexpr char kFormat = 4;
constexpr char kThirdFormat = 3;
constexpr char kSecondFormat = 2;
constexpr char kFirstFormat = 1;
constexpr size_t kFixedSize = 60;
constexpr size_t kChecksumSize = 4;
constexpr size_t kStepSize = 45;
constexpr size_t kThirdFormatStepSize = 44;
constexpr size_t kCheckedRangeSize = 20;
constexpr size_t kSecondFormatStepSize = 40;
constexpr size_t kFirstFormatRangeSize = 24;
constexpr uint32_t kStateFinished = 1;
constexpr uint32_t kStateCreated = 2;

constexpr char16_t kRecordSuffix[] = u".tonleim-undo";

uint32_t Crc32(const std::string& bytes, size_t length) { return ExtendCrc32(0, bytes.data(), length); }

void Put(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutRange(std::string& out, const TCheckedRange& range) {
  Put(out, static_cast<uint64_t>(range.Offset), 8);
  Put(out, static_cast<uint64_t>(range.Length), 8);
  Put(out, range.Checksum, 4);
}

// Reads from a stored record, refusing to run past its end.
class TReader {
 public:
  explicit TReader(const std::string& bytes, size_t end) : bytes_(bytes), end_(end) {}
  bool Take(uint64_t& value, int count) {
    if (end_ - position_ < static_cast<size_t>(count)) return false;
    value = 0;
    for (int i = 0; i < count; ++i)
      value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes_[position_ + i])) << (8 * i);
    position_ += count;
    return true;
  }
  bool TakeSigned(int64_t& value) {
    uint64_t raw = 0;
    if (!Take(raw, 8)) return false;
    value = static_cast<int64_t>(raw);
    return true;
  }
  bool TakeBytes(std::string& out, uint64_t count) {
    if (end_ - position_ < count) return false;
    out.assign(bytes_, position_, static_cast<size_t>(count));
    position_ += static_cast<size_t>(count);
    return true;
  }
  bool AtEnd() const { return position_ == end_; }
  size_t Left() const { return end_ - position_; }

 private:
  const std::string& bytes_;
  size_t end_;
  size_t position_ = 0;
};

// A copy's name is a name in the target's directory, never a path.
bool PlainFileName(const std::u16string& name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name)
    for (const char16_t* d = platform::kPathDelimiters; *d; ++d)
      if (c == *d) return false;
  return true;
}

}  // namespace

uint32_t ExtendCrc32(uint32_t crc, const void* bytes, size_t length) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  const auto* in = static_cast<const uint8_t*>(bytes);
  crc ^= 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) crc = table[(crc ^ in[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string TRecoveryRecord::Serialize() const {
  const std::string sideName = platform::U16ToUtf8(SideName);
  std::string out(kMagic, sizeof kMagic);
  out.push_back(kFormat);
  Put(out, Identity.Device, 8);
  Put(out, Identity.Index, 8);
  Put(out, static_cast<uint64_t>(OriginalSize), 8);
  Put(out, static_cast<uint64_t>(LowestSize), 8);
  Put(out, static_cast<uint64_t>(HighestSize), 8);
  Put(out, (Finished ? kStateFinished : 0) | (Created ? kStateCreated : 0), 4);
  Put(out, Steps.size(), 4);
  Put(out, sideName.size(), 4);
  out += sideName;
  PutRange(out, Anchor);
  Put(out, static_cast<uint64_t>(FinalSize), 8);
  Put(out, Finals.size(), 4);
  for (const auto& range : Finals) PutRange(out, range);
  for (const auto& step : Steps) {
    Put(out, static_cast<uint64_t>(step.Kind), 8);
    Put(out, static_cast<uint64_t>(step.FileOffset), 8);
    Put(out, static_cast<uint64_t>(step.Length), 8);
    Put(out, static_cast<uint64_t>(step.SideOffset), 8);
    Put(out, static_cast<uint64_t>(step.SizeBefore), 8);
    Put(out, step.Checksum, 4);
    Put(out, step.Zeros ? 2 : step.InRecord ? 1 : 0, 1);
  }
  Put(out, Bytes.size(), 8);
  out += Bytes;
  Put(out, Crc32(out, out.size()), 4);
  return out;
}

namespace {

bool TakeRange(TReader& in, TCheckedRange& range) {
  uint64_t checksum = 0;
  if (!in.TakeSigned(range.Offset) || !in.TakeSigned(range.Length) || !in.Take(checksum, 4)) return false;
  range.Checksum = static_cast<uint32_t>(checksum);
  return range.Offset >= 0 && range.Length >= 0;
}

// The anchor and what the finished change leaves (format 4 on).
bool TakeChecks(TReader& in, TRecoveryRecord& r) {
  uint64_t count = 0;
  if (!TakeRange(in, r.Anchor) || !in.TakeSigned(r.FinalSize) || !in.Take(count, 4) || r.FinalSize < -1)
    return false;
  if (count > in.Left() / kCheckedRangeSize) return false;
  r.Finals.resize(static_cast<size_t>(count));
  for (auto& range : r.Finals)
    if (!TakeRange(in, range)) return false;
  return true;
}

// Every step kept in the record has its bytes there.
bool StepsInRecordWhole(const TRecoveryRecord& r) {
  for (const auto& step : r.Steps)
    if (step.InRecord && (!step.SavesBytes() || step.SideOffset > static_cast<int64_t>(r.Bytes.size()) ||
                          step.Length > static_cast<int64_t>(r.Bytes.size()) - step.SideOffset))
      return false;
  return true;
}

bool TakeStep(TReader& in, char format, TJournalStep& step) {
  const bool firstFormat = format == kFirstFormat;
  if (firstFormat)
    return in.TakeSigned(step.FileOffset) && in.TakeSigned(step.Length) &&
           in.TakeSigned(step.SideOffset) && step.FileOffset >= 0 && step.Length >= 0 &&
           step.SideOffset >= 0;
  uint64_t kind = 0;
  if (!in.Take(kind, 8) || !in.TakeSigned(step.FileOffset) || !in.TakeSigned(step.Length) ||
      !in.TakeSigned(step.SideOffset) || !in.TakeSigned(step.SizeBefore))
    return false;
  if (format >= kThirdFormat) {
    uint64_t checksum = 0;
    if (!in.Take(checksum, 4)) return false;
    step.Checksum = static_cast<uint32_t>(checksum);
    step.HasChecksum = true;
  }
  if (format >= kFormat) {
    uint64_t place = 0;
    if (!in.Take(place, 1) || place > 2) return false;
    step.InRecord = place == 1;
    step.Zeros = place == 2;
    if (step.Zeros && kind != static_cast<uint64_t>(TJournalStep::TKind::SavedRange)) return false;
  }
  if (kind < static_cast<uint64_t>(TJournalStep::TKind::SavedRange) ||
      kind > static_cast<uint64_t>(TJournalStep::TKind::CollapsedAtFront))
    return false;
  step.Kind = static_cast<TJournalStep::TKind>(kind);
  if (step.FileOffset < 0 || step.Length < 0 || step.SideOffset < 0 || step.SizeBefore < 0)
    return false;
  if (!step.IsShift()) return true;
  // A shift acts at the start, on whole blocks, and never empties the file.
  return step.FileOffset == 0 && step.Length > 0 && step.SizeAfterShift() > 0;
}

// A step written down after a shift found the file as the shift left it:
// the writer notes every later change of the size as a step first.
bool StepsFollowEachOther(const std::vector<TJournalStep>& steps) {
  for (size_t i = 0; i + 1 < steps.size(); ++i)
    if (steps[i].IsShift() && steps[i + 1].SizeBefore != steps[i].SizeAfterShift()) return false;
  return true;
}

}  // namespace

bool TRecoveryRecord::Parse(const std::string& stored, TRecoveryRecord& record) {
  if (stored.size() < kFixedSize + kChecksumSize) return false;
  if (!std::equal(std::begin(kMagic), std::end(kMagic), stored.begin())) return false;
  const char format = stored[sizeof kMagic];
  if (format < kFirstFormat || format > kFormat) return false;
  const size_t end = stored.size() - kChecksumSize;
  uint32_t storedCrc = 0;
  for (size_t i = 0; i < kChecksumSize; ++i)
    storedCrc |= static_cast<uint32_t>(static_cast<uint8_t>(stored[end + i])) << (8 * i);
  if (storedCrc != Crc32(stored, end)) return false;

  TRecoveryRecord r;
  TReader in(stored, end);
  uint64_t device = 0, index = 0, state = 0, stepCount = 0, nameLength = 0;
  std::string magic;
  if (!in.TakeBytes(magic, kMagicSize) || !in.Take(device, 8) || !in.Take(index, 8) ||
      !in.TakeSigned(r.OriginalSize) || !in.TakeSigned(r.LowestSize) ||
      !in.TakeSigned(r.HighestSize) || !in.Take(state, 4) || !in.Take(stepCount, 4) ||
      !in.Take(nameLength, 4))
    return false;
  r.Identity = {device, index};
  r.Finished = (state & kStateFinished) != 0;
  r.Created = (state & kStateCreated) != 0;
  std::string sideName;
  if (!in.TakeBytes(sideName, nameLength)) return false;
  r.SideName = platform::Utf8ToU16(sideName);
  if (!PlainFileName(r.SideName)) return false;
  if (format >= kFormat && !TakeChecks(in, r)) return false;
  // A count the record cannot hold is refused before anything is reserved.
  const size_t stepSize = format == kFirstFormat    ? kFirstFormatRangeSize
                          : format == kSecondFormat ? kSecondFormatStepSize
                          : format == kThirdFormat  ? kThirdFormatStepSize
                                                    : kStepSize;
  if (stepCount > in.Left() / stepSize) return false;
  for (uint64_t i = 0; i < stepCount; ++i) {
    TJournalStep step;
    if (!TakeStep(in, format, step)) return false;
    r.Steps.push_back(step);
  }
  if (format >= kFormat) {
    uint64_t byteCount = 0;
    if (!in.Take(byteCount, 8) || !in.TakeBytes(r.Bytes, byteCount) || !StepsInRecordWhole(r)) return false;
  }
  if (!in.AtEnd() || state > (kStateFinished | kStateCreated) || r.OriginalSize < 0 ||
      r.LowestSize < 0 || r.HighestSize < r.LowestSize || !StepsFollowEachOther(r.Steps))
    return false;
  record = std::move(r);
  return true;
}

bool TRecoveryRecord::SizePossible(int64_t size) const {
  if (!((size >= LowestSize && size <= HighestSize) || size == OriginalSize)) return false;
  // Whether the last step, a shift, ran is read from the size: any other
  // size means the file is not what the record describes.
  if (Finished || Steps.empty() || !Steps.back().IsShift()) return true;
  return size == Steps.back().SizeBefore || size == Steps.back().SizeAfterShift();
}

std::u16string DirectoryPartOf(const std::u16string& name) {
  const size_t at = name.find_last_of(platform::kPathDelimiters);
  return at == std::u16string::npos ? std::u16string() : name.substr(0, at + 1);
}

std::u16string FileNamePartOf(const std::u16string& name) {
  const size_t at = name.find_last_of(platform::kPathDelimiters);
  return at == std::u16string::npos ? name : name.substr(at + 1);
}

std::u16string RecordNameFor(const std::u16string& target) {
  return DirectoryPartOf(target) + u"." + FileNamePartOf(target) + kRecordSuffix;
}

}  // namespace tagwerk

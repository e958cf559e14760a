#include "tagwerk/io/RecoveryRecord.h"

#include <algorithm>
#include <array>

#include "tagwerk/platform/Files.h"
#include "tagwerk/platform/Text.h"

namespace tagwerk {

namespace {

// The stored record, every number little-endian:
//   offset  size  meaning
//        0     8  "TLUNDO" 0x00 0x01 (format 1)
//        8     8  device of the target
//       16     8  file index (inode) of the target
//       24     8  original size
//       32     8  lowest size the change can leave
//       40     8  highest size the change can leave
//       48     4  state: bit 0 the change is finished, bit 1 the change
//                  created the file (undoing it removes the file)
//       52     4  number N of saved ranges
//       56     4  length L of the side file's name in bytes (UTF-8)
//       60     L  the side file's name
//       ..  N×24  per range: offset in the file, length, offset in the side file
//      end     4  CRC-32 (IEEE) of every byte before it
constexpr char kMagic[8] = {'T', 'L', 'U', 'N', 'D', 'O', 0x00, 0x01};
constexpr size_t kFixedSize = 60;
constexpr size_t kChecksumSize = 4;
constexpr size_t kRangeSize = 24;
constexpr uint32_t kStateFinished = 1;
constexpr uint32_t kStateCreated = 2;

constexpr char16_t kRecordSuffix[] = u".tonleim-undo";

uint32_t Crc32(const std::string& bytes, size_t length) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i)
    crc = table[(crc ^ static_cast<uint8_t>(bytes[i])) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void Put(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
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

std::string TRecoveryRecord::Serialize() const {
  const std::string sideName = platform::U16ToUtf8(SideName);
  std::string out(kMagic, sizeof kMagic);
  Put(out, Identity.Device, 8);
  Put(out, Identity.Index, 8);
  Put(out, static_cast<uint64_t>(OriginalSize), 8);
  Put(out, static_cast<uint64_t>(LowestSize), 8);
  Put(out, static_cast<uint64_t>(HighestSize), 8);
  Put(out, (Finished ? kStateFinished : 0) | (Created ? kStateCreated : 0), 4);
  Put(out, Ranges.size(), 4);
  Put(out, sideName.size(), 4);
  out += sideName;
  for (const auto& range : Ranges) {
    Put(out, static_cast<uint64_t>(range.FileOffset), 8);
    Put(out, static_cast<uint64_t>(range.Length), 8);
    Put(out, static_cast<uint64_t>(range.SideOffset), 8);
  }
  Put(out, Crc32(out, out.size()), 4);
  return out;
}

bool TRecoveryRecord::Parse(const std::string& stored, TRecoveryRecord& record) {
  if (stored.size() < kFixedSize + kChecksumSize) return false;
  if (!std::equal(std::begin(kMagic), std::end(kMagic), stored.begin())) return false;
  const size_t end = stored.size() - kChecksumSize;
  uint32_t storedCrc = 0;
  for (size_t i = 0; i < kChecksumSize; ++i)
    storedCrc |= static_cast<uint32_t>(static_cast<uint8_t>(stored[end + i])) << (8 * i);
  if (storedCrc != Crc32(stored, end)) return false;

  TRecoveryRecord r;
  TReader in(stored, end);
  uint64_t device = 0, index = 0, state = 0, rangeCount = 0, nameLength = 0;
  std::string magic;
  if (!in.TakeBytes(magic, sizeof kMagic) || !in.Take(device, 8) || !in.Take(index, 8) ||
      !in.TakeSigned(r.OriginalSize) || !in.TakeSigned(r.LowestSize) ||
      !in.TakeSigned(r.HighestSize) || !in.Take(state, 4) || !in.Take(rangeCount, 4) ||
      !in.Take(nameLength, 4))
    return false;
  r.Identity = {device, index};
  r.Finished = (state & kStateFinished) != 0;
  r.Created = (state & kStateCreated) != 0;
  std::string sideName;
  if (!in.TakeBytes(sideName, nameLength)) return false;
  r.SideName = platform::Utf8ToU16(sideName);
  if (!PlainFileName(r.SideName)) return false;
  // A count the record cannot hold is refused before anything is reserved.
  if (rangeCount > (end - kFixedSize) / kRangeSize) return false;
  for (uint64_t i = 0; i < rangeCount; ++i) {
    TSavedRange range;
    if (!in.TakeSigned(range.FileOffset) || !in.TakeSigned(range.Length) ||
        !in.TakeSigned(range.SideOffset) || range.FileOffset < 0 || range.Length < 0 ||
        range.SideOffset < 0)
      return false;
    r.Ranges.push_back(range);
  }
  if (!in.AtEnd() || state > (kStateFinished | kStateCreated) || r.OriginalSize < 0 || r.LowestSize < 0 ||
      r.HighestSize < r.LowestSize)
    return false;
  record = std::move(r);
  return true;
}

bool TRecoveryRecord::SizePossible(int64_t size) const {
  return (size >= LowestSize && size <= HighestSize) || size == OriginalSize;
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

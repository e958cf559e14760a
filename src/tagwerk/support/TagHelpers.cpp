#include "tagwerk/support/TagHelpers.h"

#include <random>

#include "tagwerk/platform/Files.h"

namespace tagwerk {

namespace {

// Cluster size assumed when the file system cannot be asked.
constexpr int64_t kDefaultClusterSize = 2048;

constexpr char16_t kTempTagPrefix[] = u"TagTemp.t";
constexpr int kTempTagRandomDigits = 16;

// Bits per group of a syncsafe integer and the mask of the low 28 bits.
constexpr int kSyncsafeGroupBits = 7;
constexpr uint32_t kSyncsafeGroupMask = 0x7F;

// The two bytes that tell an ID3v1.1 record: a zero before a track number.
constexpr size_t kID3v11ZeroOffset = 125;
constexpr size_t kID3v11TrackOffset = 126;

// Removes characters 32 and below at both ends.
std::u16string TrimControls(const std::u16string& text) {
  size_t first = 0;
  size_t last = text.size();
  auto padding = [](char16_t c) { return c <= 32; };
  while (first < last && padding(text[first])) ++first;
  while (last > first && padding(text[last - 1])) --last;
  return text.substr(first, last - first);
}

std::u16string UpperHex(unsigned long long value, int minDigits) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string digits;
  do {
    digits.insert(digits.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  if (static_cast<int>(digits.size()) < minDigits) digits.insert(0, minDigits - digits.size(), u'0');
  return digits;
}

}  // namespace

bool TagFileExists(const std::u16string& fileName) {
  return platform::FileExists(fileName);
}

std::u16string FileDrive(const std::u16string& fileName) { return platform::DrivePart(fileName); }

bool ValidFrameChars(const std::string& id) {
  for (char c : id)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

bool IsTextFrameID(const std::string& id) { return id.size() >= 3 && id[0] == 'T'; }

// Stored form: four bytes, most significant 7-bit group first.
// A set top bit is not cleared; it lands in the next higher group.
uint32_t DecodeSyncsafe(const uint8_t bytes[4]) {
  return (static_cast<uint32_t>(bytes[0]) << (3 * kSyncsafeGroupBits)) |
         (static_cast<uint32_t>(bytes[1]) << (2 * kSyncsafeGroupBits)) |
         (static_cast<uint32_t>(bytes[2]) << kSyncsafeGroupBits) | static_cast<uint32_t>(bytes[3]);
}

std::array<uint8_t, 4> EncodeSyncsafe(uint32_t value) {
  return {static_cast<uint8_t>((value >> (3 * kSyncsafeGroupBits)) & kSyncsafeGroupMask),
          static_cast<uint8_t>((value >> (2 * kSyncsafeGroupBits)) & kSyncsafeGroupMask),
          static_cast<uint8_t>((value >> kSyncsafeGroupBits) & kSyncsafeGroupMask),
          static_cast<uint8_t>(value & kSyncsafeGroupMask)};
}

bool IsID3v11Record(const uint8_t* record) {
  return record[kID3v11ZeroOffset] == 0 && record[kID3v11TrackOffset] != 0;
}

std::u16string TempTagFileName() {
  std::u16string directory = TrimControls(platform::TempDirectory());
  if (directory.empty()) directory = u"/tmp";
  if (directory.back() != platform::kPathSeparator) directory += platform::kPathSeparator;
  // A random part nobody can tell in advance: a name taken in order could
  // be planted (a link, a directory) and would block or redirect a write.
  std::random_device seed;
  const unsigned long long random =
      (static_cast<unsigned long long>(seed()) << 32) | static_cast<unsigned long long>(seed());
  return directory + kTempTagPrefix + UpperHex(random, kTempTagRandomDigits);
}

int32_t ClusterPadding(const std::u16string& fileName, bool useClustered, int64_t total) {
  int64_t clusterSize = kDefaultClusterSize;
  if (useClustered) {
    std::u16string drive = TrimControls(FileDrive(fileName));
    if (!drive.empty()) {
      if (drive.back() != platform::kPathSeparator) drive += platform::kPathSeparator;
      const int64_t blockSize = platform::FileSystemBlockSize(drive);
      if (blockSize > 0) clusterSize = blockSize;
    }
  }
  return static_cast<int32_t>(clusterSize * (total / clusterSize + 1) - total);
}

const std::string& DefaultRatingEMail() {
  static const std::string value = "TagWerk, https://tagwerk.example.org";
  return value;
}

}  // namespace tagwerk

/*
 * Upgrades an ID3v2.2 tag in place to ID3v2.3. Each frame's 2.2 identifier is looked up in the
 * frame catalogue and mapped to its 2.3 identifier. The body is copied into a new frame; for a
 * picture, the three-byte image format becomes a zero-terminated MIME type. Frames with no 2.3
 * form are counted and left out. The new frame list replaces the old one before the version is
 * set, so on return the tag holds only 2.3 frames under version 2.3.
 */
#include "tagwerk/id3v2/ID3v2VersionUpgrade.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <utility>

#include "tagwerk/id3v2/FrameCatalogue.h"

namespace tagwerk {

namespace {

constexpr uint8_t kVersion22 = 2;
constexpr uint8_t kVersion23 = 3;

// ID3v2.2 picture body ("PIC"):
//   0  1  text encoding
//   1  3  image format ("PNG", "JPG")
//   4  1  picture type
//   5  .  description (terminated), then the picture data
// ID3v2.3 ("APIC") has a terminated MIME type in place of the image format.
constexpr size_t kV22ImageFormatOffset = 1;
constexpr size_t kV22ImageFormatLength = 3;
constexpr size_t kV22PictureTypeOffset = 4;

// Lowercases the format up to its first zero byte and puts "image/" before it. "JPG" gives
// "image/jpeg", "PNG" gives "image/png", and an empty or all-zero format gives just "image/".
std::string MimeTypeOf(const std::string& imageFormat) {
  std::string lower;
  for (char c : imageFormat) {
    if (c == '\0') break;
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (lower == "jpg") return "image/jpeg";
  return lower.empty() ? "image/" : "image/" + lower;
}

std::string BodyOf(const TID3v2Frame& frame) {
  TMemoryStream body;
  frame.GetData(body);
  const auto& bytes = body.Bytes();
  return std::string(bytes.begin(), bytes.end());
}

std::string PictureBodyForVersion3(const std::string& body) {
  // A body shorter than four bytes cannot hold the whole image format, so it is passed on
  // unchanged.
  if (body.size() < kV22PictureTypeOffset) return body;
  const std::string mime = MimeTypeOf(body.substr(kV22ImageFormatOffset, kV22ImageFormatLength));
  // The encoding byte is kept, the MIME type and its terminator take the place of the three format
  // bytes, and everything from the picture type on is kept. So encoding 0, "PNG", type 3 becomes
  // 0, "image/png", 0, 3, followed by the rest of the body.
  return body.substr(0, kV22ImageFormatOffset) + mime + std::string(1, '\0') +
         body.substr(kV22PictureTypeOffset);
}

// The frame in ID3v2.3 form, or nothing when 2.3 has no place for it.
std::unique_ptr<TID3v2Frame> FrameForVersion3(const TID3v2Frame& old) {
  // The row is found by the 2.2 identifier. No row, a linked-information frame or an unknown frame
  // each give nothing.
  const std::optional<TFrameIDs> row = FindFrameTableRow(old.FrameIDString(), kVersion22);
  if (!row || *row == IDv2_LINKEDINFORMATION || *row == IDv2_UNKNOWN) return nullptr;
  const std::string id = FrameTableID(*row, kVersion23);
  // An empty 2.3 identifier, or one starting with '-', is treated as having no 2.3 form.
  if (id.empty() || id.front() == '-') return nullptr;
  std::string body = BodyOf(old);
  if (*row == IDv2_PICTURE) body = PictureBodyForVersion3(body);
  auto frame = std::make_unique<TID3v2Frame>(id, kVersion23);
  // The text settings of the old frame are copied onto the new one before its body is set.
  frame->SetAlwaysWriteUnicode(old.AlwaysWriteUnicode());
  frame->SetCharCode(old.CharCode());
  frame->SetAutoCorrectCodepage(old.AutoCorrectCodepage());
  TMemoryStream stream;
  stream.Write(body.data(), static_cast<int64_t>(body.size()));
  frame->SetData(stream);
  return frame;
}

}  // namespace

size_t UpgradeToVersion3(TID3v2Tag& tag) {
  // A tag of any other major version is untouched and reports zero frames dropped.
  if (tag.Version().Major != kVersion22) return 0;
  TID3v2Tag::TFrameList upgraded;
  size_t dropped = 0;
  for (const auto& frame : tag.Frames()) {
    if (auto converted = FrameForVersion3(*frame)) {
      upgraded.push_back(std::move(converted));
    } else {
      ++dropped;
    }
  }
  // The old frame list is replaced only after every frame has been converted or counted.
  tag.Frames() = std::move(upgraded);
  tag.SetVersion({kVersion23, 0});
  return dropped;
}

}  // namespace tagwerk

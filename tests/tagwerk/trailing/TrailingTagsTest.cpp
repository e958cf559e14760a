/*
 * These tests check TrailingTagsStart, which is given a stream, the audio's start and the file's
 * end, and returns where the blocks trailing the audio begin. Small helpers build APEv2, APEv1 and
 * Lyrics3 v2 blocks byte by byte. The tests append them to 1000 bytes of audio and expect 1000
 * back. For blocks whose fields do not hold, they expect the file's size, so nothing counts as
 * trailing.
 */
#include "tagwerk/trailing/TrailingTags.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace tagwerk;

namespace {

// Lowest byte first, so 5 becomes 05 00 00 00.
std::string Little32(uint32_t v) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(v >> (8 * i));
  return b;
}

// An APE tag with one item; version 2000 may carry a header.
std::string ApeTag(bool withHeader, uint32_t version = 2000) {
  // One item: value length 5, flags 0, key "Title", a NUL, then the five value bytes, 19 bytes in
  // all.
  const std::string item = Little32(5) + Little32(0) + "Title" + std::string(1, '\0') + "Hallo";
  // 19 item bytes plus the 32-byte footer gives 51; a header is not counted.
  const uint32_t size = static_cast<uint32_t>(item.size() + 32);
  auto block = [&](bool isHeader) {
    // Bit 31 marks a tag that has a header, and bit 29 marks the block as the header itself; a
    // footer of a headerless tag has flags 0.
    const uint32_t flags = (withHeader ? 0x80000000u : 0) | (isHeader ? 0x20000000u : 0);
    return "APETAGEX" + Little32(version) + Little32(size) + Little32(1) + Little32(flags) +
           std::string(8, '\0');
  };
  // The header goes in front of the item; the footer is always last.
  return (withHeader ? block(true) : "") + item + block(false);
}

std::string Lyrics3(const std::string& text = "IND0000210") {
  const std::string body = "LYRICSBEGIN" + text;
  char size[7];
  // Six decimal digits of the body's length: "LYRICSBEGIN" plus the default text is 21 bytes, so
  // "000021"; seven bytes leave room for the NUL.
  std::snprintf(size, sizeof size, "%06zu", body.size());
  // With the default text the block is 21 + 6 + 9 = 36 bytes.
  return body + size + "LYRICS200";
}

// The whole buffer is the file, so its size is passed as the end.
int64_t StartIn(const std::string& file, int64_t audioStart = 0) {
  TMemoryStream stream;
  stream.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
  return TrailingTagsStart(stream, audioStart, static_cast<int64_t>(file.size()));
}

TEST(TrailingTags, FindsApeAndLyrics3BlocksBehindTheAudio) {
  const std::string audio(1000, '\x55');
  struct Case {
    const char* name;
    std::string blocks;
  };
  const std::vector<Case> cases = {
      {"APEv2 with header", ApeTag(true)},
      {"APEv2 without header", ApeTag(false)},
      {"APEv1", ApeTag(false, 1000)},
      {"Lyrics3 v2", Lyrics3()},
      {"Lyrics3 v2 in front of APEv2", Lyrics3() + ApeTag(true)},
      {"none", ""},
  };
  // Even with no block the expected start is 1000, the end of the audio.
  for (const auto& c : cases) EXPECT_EQ(StartIn(audio + c.blocks), 1000) << c.name;
}

TEST(TrailingTags, IgnoresBlocksThatDoNotHold) {
  const std::string audio(1000, '\x55');
  std::string badVersion = ApeTag(false);
  // The footer is the last 32 bytes; its version field starts 8 bytes in, at size - 24.
  badVersion.replace(badVersion.size() - 24, 4, Little32(3000));
  std::string tooLarge = ApeTag(false);
  // The size field follows the version, at size - 20; 5000 is more than the whole 1051-byte file.
  tooLarge.replace(tooLarge.size() - 20, 4, Little32(5000));
  std::string badDigits = Lyrics3();
  // The six digits sit just before the 9-byte "LYRICS200"; size - 12 is the fourth of them.
  badDigits[badDigits.size() - 12] = 'x';
  std::string noBegin = Lyrics3();
  // The block no longer starts with "LYRICSBEGIN".
  noBegin[0] = 'X';
  for (const std::string& bad : {badVersion, tooLarge, badDigits, noBegin}) {
    const std::string file = audio + bad;
    EXPECT_EQ(StartIn(file), static_cast<int64_t>(file.size()));
  }
  // Nothing is looked for in front of the audio's start.
  const std::string tagOnly = ApeTag(true);
  // The tag starts at 0, before an audio start of 10, so the answer is the file's end.
  EXPECT_EQ(StartIn(tagOnly, 10), static_cast<int64_t>(tagOnly.size()));
}

}  // namespace

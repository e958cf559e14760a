// Where the audio lies: the layout of files with tags at both ends, APE
// and Lyrics3 blocks and a summary frame, and the facade giving the same
// layout as the function the joining tool calls.
#include "tagwerk/audio/AudioLayout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tagwerk/audio/MP3File.h"
#include "tagwerk/platform/Text.h"
#include "test_util/MpegFrames.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

using test_util::Cbr128;
using test_util::kCbr128Length;
using test_util::MpegFrames;

// Little-endian four bytes: 2000 becomes D0 07 00 00.
std::string Little32(uint32_t v) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(v >> (8 * i));
  return b;
}

// APEv2 tag with one item; the header in front is optional.
std::string ApeTag(bool withHeader) {
  // One APE item: value length 3, item flags 0, the key "Title" with a zero terminator, then the
  // value "Ape".
  const std::string item = Little32(3) + Little32(0) + "Title" + std::string(1, '\0') + "Ape";
  // The APEv2 size counts the items plus the 32-byte footer, not the header.
  const auto size = static_cast<uint32_t>(item.size() + 32);
  auto block = [&](bool isHeader) {
    // Per APEv2, bit 31 says the tag has a header and bit 29 marks the block as that header; the
    // footer has bit 29 clear.
    const uint32_t flags = (withHeader ? 0x80000000u : 0) | (isHeader ? 0x20000000u : 0);
    // Preamble, version 2000, size, item count 1, flags and 8 reserved zero bytes make 32 bytes.
    return "APETAGEX" + Little32(2000) + Little32(size) + Little32(1) + Little32(flags) +
           std::string(8, '\0');
  };
  // The header, when present, precedes the items; the footer always ends the tag.
  return (withHeader ? block(true) : "") + item + block(false);
}

std::string Lyrics3() {
  // A Lyrics3 v2 block with one LYR field whose five-digit length 00008 covers "la la la".
  const std::string body = "LYRICSBEGINLYR00008la la la";
  // The body is 27 bytes (11 + 8 + 8), so the six-digit size reads "000027", followed by the
  // LYRICS200 end marker.
  std::string size = std::to_string(body.size());
  size.insert(0, 6 - size.size(), '0');
  return body + size + "LYRICS200";
}

struct LayoutCase {
  const char* name;
  std::string id3v2, audio, trailing, id3v1;
  int64_t firstFrameInAudio;  // -1: none found
  bool summary;
};

std::vector<LayoutCase> Cases() {
  // Six consecutive CBR frames form the plain audio.
  const std::string frames = MpegFrames(Cbr128(), kCbr128Length, 6);
  const std::string summary =
      test_util::SummaryFrame(Cbr128(), kCbr128Length, "Xing", 6, (7 * kCbr128Length));
  const std::string v2 = test_util::ID3v2TitleTag("Titel", 300);
  const std::string v1 = test_util::ID3v1Tag("Titel");
  // The filler byte 0x11 is never 0xFF, so no MPEG frame sync can start inside the junk. The 65000
  // and 70000 cases bound how far the search reaches: a frame at the first offset is found, one at
  // the second is not.
  return {
      {"bare audio", "", frames, "", "", 0, false},
      {"both ID3 tags", v2, frames, "", v1, 0, false},
      {"APE with header and Lyrics3 in front of ID3v1", v2, frames, Lyrics3() + ApeTag(true), v1, 0,
       false},
      {"APE without header at the end", "", frames, ApeTag(false), "", 0, false},
      {"Lyrics3 at the end", v2, frames, Lyrics3(), "", 0, false},
      {"junk in front of the first frame", v2, std::string(100, '\x11') + frames, ApeTag(true), v1,
       100, false},
      {"summary frame", v2, summary + frames, ApeTag(true), v1, 0, true},
      {"no frames", v2, std::string(2000, '\x11'), Lyrics3(), v1, -1, false},
      // The search reads in growing steps; a frame across a step's end, one
      // near the search's end and one behind it.
      {"first frame across the first read", v2, std::string(16184, '\x11') + frames, "", v1, 16184,
       false},
      {"first frame near the end of the search", "", std::string(65000, '\x11') + frames, "", v1,
       65000, false},
      {"first frame behind the search", v2, std::string(70000, '\x11') + frames, "", "", -1, false},
  };
}

class AudioLayoutTest : public ::testing::Test {
 protected:
  // Every call overwrites the same file.mp3 in the test's temporary directory.
  std::u16string Write(const std::string& bytes) const {
    const std::string path = dir_.Path("file.mp3");
    test_util::WriteFile(path, bytes);
    return platform::Utf8ToU16(path);
  }
  test_util::TempDir dir_;
};

// The derived values HasSummary and CopyStart are compared too, not only the stored fields.
void ExpectSameLayout(const TAudioLayout& a, const TAudioLayout& b) {
  EXPECT_EQ(a.fileSize, b.fileSize);
  EXPECT_EQ(a.id3v2Size, b.id3v2Size);
  EXPECT_EQ(a.id3v1Size, b.id3v1Size);
  EXPECT_EQ(a.audioStart, b.audioStart);
  EXPECT_EQ(a.audioEnd, b.audioEnd);
  EXPECT_EQ(a.hasFrame, b.hasFrame);
  EXPECT_EQ(a.firstFrame, b.firstFrame);
  EXPECT_EQ(a.HasSummary(), b.HasSummary());
  EXPECT_EQ(a.CopyStart(), b.CopyStart());
}

TEST_F(AudioLayoutTest, FindsTheAudioBetweenAllTags) {
  for (const LayoutCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Parts are joined in file order, so every expected position follows from the lengths of the
    // parts before it.
    const std::string bytes = c.id3v2 + c.audio + c.trailing + c.id3v1;
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    const TAudioLayout layout = ReadAudioLayout(stream);
    // The audio starts right after the ID3v2 tag, so its size equals the tag's length.
    const auto audioStart = static_cast<int64_t>(c.id3v2.size());
    const auto audioEnd = audioStart + static_cast<int64_t>(c.audio.size());
    EXPECT_EQ(layout.fileSize, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(layout.id3v2Size, audioStart);
    EXPECT_EQ(layout.id3v1Size, static_cast<int64_t>(c.id3v1.size()));
    EXPECT_EQ(layout.audioStart, audioStart);
    EXPECT_EQ(layout.audioEnd, audioEnd);
    // APE and Lyrics3 blocks are counted apart from the audio: they lie between the audio's end
    // and the ID3v1 tag.
    EXPECT_EQ(layout.TrailingTagsSize(), static_cast<int64_t>(c.trailing.size()));
    EXPECT_EQ(layout.hasFrame, c.firstFrameInAudio >= 0);
    if (layout.hasFrame) {
      // For example, in the junk case the first frame lies at the ID3v2 size plus 100.
      EXPECT_EQ(layout.firstFrame, audioStart + c.firstFrameInAudio);
    }
    EXPECT_EQ(layout.HasSummary(), c.summary);
    // With a summary frame, copying starts one frame length later, so the summary frame itself is
    // skipped.
    EXPECT_EQ(layout.CopyStart(),
              c.summary ? audioStart + static_cast<int64_t>(kCbr128Length) : audioStart);
  }
}

// Both ways the facade reads a file give the layout the join works with.
TEST_F(AudioLayoutTest, TheFacadeGivesTheSameLayout) {
  for (const LayoutCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::u16string file = Write(c.id3v2 + c.audio + c.trailing + c.id3v1);
    TAudioLayout direct;
    {
      // The stream's scope ends before the facade reads the same file.
      TFileStream stream(file, TFileMode::ReadShareDenyWrite);
      direct = ReadAudioLayout(stream);
    }
    TMP3File full;
    full.ReadFromFile(file);
    ExpectSameLayout(full.Layout(), direct);
    // Reading only the tag sizes must still give the full layout.
    TMP3File sizesOnly;
    sizesOnly.ReadTagSizesFromFile(file);
    ExpectSameLayout(sizesOnly.Layout(), direct);
    EXPECT_EQ(full.ID3v2TagSize(), direct.id3v2Size);
    EXPECT_EQ(full.ID3v1TagSize(), direct.id3v1Size);
    // After Clear the layout is empty: size 0 and no frame.
    full.Clear();
    EXPECT_EQ(full.Layout().fileSize, 0);
    EXPECT_FALSE(full.Layout().hasFrame);
  }
}

}  // namespace

// Tags written and removed by the library, checked by independent tools: a
// file encoded by lame and tagged by mutagen, changed here, read back by
// mutagen and decoded by ffmpeg without a complaint.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tagwerk/audio/MP3File.h"
#include "tagwerk/platform/Text.h"
#include "test_util/FaultInjection.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

// One fixed interpreter path serves both ToolsPresent's mutagen check and the snippets, so the
// test only runs where that same interpreter can import mutagen.
constexpr const char* kPython = "/usr/bin/python3";

// Appends the lowest `bytes` bytes of value, least significant first, as WAV needs: value 0x1234
// with bytes 2 appends 0x34 then 0x12.
void PutLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// One second of a 440 Hz tone, 16-bit mono, as a WAV file.
std::string ToneWav() {
  // kRate samples at kRate per second make exactly one second, so pcm ends up with 22050 × 2 =
  // 44100 bytes.
  constexpr uint32_t kRate = 22050;
  std::string pcm;
  for (uint32_t i = 0; i < kRate; ++i) {
    // An amplitude of 6000 stays well inside the int16 range. The later cast to uint16_t keeps the
    // two's-complement bits of negative samples.
    const auto value = static_cast<int16_t>(6000 * std::sin(2 * M_PI * 440.0 * i / kRate));
    PutLittleEndian(pcm, static_cast<uint16_t>(value), 2);
  }
  std::string wav = "RIFF";
  // The RIFF size excludes its first 8 bytes. It counts "WAVE" (4), the fmt chunk with its header
  // (24) and the data header (8), which makes 36, plus the samples: 36 + 44100 = 44136.
  PutLittleEndian(wav, 36 + static_cast<uint32_t>(pcm.size()), 4);
  wav += "WAVEfmt ";
  PutLittleEndian(wav, 16, 4);
  PutLittleEndian(wav, 1, 2);  // PCM
  PutLittleEndian(wav, 1, 2);  // mono
  PutLittleEndian(wav, kRate, 4);
  // The byte rate is the sample rate times the block alignment of 2 bytes: 22050 × 2 = 44100.
  PutLittleEndian(wav, kRate * 2, 4);
  // The block alignment is 2 bytes, from one channel of 16-bit samples. The field after it gives
  // the bits per sample.
  PutLittleEndian(wav, 2, 2);
  PutLittleEndian(wav, 16, 2);
  wav += "data";
  PutLittleEndian(wav, static_cast<uint32_t>(pcm.size()), 4);
  return wav + pcm;
}

// Runs the command through the shell with all output discarded, and gives true only for exit
// status 0.
bool Have(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool ToolsPresent() {
  return Have("command -v lame") && Have("command -v ffmpeg") &&
         Have(std::string(kPython) + " -c 'import mutagen'");
}

class ExternalTools : public ::testing::Test {
 protected:
  // temp_ is declared after tempDir_, so tempDir_ already exists when its Root() is taken here.
  ExternalTools() : temp_(tempDir_.Root()) {}

  void SetUp() override {
    // A skip inside SetUp keeps the test body from running, so no test runs without the three
    // tools.
    if (!ToolsPresent()) GTEST_SKIP() << "lame, ffmpeg or mutagen for /usr/bin/python3 missing";
    // Every test starts with an untagged song.mp3. The rewrite test encodes again for each
    // version, because its previous pass changed the file.
    Encode();
  }

  // song.mp3, freshly encoded, without tags.
  void Encode() const {
    test_util::WriteFile(dir_.Path("tone.wav"), ToneWav());
    // A fatal assertion in this helper only returns from the helper. The encoder runs inside dir_
    // through Shell, so relative names are enough here.
    ASSERT_EQ(Shell("lame --quiet -b 64 tone.wav song.mp3"), 0);
  }

  int Shell(const std::string& command) const {
    // Each command runs with dir_ as its working directory. The raw std::system status comes back,
    // and it is nonzero when the command fails.
    return std::system(("cd '" + dir_.Root() + "' && " + command).c_str());
  }

  // Runs a Python snippet with mutagen; gives what it printed.
  std::string Mutagen(const std::string& code) const {
    test_util::WriteFile(dir_.Path("check.py"), code);
    const int status = Shell(std::string(kPython) + " check.py >out.txt 2>&1");
    // "[exit status]" is appended on failure, so a script that fails without printing anything
    // still fails a comparison against the expected output, including the empty output
    // TagWithMutagen expects.
    return test_util::ReadFile(dir_.Path("out.txt")) + (status == 0 ? "" : "[exit status]");
  }

  void TagWithMutagen(int version) const {
    // The snippet prints nothing when it succeeds, so any output at all fails the assertion.
    // v2_version picks ID3v2.3 or 2.4.
    ASSERT_EQ(Mutagen("from mutagen.id3 import ID3, TIT2, TPE1, COMM\n"
                      "t = ID3()\n"
                      "t.add(TIT2(encoding=1, text='Mutagen Titel'))\n"
                      "t.add(TPE1(encoding=1, text='Mutagen Artist'))\n"
                      "t.add(COMM(encoding=1, lang='deu', desc='', text='kurz'))\n"
                      "t.save('song.mp3', v2_version=" + std::to_string(version) + ")\n"),
              "");
  }

  // The frames mutagen sees, one "ID=text" line each, sorted.
  std::string FramesSeen() const {
    // The first line shows the minor version the tag was saved as. Keys such as "COMM::deu" are
    // cut at the first ':' to the bare frame ID, and sorting makes the output independent of frame
    // order in the file.
    return Mutagen(
        "from mutagen.id3 import ID3\n"
        "t = ID3('song.mp3')\n"
        "print('v2.%d' % t.version[1])\n"
        "for key in sorted(t.keys()):\n"
        "    print('%s=%s' % (key.split(':')[0], t[key].text[0]))\n");
  }

  // What ffmpeg says while decoding the whole file; nothing when it is sound.
  std::string DecoderComplaints() const {
    // With -v error only errors reach ffmpeg.txt, and the null muxer decodes every frame without
    // writing one. The exit status is ignored, so only the printed complaints count.
    Shell("ffmpeg -nostdin -v error -i song.mp3 -f null - >ffmpeg.txt 2>&1");
    return test_util::ReadFile(dir_.Path("ffmpeg.txt"));
  }

  std::u16string Song() const { return platform::Utf8ToU16(dir_.Path("song.mp3")); }

  test_util::TempDir dir_;
  test_util::TempDir tempDir_;

 private:
  test_util::ScopedTempDirectory temp_;
};

TEST_F(ExternalTools, ATagThatOutgrowsItsPaddingIsRewrittenAndReadByMutagen) {
  // The test runs for both 2.3 and 2.4, and the version the library writes must match the one
  // mutagen saved.
  for (const int version : {3, 4}) {
    SCOPED_TRACE(version);
    Encode();
    TagWithMutagen(version);
    TMP3File file;
    ASSERT_EQ(file.ReadFromFile(Song()), FileErr_None);
    // The size is kept before any change, to show afterwards that the tag grew instead of fitting
    // into its padding.
    const uint32_t oldSize = file.ID3v2Tag().Size();
    file.SetTagWriteMode(id3_v2);
    file.SetTitle(u"Neuer Titel ü");
    file.SetAlbum(std::u16string(4000, u'A'));  // far more than mutagen's padding
    ASSERT_EQ(file.WriteToFile(Song()), FileErr_None);
    EXPECT_GT(file.ID3v2Tag().Size(), oldSize);

    // The lines come in mutagen's sorted key order. TIT2 carries a non-ASCII character, which must
    // survive the round trip through the library and mutagen.
    EXPECT_EQ(FramesSeen(), "v2." + std::to_string(version) + "\nCOMM=kurz\nTALB=" +
                                std::string(4000, 'A') + "\nTIT2=Neuer Titel ü\nTPE1=Mutagen Artist\n");
    // A clean decode shows that the audio behind the enlarged tag was moved intact.
    EXPECT_EQ(DecoderComplaints(), "");
  }
}

TEST_F(ExternalTools, ASmallChangeIsWrittenInPlaceAndReadByMutagen) {
  TagWithMutagen(3);
  // A byte copy from before the write, used to prove the write happened in place.
  const std::string before = test_util::ReadFile(dir_.Path("song.mp3"));
  TMP3File file;
  ASSERT_EQ(file.ReadFromFile(Song()), FileErr_None);
  file.SetTagWriteMode(id3_v2);
  file.SetArtist(u"Anderer");
  ASSERT_EQ(file.WriteToFile(Song()), FileErr_None);

  const std::string after = test_util::ReadFile(dir_.Path("song.mp3"));
  // An unchanged file size means the short artist fit inside the existing tag and padding.
  ASSERT_EQ(after.size(), before.size());
  const size_t tag = file.ID3v2Tag().Size();
  // Because the tag kept its size, every byte from the tag's end on must be identical, so the
  // audio was never moved.
  EXPECT_EQ(after.substr(tag), before.substr(tag));
  EXPECT_EQ(FramesSeen(), "v2.3\nCOMM=kurz\nTIT2=Mutagen Titel\nTPE1=Anderer\n");
  EXPECT_EQ(DecoderComplaints(), "");
}

TEST_F(ExternalTools, RemovedTagsAreGoneForMutagenAndTheAudioStillDecodes) {
  TagWithMutagen(4);
  TMP3File file;
  ASSERT_EQ(file.ReadFromFile(Song()), FileErr_None);
  // Only the ID3v2 tag is removed. mutagen raises ID3NoHeaderError when the file no longer starts
  // with an ID3v2 header.
  file.SetTagDeleteMode(id3_del_v2);
  ASSERT_EQ(file.RemoveFromFile(Song()), FileErr_None);
  EXPECT_EQ(Mutagen("from mutagen.id3 import ID3, ID3NoHeaderError\n"
                    "try:\n"
                    "    ID3('song.mp3')\n"
                    "    print('tag found')\n"
                    "except ID3NoHeaderError:\n"
                    "    print('no tag')\n"),
            "no tag\n");
  EXPECT_EQ(DecoderComplaints(), "");
}

}  // namespace

// Real MP3s from a real encoder, joined by the tool, checked by a real decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "test_util/RunTool.h"
#include "test_util/TempDir.h"

namespace {

constexpr int kRate = 44100;
// 44100 frames × 2 channels × 2 bytes = 176400 bytes a second, used both as the WAV header's byte
// rate and to turn the decoded file's size back into seconds.
constexpr int kBytesPerSecond = kRate * 2 * 2;  // 16-bit stereo PCM

// Appends the low `bytes` bytes of value, least significant first, as RIFF fields require; 0x1234
// with 2 bytes gives 0x34 then 0x12.
void PutLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A sine tone as a 16-bit stereo WAV file.
std::string SineWav(double seconds, double frequency) {
  const uint32_t samples = static_cast<uint32_t>(seconds * kRate);
  std::string pcm;
  for (uint32_t i = 0; i < samples; ++i) {
    // A peak of 8000 stays far below the 16-bit limit of 32767, and the same sample goes to the
    // left and the right channel.
    const auto value = static_cast<int16_t>(8000 * std::sin(2 * M_PI * frequency * i / kRate));
    PutLittleEndian(pcm, static_cast<uint16_t>(value), 2);
    PutLittleEndian(pcm, static_cast<uint16_t>(value), 2);
  }
  std::string wav = "RIFF";
  // The RIFF size counts everything after this field: 4 bytes for "WAVE", 24 for the fmt chunk, 8
  // for the data chunk header, then the PCM, hence 36 plus its size.
  PutLittleEndian(wav, 36 + static_cast<uint32_t>(pcm.size()), 4);
  wav += "WAVEfmt ";
  // A 16-byte fmt chunk follows: format 1, 2 channels, the rate, bytes per second, block align 4
  // (2 channels × 2 bytes) and 16 bits per sample.
  PutLittleEndian(wav, 16, 4);
  PutLittleEndian(wav, 1, 2);  // PCM
  PutLittleEndian(wav, 2, 2);
  PutLittleEndian(wav, kRate, 4);
  PutLittleEndian(wav, kBytesPerSecond, 4);
  PutLittleEndian(wav, 4, 2);
  PutLittleEndian(wav, 16, 2);
  wav += "data";
  PutLittleEndian(wav, static_cast<uint32_t>(pcm.size()), 4);
  return wav + pcm;
}

// `command -v` exits with 0 only when the shell finds the tool; its output is thrown away.
bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

int Shell(const std::string& dir, const std::string& command) {
  return std::system(("cd '" + dir + "' && " + command).c_str());
}

TEST(EndToEnd, TwoEncodedFilesJoinIntoOneThatDecodesToTheirSummedLength) {
  if (!Have("lame") || !Have("mpg123")) GTEST_SKIP() << "lame and mpg123 are not installed";
  test_util::TempDir dir;
  test_util::WriteFile(dir.Path("a.wav"), SineWav(2.0, 440));
  test_util::WriteFile(dir.Path("b.wav"), SineWav(3.0, 660));
  // Each input gets an ID3v2 tag with a title, so the tool has to join files that start with a
  // tag.
  ASSERT_EQ(Shell(dir.Root(), "lame --quiet -b 128 --add-id3v2 --tt Eins a.wav a.mp3"), 0);
  ASSERT_EQ(Shell(dir.Root(), "lame --quiet -b 128 --add-id3v2 --tt Zwei b.wav b.mp3"), 0);

  test_util::ToolOptions options;
  options.workingDirectory = dir.Root();
  // The output name comes first, then the inputs in the order they are joined.
  const test_util::ToolRun run = test_util::RunTool({"joined.mp3", "a.mp3", "b.mp3"}, options);
  ASSERT_NE(run.out.find("wurde erfolgreich erstellt!"), std::string::npos) << run.out;

  // Without gapless trimming the decoder plays every frame of the file.
  ASSERT_EQ(Shell(dir.Root(), "mpg123 -q --no-gapless -w joined.wav joined.mp3 2>errors.txt"), 0);
  // The decoder's standard error goes to this file, so an empty file means it reported nothing
  // about the joined stream.
  EXPECT_EQ(test_util::ReadFile(dir.Path("errors.txt")), "");
  const double seconds =
      static_cast<double>(test_util::ReadFile(dir.Path("joined.wav")).size()) / kBytesPerSecond;
  // 2 s + 3 s = 5 s; the 0.15 s margin covers each input's encoder delay and padding and the WAV
  // header bytes counted in the size.
  EXPECT_NEAR(seconds, 5.0, 0.15);
}

}  // namespace

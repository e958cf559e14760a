// Real MP3s from a real encoder, tagged by a real tag library, joined by
// the tool, and checked by real decoders and validators.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tagwerk/audio/MP3File.h"
#include "tagwerk/mpeg/Crc16.h"
#include "tagwerk/mpeg/MpegFrameHeader.h"
#include "tagwerk/mpeg/VbrSummary.h"
#include "tagwerk/platform/Text.h"
#include "test_util/DecodedAudio.h"
#include "test_util/ExternalTools.h"
#include "test_util/RunTool.h"
#include "test_util/Signals.h"
#include "test_util/TempDir.h"
#include "test_util/Wav.h"

using namespace tagwerk;
using test_util::Have;
using test_util::Shell;

namespace {

constexpr int kRate = 44100;
// The Debian interpreter, which has mutagen; another python3 on PATH may not.
constexpr char kPython[] = "/usr/bin/python3";

// A sine tone at about -12 dBFS as a 16-bit PCM WAV file.
std::string SineWav(double seconds, double frequency, int rate = kRate, int channels = 2) {
  return test_util::Wav(test_util::Sine(seconds, frequency, rate, channels, 8000.0 / 32767), rate, channels);
}

bool HaveMutagen() {
  return std::system((std::string(kPython) + " -c 'import mutagen' >/dev/null 2>&1").c_str()) == 0;
}

// Tags a file as a user's tagger would: an APEv2 tag first (mutagen puts
// it at the end), then ID3v2 of the given version with a title and a small
// cover, and optionally an ID3v1 tag behind everything.
constexpr char kTagScript[] = R"(
import sys, zlib, struct
from mutagen.id3 import ID3, TIT2, APIC
from mutagen.apev2 import APEv2
def png():
    def chunk(t, b): return struct.pack('>I', len(b)) + t + b + struct.pack('>I', zlib.crc32(t + b))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 1, 1, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(b'\x00\xff\x00\x00')) + chunk(b'IEND', b''))
name, version, kinds = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
if 'ape' in kinds:
    ape = APEv2(); ape['Title'] = 'Ape ' + name; ape.save(name)
tag = ID3()
tag.add(TIT2(encoding=1 if version == 3 else 3, text='Titel ' + name))
tag.add(APIC(encoding=0, mime='image/png', type=3, desc='', data=png()))
tag.save(name, v2_version=version, v1=2 if 'v1' in kinds else 0)
)";

constexpr char kLengthScript[] = R"(
import sys, mutagen.mp3
print(mutagen.mp3.MP3(sys.argv[1]).info.length)
)";

class Interop : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"lame", "ffprobe", "ffmpeg", "mp3val", "mpg123"})
      if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
    if (!HaveMutagen()) GTEST_SKIP() << "mutagen is not installed";
    test_util::WriteFile(Path("tag.py"), kTagScript);
    test_util::WriteFile(Path("length.py"), kLengthScript);
  }

  std::string Path(const std::string& name) const { return dir_.Path(name); }
  std::string Read(const std::string& name) const { return test_util::ReadFile(Path(name)); }

  // Runs a command in the directory; its standard output and error together.
  std::string Output(const std::string& command) const { return test_util::ShellOutput(dir_.Root(), command); }

  // Encodes a tone with the lame options, then tags it (tag script arguments).
  void Encode(const std::string& name, const std::string& lameOptions, double seconds, int rate,
              int channels, const std::string& tags) {
    test_util::WriteFile(Path("tone.wav"), SineWav(seconds, 300 + 100 * seconds, rate, channels));
    ASSERT_EQ(test_util::Lame(dir_.Root(), lameOptions, "tone.wav", name), 0);
    ASSERT_EQ(Shell(dir_.Root(), std::string(kPython) + " tag.py " + name + " " + tags), 0);
  }

  // The length ffprobe reports; a warning it prints fails the test.
  double FfprobeSeconds(const std::string& name) const {
    const std::string out = Output("ffprobe -v warning -show_entries format=duration -of csv=p=0 " + name);
    EXPECT_EQ(out.find_first_not_of("0123456789.\n"), std::string::npos) << name << ": " << out;
    return std::atof(out.c_str());
  }

  double PartSeconds(const std::string& part) {
    auto known = partSeconds_.find(part);
    if (known == partSeconds_.end()) {
      // A part without summary frame makes ffprobe warn that it estimates.
      const std::string out = Output("ffprobe -v error -show_entries format=duration -of csv=p=0 " + part);
      known = partSeconds_.emplace(part, std::atof(out.c_str())).first;
    }
    return known->second;
  }

  void Join(const std::vector<std::string>& args) const {
    test_util::ToolOptions options;
    options.workingDirectory = dir_.Root();
    options.input = "F\n";
    const test_util::ToolRun run = test_util::RunTool(args, options);
    ASSERT_NE(run.out.find("wurde erfolgreich"), std::string::npos) << run.out;
  }

  // Every reader measures the joined file as the sum of its parts, and no
  // validator or decoder finds anything to complain about.
  void ExpectPlaysRight(const std::string& name, const std::vector<std::string>& parts,
                        bool withLame = true) {
    double sum = 0;
    for (const auto& part : parts) sum += PartSeconds(part);
    const double tolerance = 0.05 * static_cast<double>(parts.size());
    EXPECT_NEAR(FfprobeSeconds(name), sum, tolerance) << name;
    EXPECT_NEAR(std::atof(Output(std::string(kPython) + " length.py " + name).c_str()), sum, tolerance) << name;
    const std::string validation = Output("mp3val " + name + " | grep -E 'WARNING|PROBLEM' | grep -v 'No supported tags'");
    EXPECT_EQ(validation, "") << name;
    EXPECT_EQ(Output("mpg123 -t " + name + " 2>&1 | grep -i -E 'warning|error'"), "") << name;
    EXPECT_EQ(Output("ffmpeg -nostdin -v error -i " + name + " -f null -"), "") << name;
    ExpectSummaryFrame(name, withLame);
  }

  // The joined audio begins with a summary frame; its LAME extension, when
  // the first audio had one, has both CRCs right.
  void ExpectSummaryFrame(const std::string& name, bool withLame) const {
    const std::string file = Read(name);
    size_t at = 0;
    if (file.compare(0, 3, "ID3") == 0)
      at = 10 + ((file[6] & 0x7F) << 21 | (file[7] & 0x7F) << 14 | (file[8] & 0x7F) << 7 | (file[9] & 0x7F));
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    const TMpegFrameHeaderInfo header = ParseMpegHeader(bytes + at);
    ASSERT_TRUE(header.valid) << name;
    const TVbrSummary summary = ParseVbrSummary(header, bytes + at, header.frameLength);
    ASSERT_TRUE(summary.Found()) << name;
    ASSERT_EQ(summary.hasLame, withLame) << name << ": tag CRC";
    if (!withLame) return;
    EXPECT_EQ(summary.musicLength, summary.bytes) << name;
    ASSERT_LE(at + summary.bytes, file.size()) << name;
    EXPECT_EQ(Crc16Update(0, bytes + at + header.frameLength, summary.bytes - header.frameLength),
              summary.musicCrc)
        << name << ": music CRC";
  }

  test_util::TempDir dir_;
  std::map<std::string, double> partSeconds_;
};

TEST_F(Interop, TaggedLameFilesJoinIntoFilesThatEveryReaderMeasuresRight) {
  Encode("out.mp3", "-V 4", 2.0, kRate, 2, "3 v1 ape");
  Encode("cbr.mp3", "-b 128", 1.5, kRate, 2, "4 v1 ape");
  Encode("vbr.mp3", "-V 2", 1.0, kRate, 2, "3");
  const std::string original = Read("out.mp3");
  const size_t v2Size = 10 + ((original[6] & 0x7F) << 21 | (original[7] & 0x7F) << 14 |
                              (original[8] & 0x7F) << 7 | (original[9] & 0x7F));
  // The APE tag and the ID3v1 tag behind the audio: 128 + the APE block.
  const size_t apeStart = original.rfind("APETAGEX", original.size() - 128 - 32);
  ASSERT_NE(apeStart, std::string::npos);
  const std::string ownEnd = original.substr(apeStart);

  for (const char* mode : {"", "/V"}) {
    test_util::WriteFile(Path("joined.mp3"), original);
    std::vector<std::string> args = {"joined.mp3", "cbr.mp3", "vbr.mp3"};
    if (*mode) args.push_back(mode);
    Join(args);
    SCOPED_TRACE(*mode ? "insert" : "append");
    ExpectPlaysRight("joined.mp3", {"out.mp3", "cbr.mp3", "vbr.mp3"});
    const std::string joined = Read("joined.mp3");
    EXPECT_TRUE(joined.compare(0, v2Size, original, 0, v2Size) == 0) << "ID3v2 tag";
    EXPECT_TRUE(joined.size() > ownEnd.size() &&
                joined.compare(joined.size() - ownEnd.size(), ownEnd.size(), ownEnd) == 0)
        << "APE and ID3v1 tags";
  }
  Join({"new.mp3", "vbr.mp3", "cbr.mp3", "out.mp3"});
  ExpectPlaysRight("new.mp3", {"vbr.mp3", "cbr.mp3", "out.mp3"});
}

TEST_F(Interop, MonoMpeg2FilesJoinAndStereoOnesAreRefused) {
  Encode("out.mp3", "-V 5", 2.0, 22050, 1, "4 v1");
  Encode("cbr.mp3", "-b 32", 1.5, 22050, 1, "3 ape");
  Encode("stereo.mp3", "-b 128", 1.0, kRate, 2, "3");
  test_util::WriteFile(Path("joined.mp3"), Read("out.mp3"));
  test_util::ToolOptions options;
  options.workingDirectory = dir_.Root();
  options.input = "F\n";
  const test_util::ToolRun run = test_util::RunTool({"joined.mp3", "stereo.mp3", "cbr.mp3"}, options);
  EXPECT_NE(run.out.find("passt nicht zur Outdatei: MPEG-1 Layer III, 44100 Hz, Stereo statt "
                         "MPEG-2 Layer III, 22050 Hz, Mono!"),
            std::string::npos)
      << run.out;
  ExpectPlaysRight("joined.mp3", {"out.mp3", "cbr.mp3"});
  // lame writes no summary frame into frames too small for it: the first
  // audio has no LAME extension to keep.
  Join({"new.mp3", "cbr.mp3", "out.mp3"});
  ExpectPlaysRight("new.mp3", {"cbr.mp3", "out.mp3"}, false);
}

// MPEG-2 Layer II frames hold 1152 samples like MPEG-1's: 384 bytes at
// 64 kbit/s and 24 kHz. The library and the join both see every frame.
TEST_F(Interop, Mpeg2LayerIIFilesAreValidAndJoinFrameByFrame) {
  for (const char* name : {"a.mp3", "b.mp3"}) {
    ASSERT_EQ(Shell(dir_.Root(), std::string("ffmpeg -nostdin -v error -f lavfi -i sine=frequency=") +
                                     (name[0] == 'a' ? "440" : "660") +
                                     ":duration=5 -ar 24000 -ac 2 -c:a mp2 -b:a 64k -frames:a 50 -f mp2 " +
                                     name),
              0);
    EXPECT_EQ(Read(name).size(), 50u * 384u) << name;
    TMP3File mp3;
    mp3.ReadFromFile(platform::Utf8ToU16(Path(name)));
    EXPECT_TRUE(mp3.Valid()) << name;
    EXPECT_EQ(mp3.MpegInfo().Frames(), 50) << name;
    EXPECT_EQ(mp3.MpegInfo().Version(), 2) << name;
    EXPECT_EQ(mp3.MpegInfo().Layer(), 2) << name;
  }
  Join({"new.mp3", "a.mp3", "b.mp3"});
  EXPECT_TRUE(Read("new.mp3") == Read("a.mp3") + Read("b.mp3"));
  TMP3File joined;
  joined.ReadFromFile(platform::Utf8ToU16(Path("new.mp3")));
  EXPECT_TRUE(joined.Valid());
  EXPECT_EQ(joined.MpegInfo().Frames(), 100);
  EXPECT_EQ(Output("ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of "
                   "csv=p=0 new.mp3"),
            "100\n");
  EXPECT_EQ(Output("ffmpeg -nostdin -v error -i new.mp3 -f null -"), "");
}

TEST(EndToEnd, TwoEncodedFilesJoinIntoOneThatDecodesToTheirSummedLength) {
  if (!Have("lame") || !Have("mpg123")) GTEST_SKIP() << "lame and mpg123 are not installed";
  test_util::TempDir dir;
  test_util::WriteFile(dir.Path("a.wav"), SineWav(2.0, 440));
  test_util::WriteFile(dir.Path("b.wav"), SineWav(3.0, 660));
  ASSERT_EQ(Shell(dir.Root(), "lame --quiet -b 128 --add-id3v2 --tt Eins a.wav a.mp3"), 0);
  ASSERT_EQ(Shell(dir.Root(), "lame --quiet -b 128 --add-id3v2 --tt Zwei b.wav b.mp3"), 0);

  test_util::ToolOptions options;
  options.workingDirectory = dir.Root();
  const test_util::ToolRun run = test_util::RunTool({"joined.mp3", "a.mp3", "b.mp3"}, options);
  ASSERT_NE(run.out.find("wurde erfolgreich erstellt!"), std::string::npos) << run.out;

  // Without gapless trimming the decoder plays every frame of the file.
  const test_util::TDecoded decoded = test_util::Decode(dir.Root(), "joined.mp3", test_util::TDecoder::Mpg123NoGapless);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.errors, "");
  EXPECT_NEAR(static_cast<double>(decoded.samples.size()) / (2 * kRate), 5.0, 0.15);
}

// Where part of a decoded part sits in the decoded join: the position,
// within [from, to), at which the part's first samples match best
// (normalised correlation), so that a re-encoded seam is found as well as
// frames copied as they were.
int64_t Find(const std::vector<int16_t>& in, const std::vector<int16_t>& part, int64_t from, int64_t to) {
  constexpr int64_t kLength = 2048;
  int64_t best = -1;
  double bestScore = -2;
  for (int64_t at = std::max<int64_t>(from, 0);
       at < std::min<int64_t>(to, static_cast<int64_t>(in.size()) - kLength); ++at) {
    double product = 0, energy = 1e-9;
    for (int64_t i = 0; i < kLength; ++i) {
      const double x = in[static_cast<size_t>(at + i)];
      product += x * part[static_cast<size_t>(i)];
      energy += x * x;
    }
    const double score = product / std::sqrt(energy);
    if (score > bestScore) {
      bestScore = score;
      best = at;
    }
  }
  return best;
}

// /K: each chapter starts where its part's first sample plays, and the
// last one ends where playing ends, with plain seams (the padding and
// delay left between the parts) and with gapless ones (/G), into a new
// output, appended and inserted in front of an output's audio. Three parts
// of one noise, cut at sample positions, encoded by lame; the join decoded
// by ffmpeg, its chapters read by ffprobe.
TEST(EndToEnd, ChaptersStartWhereThePartsPlay) {
#ifdef TONLEIM_SANITIZED
  GTEST_SKIP() << "encodes and decodes seconds of audio: the normal build runs it";
#endif
  for (const char* tool : {"lame", "ffmpeg", "ffprobe"})
    if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
  test_util::TempDir dir;
  const std::vector<int64_t> cuts = {0, kRate * 6 + 1234, kRate * 12 + 77, kRate * 18};
  const std::vector<int16_t> noise = test_util::Noise(1, cuts.back(), 7);
  std::vector<std::vector<int16_t>> parts;
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    const std::string name = "p" + std::to_string(i + 1);
    test_util::WriteFile(dir.Path(name + ".wav"), test_util::Wav(noise, static_cast<size_t>(cuts[i]),
                                                                 static_cast<size_t>(cuts[i + 1]), kRate, 1));
    ASSERT_EQ(test_util::Lame(dir.Root(), "-b 96", name + ".wav", name + ".mp3"), 0);
    parts.push_back(test_util::Decode(dir.Root(), name + ".mp3", test_util::TDecoder::Ffmpeg).samples);
  }
  struct TCase {
    const char* name;
    std::vector<std::vector<std::string>> joins;  // run in turn on out.mp3
  };
  const TCase cases[] = {
      {"plain seams", {{"p1.mp3", "p2.mp3", "p3.mp3"}}},
      {"gapless seams", {{"p1.mp3", "p2.mp3", "p3.mp3", "/G"}}},
      {"gapless, appended", {{"p1.mp3", "p2.mp3", "/G"}, {"p3.mp3", "/G"}}},
      {"gapless, inserted in front", {{"p2.mp3", "p3.mp3", "/G"}, {"p1.mp3", "/G", "/V"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = "out.mp3";
    Shell(dir.Root(), "rm -f " + out);
    for (const auto& join : c.joins) {
      test_util::ToolOptions options;
      options.workingDirectory = dir.Root();
      options.input = "F\n";  // go on and append
      std::vector<std::string> args = {out, "/K"};
      args.insert(args.end(), join.begin(), join.end());
      const test_util::ToolRun run = test_util::RunTool(args, options);
      ASSERT_EQ(run.exitCode, 0) << run.out;
    }

    const std::vector<int16_t> played = test_util::Decode(dir.Root(), out, test_util::TDecoder::Ffmpeg).samples;
    std::vector<double> starts, ends;
    std::istringstream chapters(test_util::ShellOutput(
        dir.Root(), "ffprobe -v error -show_entries chapter=start_time,end_time -of csv=p=0 " + out));
    for (std::string line; std::getline(chapters, line);) {
      starts.push_back(std::atof(line.c_str()));
      ends.push_back(std::atof(line.c_str() + line.find(',') + 1));
    }
    ASSERT_EQ(starts.size(), parts.size());
    // ffprobe's duration counts every frame, the delay and padding that
    // players skip included: playing ends where the decoder's samples do.
    EXPECT_NEAR(ends.back(), static_cast<double>(played.size()) / kRate, 0.001)
        << "the last chapter ends where playing ends";
    EXPECT_EQ(starts.front(), 0.0);
    int64_t expected = 0;  // where the part would start without any gap
    for (size_t k = 1; k < parts.size(); ++k) {
      expected += static_cast<int64_t>(parts[k - 1].size());
      const int64_t at = Find(played, parts[k], expected - 1500, expected + 3500);
      EXPECT_NEAR(starts[k], static_cast<double>(at) / kRate, 0.001) << "chapter " << k;
      EXPECT_EQ(ends[k - 1], starts[k]) << "chapter " << k - 1;
      expected = at;
    }
  }
}

}  // namespace

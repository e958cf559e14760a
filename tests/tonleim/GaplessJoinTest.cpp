// /G end to end: one continuous signal cut at sample positions, the parts
// encoded by lame, joined by the tool and decoded by ffmpeg and mpg123.
// The join plays as the signal did: its length within 576 samples, no
// dropout, no click and no change of level at the seams, and everything
// away from the re-encoded stretches exactly as the parts decode alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "tagwerk/mpeg/Crc16.h"
#include "tagwerk/mpeg/MpegFrameHeader.h"
#include "tagwerk/mpeg/VbrSummary.h"
#include "test_util/RunTool.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

using TSamples = std::vector<int16_t>;  // the first channel only

void PutLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A sweep of 100 Hz .. 5 kHz and back at about -9 dBFS, the second channel
// at half level and inverted, as 16-bit PCM frames.
std::vector<int16_t> Sweep(int rate, int channels, int64_t frames) {
  std::vector<int16_t> pcm;
  double phase = 0;
  const double seconds = static_cast<double>(frames) / rate;
  for (int64_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double f = 100 * std::exp(std::log(50.0) * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * t / seconds)));
    phase += 2 * std::numbers::pi * f / rate;
    const auto v = static_cast<int16_t>(0.35 * 32767 * std::sin(phase));
    pcm.push_back(v);
    if (channels == 2) pcm.push_back(static_cast<int16_t>(-v / 2));
  }
  return pcm;
}

std::string Wav(const std::vector<int16_t>& pcm, size_t from, size_t to, int rate, int channels) {
  std::string data;
  for (size_t i = from * static_cast<size_t>(channels); i < to * static_cast<size_t>(channels); ++i)
    PutLittleEndian(data, static_cast<uint16_t>(pcm[i]), 2);
  std::string wav = "RIFF";
  PutLittleEndian(wav, 36 + static_cast<uint32_t>(data.size()), 4);
  wav += "WAVEfmt ";
  PutLittleEndian(wav, 16, 4);
  PutLittleEndian(wav, 1, 2);
  PutLittleEndian(wav, static_cast<uint32_t>(channels), 2);
  PutLittleEndian(wav, static_cast<uint32_t>(rate), 4);
  PutLittleEndian(wav, static_cast<uint32_t>(rate * channels * 2), 4);
  PutLittleEndian(wav, static_cast<uint32_t>(channels * 2), 2);
  PutLittleEndian(wav, 16, 2);
  wav += "data";
  PutLittleEndian(wav, static_cast<uint32_t>(data.size()), 4);
  return wav + data;
}

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

double Db(double ratio) { return 20 * std::log10(std::max(ratio, 1e-9)); }

double Rms(const TSamples& s, int64_t from, int64_t count) {
  double sum = 0;
  int64_t n = 0;
  for (int64_t i = std::max<int64_t>(from, 0); i < std::min<int64_t>(from + count, static_cast<int64_t>(s.size())); ++i, ++n)
    sum += static_cast<double>(s[static_cast<size_t>(i)]) * s[static_cast<size_t>(i)];
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

// A stretch of the output that differs from the parts decoded alone; the
// reference is the output moved by `lagBefore` before it and by
// `lagAfter` behind it.
struct TStretch {
  int64_t begin = 0, end = 0, lagBefore = 0, lagAfter = 0;
};

constexpr int64_t kBlock = 576;

bool SameBlock(const TSamples& out, const TSamples& ref, int64_t at, int64_t lag) {
  const int64_t r = at - lag;
  if (r < 0 || r + kBlock > static_cast<int64_t>(ref.size())) return false;
  return std::equal(out.begin() + at, out.begin() + at + kBlock, ref.begin() + r);
}

std::vector<TStretch> Stretches(const TSamples& out, const TSamples& ref) {
  std::vector<TStretch> stretches;
  int64_t lag = 0;
  bool inside = false;
  TStretch current;
  for (int64_t at = 0; at + kBlock <= static_cast<int64_t>(out.size()); at += kBlock) {
    bool same = SameBlock(out, ref, at, lag);
    for (int64_t l = -1200; !same && l <= 1200; ++l)
      if (SameBlock(out, ref, at, l)) {
        lag = l;
        same = true;
      }
    if (!same && !inside) {
      inside = true;
      current = TStretch{at, at, lag, lag};
    } else if (same && inside) {
      inside = false;
      current.end = at;
      current.lagAfter = lag;
      stretches.push_back(current);
    }
  }
  if (inside) {
    current.end = static_cast<int64_t>(out.size());
    stretches.push_back(current);
  }
  return stretches;
}

struct TFormat {
  const char* name;
  int rate;
  int channels;
  const char* lame;
};

class GaplessJoin : public testing::TestWithParam<TFormat> {
 protected:
  void SetUp() override {
    if (!Have("lame") || !Have("ffmpeg") || !Have("mpg123") || !Have("mp3val")) GTEST_SKIP() << "lame, ffmpeg, mpg123 or mp3val missing";
  }

  int Shell(const std::string& command) const { return std::system(("cd '" + dir_.Root() + "' && " + command).c_str()); }

  // Three parts of about 6 s, cut at sample positions that leave large and
  // small paddings.
  std::vector<std::string> MakeParts(const TFormat& f, bool secondWithoutHeader = false) {
    const int64_t total = static_cast<int64_t>(f.rate) * 18;
    const std::vector<int64_t> cuts = {0, f.rate * 6 + 1234, f.rate * 12 + 77, total};
    const std::vector<int16_t> pcm = Sweep(f.rate, f.channels, total);
    original_ = total;
    std::vector<std::string> parts;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
      const std::string wav = "p" + std::to_string(i + 1) + ".wav";
      const std::string mp3 = "p" + std::to_string(i + 1) + ".mp3";
      test_util::WriteFile(dir_.Path(wav), Wav(pcm, static_cast<size_t>(cuts[i]), static_cast<size_t>(cuts[i + 1]), f.rate, f.channels));
      const std::string noHeader = secondWithoutHeader && i == 1 ? " -t" : "";
      EXPECT_EQ(Shell(std::string("lame --quiet ") + f.lame + noHeader + " " + wav + " " + mp3), 0);
      parts.push_back(mp3);
    }
    return parts;
  }

  test_util::ToolRun Join(const std::vector<std::string>& args) const {
    test_util::ToolOptions options;
    options.workingDirectory = dir_.Root();
    options.input = "F\n";
    return test_util::RunTool(args, options);
  }

  TSamples Decode(const std::string& mp3, const std::string& decoder = "ffmpeg") const {
    const std::string raw = mp3 + "." + decoder + ".raw";
    const std::string command = decoder == "ffmpeg" ? "ffmpeg -nostdin -v error -y -i " + mp3 + " -f s16le -acodec pcm_s16le " + raw
                                                    : "mpg123 -q -e s16 -s " + mp3 + " > " + raw;
    EXPECT_EQ(Shell(command), 0);
    const std::string bytes = test_util::ReadFile(dir_.Path(raw));
    TSamples first;
    const size_t channels = static_cast<size_t>(GetParam().channels);
    for (size_t i = 0; i + 2 * channels <= bytes.size(); i += 2 * channels)
      first.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    return first;
  }

  TSamples Reference(const std::vector<std::string>& parts) const {
    TSamples all;
    for (const auto& part : parts) {
      const TSamples s = Decode(part);
      all.insert(all.end(), s.begin(), s.end());
    }
    return all;
  }

  // The seams: no dropout, no click, the level kept, the signal kept; away
  // from them the parts exactly; the whole as long as the signal.
  // runs: the joins that made the output; each keeps its own drift within
  // 576 samples.
  void ExpectGapless(const std::string& joined, const std::vector<std::string>& parts, int runs = 1) {
    const TSamples out = Decode(joined);
    const TSamples ref = Reference(parts);
    EXPECT_LE(std::llabs(static_cast<int64_t>(out.size()) - original_), 576 * runs);
    const TSamples byMpg123 = Decode(joined, "mpg123");
    ASSERT_EQ(byMpg123.size(), out.size()) << "ffmpeg and mpg123 trim alike";
    for (size_t i = 0; i < out.size(); ++i) ASSERT_LE(std::abs(byMpg123[i] - out[i]), 2) << i;
    const std::vector<TStretch> stretches = Stretches(out, ref);
    ASSERT_EQ(stretches.size(), parts.size() - 1);
    const int rate = GetParam().rate;
    int64_t largestStep = 0;
    for (size_t i = 1; i < ref.size(); ++i) largestStep = std::max<int64_t>(largestStep, std::abs(ref[i] - ref[i - 1]));
    for (const TStretch& s : stretches) {
      EXPECT_LT(s.end - s.begin, 10 * rate) << "a seam re-encodes a few seconds at most";
      std::vector<double> snrs;
      for (int64_t at = s.begin; at + 1024 <= s.end; at += 256) {
        const double progress = static_cast<double>(at - s.begin) / static_cast<double>(s.end - s.begin);
        const int64_t lag = s.lagBefore + static_cast<int64_t>(std::llround(progress * static_cast<double>(s.lagAfter - s.lagBefore)));
        const double level = Rms(out, at, 1024), wanted = Rms(ref, at - lag, 1024);
        EXPECT_GT(Db(level / 32768), -20.0) << "dropout at " << at;
        EXPECT_NEAR(Db(level / wanted), 0.0, 1.5) << "level at " << at;
        double best = -100;
        for (int64_t l = lag - 4; l <= lag + 4; ++l) {
          double error = 0, signal = 0;
          for (int64_t k = at; k < at + 256; ++k) {
            const double r = ref[static_cast<size_t>(k - l)];
            error += (out[static_cast<size_t>(k)] - r) * (out[static_cast<size_t>(k)] - r);
            signal += r * r;
          }
          best = std::max(best, 10 * std::log10(signal / std::max(error, 1.0)));
        }
        snrs.push_back(best);
      }
      for (int64_t k = std::max<int64_t>(s.begin, 1); k < s.end; ++k)
        ASSERT_LE(std::abs(out[static_cast<size_t>(k)] - out[static_cast<size_t>(k - 1)]), largestStep * 3 / 2) << "click at " << k;
      std::sort(snrs.begin(), snrs.end());
      EXPECT_GT(snrs[snrs.size() / 2], 12.0) << "the stretch keeps the signal";
    }
    EXPECT_EQ(Output("mp3val " + joined + " | grep -E 'WARNING|PROBLEM' | grep -v 'No supported tags'"), "");
    EXPECT_EQ(Output("ffprobe -v error " + joined + " 2>&1"), "");
    ExpectSummaryCrcs(joined);
  }

  std::string Output(const std::string& command) const {
    Shell("(" + command + ") >cmd.txt 2>&1");
    return test_util::ReadFile(dir_.Path("cmd.txt"));
  }

  void ExpectSummaryCrcs(const std::string& name) const {
    const std::string file = test_util::ReadFile(dir_.Path(name));
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    const TMpegFrameHeaderInfo header = ParseMpegHeader(bytes);
    ASSERT_TRUE(header.valid);
    const TVbrSummary summary = ParseVbrSummary(header, bytes, static_cast<size_t>(header.frameLength));
    ASSERT_TRUE(summary.hasLame);
    ASSERT_LE(summary.bytes, file.size());
    EXPECT_EQ(Crc16Update(0, bytes + header.frameLength, summary.bytes - static_cast<uint32_t>(header.frameLength)), summary.musicCrc);
  }

  test_util::TempDir dir_;
  int64_t original_ = 0;
};

TEST_P(GaplessJoin, ThreePartsPlayAsTheSignalDid) {
  const std::vector<std::string> parts = MakeParts(GetParam());
  const test_util::ToolRun run = Join({"out.mp3", parts[0], parts[1], parts[2], "/G"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  ExpectGapless("out.mp3", parts);
}

INSTANTIATE_TEST_SUITE_P(Formats, GaplessJoin,
                         testing::Values(TFormat{"Cbr128", 44100, 2, "-b 128"}, TFormat{"V2", 44100, 2, "-V2"},
                                         TFormat{"Mono22kHz", 22050, 1, "-b 64"},
                                         TFormat{"Cbr128Crc", 44100, 2, "-b 128 -p"}),
                         [](const testing::TestParamInfo<TFormat>& info) { return info.param.name; });

// The seam between the output's own audio and the inputs.
class GaplessJoinExisting : public GaplessJoin {};

TEST_P(GaplessJoinExisting, InsertingInFrontOfAnExistingOutput) {
  const std::vector<std::string> parts = MakeParts(GetParam());
  ASSERT_EQ(Join({"out.mp3", parts[1], parts[2], "/G"}).exitCode, 0);
  const test_util::ToolRun run = Join({"out.mp3", parts[0], "/G", "/V"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  ExpectGapless("out.mp3", parts, 2);
}

TEST_P(GaplessJoinExisting, AppendingToAnExistingOutput) {
  const std::vector<std::string> parts = MakeParts(GetParam());
  ASSERT_EQ(Join({"out.mp3", parts[0], parts[1], "/G"}).exitCode, 0);
  const test_util::ToolRun run = Join({"out.mp3", parts[2], "/G"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  ExpectGapless("out.mp3", parts, 2);
}

INSTANTIATE_TEST_SUITE_P(Formats, GaplessJoinExisting,
                         testing::Values(TFormat{"V2", 44100, 2, "-V2"}, TFormat{"Mono22kHz", 22050, 1, "-b 64"}),
                         [](const testing::TestParamInfo<TFormat>& info) { return info.param.name; });

class GaplessJoinPlainSeam : public GaplessJoin {};

// A part without a LAME header: its seams stay as they are, and the join
// says so without a beep or a key.
TEST_P(GaplessJoinPlainSeam, PartWithoutDelayAndPaddingKeepsItsSeams) {
  const std::vector<std::string> parts = MakeParts(GetParam(), true);
  const test_util::ToolRun gapless = Join({"out.mp3", parts[0], parts[1], parts[2], "/G"});
  ASSERT_EQ(gapless.exitCode, 0) << gapless.out;
  for (const char* part : {"P2.MP3", "P3.MP3"}) {
    std::string name = dir_.Path(part);
    std::transform(name.begin(), name.end() - 6, name.begin(), [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    const std::string message = "Der Übergang zur Indatei \"" + name +
                                "\" bleibt, wie er ist: ihr fehlen die Angaben zu Verzögerung und Auffüllung.";
    EXPECT_NE(gapless.out.find(message), std::string::npos) << gapless.out;
  }
  EXPECT_EQ(gapless.out.find('\a'), std::string::npos);
  ASSERT_EQ(Join({"plain.mp3", parts[0], parts[1], parts[2]}).exitCode, 0);
  EXPECT_EQ(test_util::ReadFile(dir_.Path("out.mp3")), test_util::ReadFile(dir_.Path("plain.mp3")));
}

INSTANTIATE_TEST_SUITE_P(Formats, GaplessJoinPlainSeam, testing::Values(TFormat{"Cbr128", 44100, 2, "-b 128"}),
                         [](const testing::TestParamInfo<TFormat>& info) { return info.param.name; });

}  // namespace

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
#include "test_util/DecodedAudio.h"
#include "test_util/ExternalTools.h"
#include "test_util/Level.h"
#include "test_util/RunTool.h"
#include "test_util/Signals.h"
#include "test_util/TempDir.h"
#include "test_util/Wav.h"

using namespace tagwerk;
using test_util::Db;
using test_util::Have;
using test_util::Rms;

namespace {

using TSamples = std::vector<int16_t>;  // the first channel only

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

  // Three parts of about 6 s, cut at sample positions that leave large and
  // small paddings.
  std::vector<std::string> MakeParts(const TFormat& f, bool secondWithoutHeader = false) {
    const int64_t total = static_cast<int64_t>(f.rate) * 18;
    const std::vector<int64_t> cuts = {0, f.rate * 6 + 1234, f.rate * 12 + 77, total};
    const std::vector<int16_t> pcm = test_util::Sweep(f.rate, f.channels, total);
    original_ = total;
    std::vector<std::string> parts;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
      const std::string wav = "p" + std::to_string(i + 1) + ".wav";
      const std::string mp3 = "p" + std::to_string(i + 1) + ".mp3";
      test_util::WriteFile(dir_.Path(wav), test_util::Wav(pcm, static_cast<size_t>(cuts[i]), static_cast<size_t>(cuts[i + 1]), f.rate, f.channels));
      const std::string noHeader = secondWithoutHeader && i == 1 ? " -t" : "";
      EXPECT_EQ(test_util::Lame(dir_.Root(), f.lame + noHeader, wav, mp3), 0);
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

  TSamples Decode(const std::string& mp3, test_util::TDecoder decoder = test_util::TDecoder::Ffmpeg) const {
    const test_util::TDecoded decoded = test_util::Decode(dir_.Root(), mp3, decoder);
    EXPECT_TRUE(decoded.ok) << mp3 << ": " << decoded.errors;
    return test_util::Channel(decoded.samples, GetParam().channels, 0);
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
    const TSamples byMpg123 = Decode(joined, test_util::TDecoder::Mpg123);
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

  std::string Output(const std::string& command) const { return test_util::ShellOutput(dir_.Root(), command); }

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

// /A with /G: the seams are made from the audio as it plays once its
// global_gain fields have moved, so a quiet part brought up to its louder
// neighbours keeps its new level right up to each seam. One steady chord,
// the middle part 6 steps (9 dB) quieter: /A brings it back by 6 steps.
TEST(GaplessEvenLoudness, AQuietPartKeepsItsNewLevelUpToTheSeams) {
#ifdef TONLEIM_SANITIZED
  GTEST_SKIP() << "encodes and decodes seconds of audio: the normal build runs it";
#endif
  for (const char* tool : {"lame", "ffmpeg"})
    if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
  constexpr int kRate = 44100;
  constexpr int kSteps = 6;
  test_util::TempDir dir;
  const std::vector<int64_t> cuts = {0, kRate * 6 + 1234, kRate * 12 + 77, kRate * 18};
  std::vector<int16_t> pcm = test_util::Chord(kRate, 2, cuts.back(), 0.5);
  const double quieter = std::pow(2.0, -kSteps / 4.0);
  for (size_t i = static_cast<size_t>(cuts[1]) * 2; i < static_cast<size_t>(cuts[2]) * 2; ++i)
    pcm[i] = static_cast<int16_t>(std::lround(pcm[i] * quieter));
  std::vector<std::string> args = {"out.mp3"};
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    const std::string name = "p" + std::to_string(i + 1);
    test_util::WriteFile(dir.Path(name + ".wav"), test_util::Wav(pcm, static_cast<size_t>(cuts[i]),
                                                                 static_cast<size_t>(cuts[i + 1]), kRate, 2));
    ASSERT_EQ(test_util::Lame(dir.Root(), "-b 128", name + ".wav", name + ".mp3"), 0);
    args.push_back(name + ".mp3");
  }
  args.insert(args.end(), {"/A", "/G"});
  test_util::ToolOptions options;
  options.workingDirectory = dir.Root();
  const test_util::ToolRun run = test_util::RunTool(args, options);
  ASSERT_EQ(run.exitCode, 0) << run.out;

  const auto decode = [&](const std::string& name) {
    const test_util::TDecoded decoded = test_util::Decode(dir.Root(), name, test_util::TDecoder::Ffmpeg);
    EXPECT_TRUE(decoded.ok) << decoded.errors;
    return test_util::Channel(decoded.samples, 2, 0);
  };
  // The chord repeats every 441 samples: ten periods make a steady level.
  constexpr int64_t kWindow = 4410;
  const TSamples loud = decode("p1.mp3");
  const TSamples quiet = decode("p2.mp3");
  const double level = Rms(loud, kRate, 4 * kRate);
  ASSERT_NEAR(Db(Rms(quiet, kRate, 4 * kRate) / std::pow(2.0, -kSteps / 4.0) / level), 0.0, 0.3)
      << "the middle part is 6 steps quieter";
  const TSamples out = decode("out.mp3");
  // Around each seam (the re-encoded stretches reach at most a few seconds
  // to each side) every window plays at the neighbours' level.
  for (size_t seam = 1; seam + 1 < cuts.size(); ++seam) {
    double worst = 0;
    for (int64_t at = std::max<int64_t>(kWindow, cuts[seam] - 5 * kRate);
         at < std::min<int64_t>(cuts[seam] + 5 * kRate, static_cast<int64_t>(out.size()) - 2 * kWindow); at += kWindow / 2) {
      const double off = Db(Rms(out, at, kWindow) / level);
      if (std::abs(off) > std::abs(worst)) worst = off;
    }
    EXPECT_LE(std::abs(worst), 1.5) << "seam " << seam << ": " << worst << " dB off the neighbours' level";
  }
}

}  // namespace

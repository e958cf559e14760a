// Reads the input as a first frame and as the end of a file: the summary
// frame parser and the search for APE/Lyrics3 blocks must stay inside the
// bytes, a summary rebuilt from what was read must read back the same, and
// the blocks found must lie between the audio's start and the end.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "tagwerk/mpeg/MpegFrameHeader.h"
#include "tagwerk/trailing/TrailingTags.h"
#include "tagwerk/mpeg/VbrSummary.h"

using namespace tagwerk;

namespace {

constexpr size_t kHeaderSize = 4;

void CheckSummary(const uint8_t* data, size_t size) {
  if (size < kHeaderSize) return;
  const TMpegFrameHeaderInfo header = ParseMpegHeader(data);
  if (!header.valid) return;
  const TVbrSummary summary = ParseVbrSummary(header, data, size);
  if (!summary.Found() || summary.kind == TSummaryKind::Vbri) return;
  TSummaryFrameContent content;
  content.variable = summary.kind == TSummaryKind::Xing;
  content.frames = summary.frames;
  content.bytes = summary.bytes;
  content.toc = summary.toc;
  content.withLame = summary.hasLame;
  content.lame = summary.lame;
  content.encoderDelay = summary.encoderDelay;
  content.endPadding = summary.endPadding;
  content.musicCrc = summary.musicCrc;
  const std::string frame = BuildSummaryFrame(data, content);
  if (frame.empty()) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(frame.data());
  const TVbrSummary again = ParseVbrSummary(ParseMpegHeader(bytes), bytes, frame.size());
  fuzz::Check(again.kind == summary.kind, "the rebuilt summary keeps its kind");
  fuzz::Check(again.frames == content.frames && again.bytes == content.bytes,
              "the rebuilt summary keeps its counts");
  fuzz::Check(again.hasLame == content.withLame, "a rebuilt LAME extension has a right CRC");
  if (again.hasLame)
    fuzz::Check(again.encoderDelay == summary.encoderDelay && again.endPadding == summary.endPadding,
                "the rebuilt LAME extension keeps delay and padding");
}

void CheckTrailingTags(const uint8_t* data, size_t size) {
  TMemoryStream stream;
  fuzz::FillStream(stream, data, size);
  const int64_t end = static_cast<int64_t>(size);
  const int64_t audioStart = size > 0 ? data[0] % (end + 1) : 0;
  const int64_t start = TrailingTagsStart(stream, audioStart, end);
  fuzz::Check(start >= audioStart && start <= end, "the blocks lie between the audio's start and the end");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialise();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::TInputScope scope;
  CheckSummary(data, size);
  CheckTrailingTags(data, size);
  return 0;
}

// The tag span written over shifted blocks: the header gets the span's
// size, the frames land behind it whether they come from another stream or
// from further back in the target itself, and zeros fill the rest.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tagwerk/id3v2/FrontShift.h"
#include "tagwerk/io/Streams.h"
#include "tagwerk/support/Exceptions.h"

namespace {

using tagwerk::TMemoryStream;

const std::vector<uint8_t> kHeader{'I', 'D', '3', 4, 0, 0, 0x7f, 0x7f, 0x7f, 0x7f};

std::vector<uint8_t> Frames(size_t count) {
  std::vector<uint8_t> frames(count);
  for (size_t i = 0; i < count; ++i) frames[i] = static_cast<uint8_t>(1 + i % 251);
  return frames;
}

void Put(TMemoryStream& stream, int64_t at, const std::vector<uint8_t>& bytes) {
  stream.SetPosition(at);
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// The span [0, spanSize) as it must read: header with spanSize - 10 as a
// syncsafe size, the frames, zeros.
void ExpectSpan(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& frames, int64_t spanSize) {
  ASSERT_GE(static_cast<int64_t>(bytes.size()), spanSize);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6),
            std::vector<uint8_t>(kHeader.begin(), kHeader.begin() + 6));
  const uint32_t size = (bytes[6] << 21) | (bytes[7] << 14) | (bytes[8] << 7) | bytes[9];
  EXPECT_EQ(size, spanSize - 10);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 10, bytes.begin() + 10 + frames.size()), frames);
  for (int64_t at = 10 + static_cast<int64_t>(frames.size()); at < spanSize; ++at)
    ASSERT_EQ(bytes[static_cast<size_t>(at)], 0) << "at " << at;
}

TEST(WriteTagSpan, FramesFromAnotherStreamUnderAHeaderWithTheSpansSize) {
  const auto frames = Frames(300);
  TMemoryStream source;
  Put(source, 0, std::vector<uint8_t>(10, 0xee));
  Put(source, 10, frames);
  TMemoryStream target;
  Put(target, 0, std::vector<uint8_t>(5000, 0xaa));
  tagwerk::WriteTagSpan(target, kHeader.data(), source, 10, 300, 4096);
  ExpectSpan(target.Bytes(), frames, 4096);
  EXPECT_EQ(target.Position(), 4096);
  EXPECT_EQ(target.Bytes()[4096], 0xaa) << "nothing behind the span changes";
}

// The join's case: the old tag lies behind the blocks inserted in front of
// it, closer than its own length, and moves to the start.
TEST(WriteTagSpan, FramesFromFurtherBackInTheTargetOverlappingWhereTheyGo) {
  for (const int64_t shift : {int64_t{0}, int64_t{100}, int64_t{70000}}) {
    SCOPED_TRACE(shift);
    const auto frames = Frames(150000);
    TMemoryStream target;
    Put(target, 0, std::vector<uint8_t>(static_cast<size_t>(shift), 0xaa));
    Put(target, shift, kHeader);
    Put(target, shift + 10, frames);
    const int64_t span = shift + 10 + 150000 + 500;
    Put(target, span, std::vector<uint8_t>(8, 0xbb));
    tagwerk::WriteTagSpan(target, kHeader.data(), target, shift + 10, 150000, span);
    ExpectSpan(target.Bytes(), frames, span);
    EXPECT_EQ(target.Bytes()[static_cast<size_t>(span)], 0xbb);
  }
}

TEST(WriteTagSpan, FramesThatCannotAllBeReadFail) {
  TMemoryStream source;
  Put(source, 0, Frames(50));
  TMemoryStream target;
  EXPECT_THROW(tagwerk::WriteTagSpan(target, kHeader.data(), source, 0, 100, 4096), tagwerk::EStreamError);
}

}  // namespace

// A stream a caller defines for itself must come out of every write and
// removal exactly as the library's own memory stream does: sizes change
// through the stream's virtual SetSize, and the operations it does not
// offer (reserve, insert, collapse, flush) answer "not supported" without
// changing anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tagwerk/id3v1/ID3v1Tag.h"
#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/io/Streams.h"
#include "test_util/FaultInjection.h"
#include "test_util/ID3v2Builder.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

using test_util::Bytes;
using test_util::Concat;
using test_util::ID3v2TagBuilder;
using test_util::ToBytes;

// What a caller writes in thirty lines: bytes in a vector, nothing else.
class TVectorStream : public TStream {
 public:
  // Takes the caller's bytes by value and starts reading and writing at position 0.
  explicit TVectorStream(Bytes bytes) : bytes_(std::move(bytes)) {}

  int64_t Read(void* buffer, int64_t count) override {
    const int64_t size = Size();
    // A non-positive count, or a position at or past the end, reads nothing and returns 0 rather
    // than failing.
    if (count <= 0 || position_ >= size) return 0;
    const int64_t n = std::min(count, size - position_);
    std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
  }
  int64_t Write(const void* buffer, int64_t count) override {
    if (count <= 0) return 0;
    // Writing past the end grows the vector. After a Seek beyond the end, resize fills the gap
    // with zeros before the copy.
    if (position_ + count > Size()) bytes_.resize(static_cast<size_t>(position_ + count));
    std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(count));
    position_ += count;
    return count;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    const int64_t base = origin == TSeekOrigin::soBeginning ? 0
                         : origin == TSeekOrigin::soCurrent ? position_
                                                            : Size();
    // Only a negative target is refused, with -1. Positions past the end are allowed, and a later
    // Write fills up to them.
    if (base + offset < 0) return -1;
    position_ = base + offset;
    return position_;
  }
  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
  // Truncates or zero-extends the bytes. The position is pulled back to the new end so that a
  // following Read or Write never starts beyond it.
  void SetSize(int64_t newSize) override {
    bytes_.resize(static_cast<size_t>(newSize));
    position_ = std::min(position_, newSize);
  }

  const Bytes& Contents() const { return bytes_; }

 private:
  Bytes bytes_;
  int64_t position_ = 0;
};

// Stands for audio: no "ID3" or "TAG" where a reader would look.
Bytes Audio(size_t size) {
  Bytes bytes(size);
  // The first bytes are 7, 138 and 13, for i = 0, 1 and 2. The pattern repeats every 256 bytes,
  // since 131 is odd.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 131 + 7) & 0xFF);
  return bytes;
}

Bytes ID3v1Record(const std::string& title) {
  Bytes record = ToBytes("TAG" + title);
  // An ID3v1 record is always 128 bytes: "TAG", then the title, then zeros to the end.
  record.resize(128, 0);
  return record;
}

Bytes TagWithPadding(size_t padding) {
  return ID3v2TagBuilder(3).Frame("TIT2", std::string("\0Old", 4)).Padding(padding).Build();
}

Bytes ContentsOf(TStream& stream) {
  Bytes bytes(static_cast<size_t>(stream.Size()));
  // Rewinds before reading, so the stream is left positioned at its end.
  stream.SetPosition(0);
  stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

struct StreamCase {
  const char* name;
  Bytes before;
  std::function<TMP3Error(TStream&)> change;
  int64_t expectedSize;  // of the stream afterwards
};

TMP3Error WriteTitle(TStream& stream, bool usePadding, const std::u16string& title) {
  TID3v2Tag tag;
  tag.SetUsePadding(usePadding);
  tag.SetTitle(title);
  return tag.WriteToStream(stream);
}

std::vector<StreamCase> Cases() {
  const Bytes audio = Audio(1000);
  const Bytes bigPadding = TagWithPadding(600000);
  const Bytes smallTag = TagWithPadding(0);
  // The title frame: 10 header bytes, an encoding byte and the text.
  const int64_t bareTag = 10 + 10 + 1 + 3;
  return {
      {"tag rewritten in its old space", Concat({TagWithPadding(500), audio}),
       [](TStream& s) { return WriteTitle(s, true, u"New"); },
       static_cast<int64_t>(TagWithPadding(500).size() + 1000)},
      {"tag grown past its space", Concat({smallTag, audio}),
       [](TStream& s) { return WriteTitle(s, false, u"A longer title"); },
       10 + 10 + 1 + 14 + 1000},
      {"tag with 600 KB of padding rewritten without padding", Concat({bigPadding, audio}),
       [](TStream& s) { return WriteTitle(s, false, u"New"); }, bareTag + 1000},
      {"ID3v2 tag removed", Concat({bigPadding, audio, ID3v1Record("x")}),
       [](TStream& s) { return TID3v2Tag().RemoveFromStream(s); }, 1000 + 128},
      {"ID3v1 tag overwritten", Concat({audio, ID3v1Record("old")}),
       [](TStream& s) {
         TID3v1Tag tag;
         tag.SetTitle(u"new");
         return tag.WriteToStream(s);
       },
       1000 + 128},
      {"ID3v1 tag appended", audio,
       [](TStream& s) {
         TID3v1Tag tag;
         tag.SetTitle(u"new");
         return tag.WriteToStream(s);
       },
       1000 + 128},
      {"ID3v1 tag removed", Concat({audio, ID3v1Record("old")}),
       [](TStream& s) { return TID3v1Tag().RemoveFromStream(s); }, 1000},
  };
}

class CallerStream : public ::testing::Test {
 protected:
  test_util::TempDir dir_;
  // Declared after dir_, so it is built from an existing root and destroyed before it.
  test_util::ScopedTempDirectory temp_{dir_.Root()};
};

TEST_F(CallerStream, EveryWriteAndRemovalEndsLikeTheLibrarysOwnStream) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    TVectorStream callers(c.before);
    TMemoryStream own;
    // The library's stream starts from the same bytes, loaded through WriteBuffer.
    own.WriteBuffer(c.before.data(), static_cast<int64_t>(c.before.size()));

    EXPECT_EQ(c.change(own), MP3ERR_None);
    // The same change runs on both streams, so any difference afterwards comes from the stream
    // itself.
    EXPECT_EQ(c.change(callers), MP3ERR_None);

    EXPECT_EQ(callers.Size(), c.expectedSize);
    EXPECT_EQ(callers.Contents(), ContentsOf(own));
    // The audio is whole behind the new tag, or before the ID3v1 tag.
    const Bytes audio = Audio(1000);
    const Bytes& after = callers.Contents();
    // The audio must appear as one contiguous, unaltered run somewhere in the result.
    EXPECT_TRUE(std::search(after.begin(), after.end(), audio.begin(), audio.end()) != after.end());
  }
}

TEST(CallerStreamOperations, WhatTheStreamDoesNotOfferAnswersNotSupportedAndChangesNothing) {
  const Bytes before = Audio(300);
  TVectorStream stream(before);
  EXPECT_EQ(stream.ReserveSpace(10000), TStreamSupport::NotSupported);
  EXPECT_EQ(stream.InsertAtFront(4096), TStreamSupport::NotSupported);
  EXPECT_EQ(stream.CollapseAtFront(4096), TStreamSupport::NotSupported);
  EXPECT_EQ(stream.FlushToDisk(), TStreamSupport::NotSupported);
  // An insertion unit of 0 goes with InsertAtFront being unsupported.
  EXPECT_EQ(stream.InsertionUnit(), 0);
  EXPECT_EQ(stream.Contents(), before);
}

// A stream that cannot be cut says so: the removal fails instead of
// reporting success over bytes it left in place.
class TUncuttableStream : public TVectorStream {
 public:
  using TVectorStream::TVectorStream;
  // Every attempt to change the size throws, whether truncating or extending.
  void SetSize(int64_t) override { throw EWriteError("this stream cannot be cut"); }
};

TEST(CallerStreamOperations, AStreamThatCannotBeCutFailsTheID3v1RemovalWithItsReason) {
  TUncuttableStream stream(Concat({Audio(100), ID3v1Record("old")}));
  TID3v1Tag tag;
  // The thrown EWriteError surfaces as ID3ERR_Unclassified, with the exception's message kept as
  // the reason.
  EXPECT_EQ(tag.RemoveFromStream(stream), ID3ERR_Unclassified);
  EXPECT_EQ(tag.LastResult().Code, ID3ERR_Unclassified);
  EXPECT_EQ(tag.LastResult().Reason, u"this stream cannot be cut");
  // 100 audio bytes plus the 128-byte record: nothing was cut.
  EXPECT_EQ(stream.Size(), 228);
}

}  // namespace

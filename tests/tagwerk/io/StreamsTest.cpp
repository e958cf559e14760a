/*
 * Checks memory and file streams and CopyStreamData. For memory streams it covers short reads
 * against exact reads and zero fill behind the end; for both kinds, truncation at the position.
 * File streams keep a read buffer, and the tests check that it never hands out stale or foreign
 * bytes after a write through the same stream, after a copy into the file, or after another stream
 * was open before. The rest checks share-mode collisions and the file name in open errors.
 */
#include "tagwerk/io/Streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tagwerk/platform/Text.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

// Each int is cut to its low eight bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// Read returns what is there: from position 1 of 3 bytes it gets 2. ReadBuffer demands the full
// count, and from position 2 only one byte is left, so it throws.
TEST(MemoryStream, PlainReadTakesWhatThereIsAndExactReadThrows) {
  TMemoryStream stream;
  const auto data = Bytes({1, 2, 3});
  stream.WriteBuffer(data.data(), 3);
  stream.SetPosition(1);
  uint8_t out[8] = {};
  EXPECT_EQ(stream.Read(out, 8), 2);
  EXPECT_EQ(out[0], 2);
  stream.SetPosition(2);
  EXPECT_THROW(stream.ReadBuffer(out, 2), EReadError);
}

// A one-byte write at position 3 of an empty stream leaves 4 bytes, the first three zero.
TEST(MemoryStream, WritingBehindTheEndFillsTheGapWithZeros) {
  TMemoryStream stream;
  stream.SetPosition(3);
  const uint8_t byte = 9;
  stream.WriteBuffer(&byte, 1);
  EXPECT_EQ(stream.Bytes(), Bytes({0, 0, 0, 9}));
}

// TruncateStream cuts at the current position, not at the end: 10 bytes at position 5 leave 5, at
// position 4 leave 4.
TEST(TruncateStream, CutsMemoryAndFileStreamsAtTheirPosition) {
  TMemoryStream memory;
  const std::vector<uint8_t> ten(10, 7);
  memory.WriteBuffer(ten.data(), 10);
  memory.SetPosition(5);
  TruncateStream(memory);
  EXPECT_EQ(memory.Size(), 5);

  test_util::TempDir dir;
  const std::string name = dir.Path("cut.bin");
  {
    TFileStream file(platform::Utf8ToU16(name), TFileMode::CreateExclusive);
    file.WriteBuffer(ten.data(), 10);
    file.SetPosition(4);
    TruncateStream(file);
    EXPECT_EQ(file.Size(), 4);
  }
}

// The first ReadBuffer loads the stream's read buffer with the old bytes. The write at position 1
// must not leave them there, or the last read would give 2 instead of 9.
TEST(FileStream, ReadsSeeAWriteMadeThroughTheSameStream) {
  test_util::TempDir dir;
  const std::u16string name = platform::Utf8ToU16(dir.Path("rw.bin"));
  TFileStream file(name, TFileMode::CreateExclusive);
  const auto first = Bytes({1, 2, 3, 4});
  file.WriteBuffer(first.data(), 4);
  file.SetPosition(0);
  uint8_t out[4] = {};
  file.ReadBuffer(out, 2);  // fills the read buffer
  file.SetPosition(1);
  const uint8_t nine = 9;
  file.WriteBuffer(&nine, 1);
  file.SetPosition(0);
  file.ReadBuffer(out, 4);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), Bytes({1, 9, 3, 4}));
}

TEST(FileStream, ReadsAtEitherEndInAnyOrderGiveTheFileBytes) {
  // A reader looks at the start and the end of a file in turn (the tags at
  // both ends); the read buffers must hand out exactly the file's bytes
  // whichever end they hold, for files smaller and larger than a buffer.
  test_util::TempDir dir;
  struct Read {
    int64_t fromEnd;  // the offset counted from the end when negative
    int64_t count;
  };
  // Reads jump between the start and the end and cross the 65536 mark. Some start beyond the end
  // of the smaller files and must give nothing.
  const std::vector<Read> reads = {{-128, 128}, {0, 10},      {-160, 32}, {10, 4000},
                                   {-15, 15},   {-9000, 200}, {4010, 70000}, {-128, 300},
                                   {65530, 20}, {-1, 1},      {0, 200000}};
  // The sizes include empty, small, one byte either side of 65536 and several times that.
  for (const int64_t size : {int64_t{0}, int64_t{100}, int64_t{65535}, int64_t{65536},
                             int64_t{65537}, int64_t{200000}}) {
    SCOPED_TRACE("file of " + std::to_string(size) + " bytes");
    std::string content(static_cast<size_t>(size), '\0');
    // The i / 251 term shifts the pattern every 251 bytes, so it does not repeat every 256 and a
    // read from the wrong offset shows.
    for (int64_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 7 + i / 251);
    test_util::WriteFile(dir.Path("f.bin"), content);
    TFileStream file(platform::Utf8ToU16(dir.Path("f.bin")), TFileMode::ReadShareDenyWrite);
    EXPECT_EQ(file.Size(), size);
    for (const Read& read : reads) {
      // Example: size 100 and fromEnd -128 give max(0, -28) = 0, then clamp(100, 0, 128) = 100
      // bytes expected. Offset 4010 on the same file gives clamp(-3910, 0, 70000) = 0.
      const int64_t at = read.fromEnd < 0 ? std::max<int64_t>(0, size + read.fromEnd) : read.fromEnd;
      const int64_t expected = std::clamp<int64_t>(size - at, 0, read.count);
      std::string out(static_cast<size_t>(read.count), '\0');
      file.SetPosition(at);
      ASSERT_EQ(file.Read(out.data(), read.count), expected) << "at " << at;
      // min keeps substr within the content when at lies past the end.
      EXPECT_EQ(out.substr(0, expected), content.substr(std::min<size_t>(at, content.size()), expected))
          << "at " << at;
      // The position moves by the bytes actually read, not by the count asked for.
      EXPECT_EQ(file.Position(), at + expected);
    }
  }
}

TEST(FileStream, AStreamReadsOnlyItsOwnFileWhateverStreamsWereOpenBefore) {
  // Streams hand their read buffer on to the next stream opened.
  test_util::TempDir dir;
  const std::string big(100000, 'a');
  test_util::WriteFile(dir.Path("big.bin"), big);
  test_util::WriteFile(dir.Path("small.bin"), "xyz");
  test_util::WriteFile(dir.Path("empty.bin"), "");
  auto open = [&](const char* name) {
    return std::make_unique<TFileStream>(platform::Utf8ToU16(dir.Path(name)),
                                         TFileMode::ReadShareDenyWrite);
  };
  char out[8] = {};
  {
    auto first = open("big.bin");
    auto second = open("big.bin");  // both read at the same time
    ASSERT_EQ(first->Read(out, 4), 4);
    ASSERT_EQ(second->Read(out, 4), 4);
  }
  // Opened after two streams on big.bin have closed, small.bin must show only its own 3 bytes.
  auto small = open("small.bin");
  ASSERT_EQ(small->Read(out, 8), 3);
  EXPECT_EQ(std::string(out, 3), "xyz");
  small.reset();
  auto empty = open("empty.bin");
  EXPECT_EQ(empty->Read(out, 8), 0);
  // Even far past its end, an empty file reads nothing.
  empty->SetPosition(50000);
  EXPECT_EQ(empty->Read(out, 8), 0);
}

TEST(FileStream, ShareModesCollideLikeTheSystemWouldMakeThem) {
  test_util::TempDir dir;
  const std::u16string name = platform::Utf8ToU16(dir.Path("lock.bin"));
  // The writer holds write access, so a reader that denies writing cannot open the file.
  TFileStream writer(name, TFileMode::CreateExclusive);
  EXPECT_THROW(TFileStream(name, TFileMode::ReadShareDenyWrite), EFOpenError);

  const std::u16string shared = platform::Utf8ToU16(dir.Path("shared.bin"));
  { TFileStream create(shared, TFileMode::CreateExclusive); }
  // Two readers that deny writing can share the file, but an open for writing fails while either
  // of them is open.
  TFileStream reader1(shared, TFileMode::ReadShareDenyWrite);
  EXPECT_NO_THROW(TFileStream(shared, TFileMode::ReadShareDenyWrite));
  EXPECT_THROW(TFileStream(shared, TFileMode::ReadWriteShareDenyWrite), EFOpenError);
}

// The message must hold the name as given and the class name must be EFOpenError, so callers can
// report which file failed.
TEST(FileStream, OpeningAMissingFileThrowsWithTheName) {
  try {
    TFileStream file(u"/nonexistent/dir/x.mp3", TFileMode::ReadShareDenyWrite);
    FAIL() << "no exception";
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message().find("/nonexistent/dir/x.mp3"), std::string::npos);
    EXPECT_STREQ(e.ClassName(), "EFOpenError");
  }
}

}  // namespace

namespace {

// Byte i is i * 7 + seed cut to eight bits, so seeds 1 and 2 differ at every index.
std::vector<uint8_t> Pattern(size_t size, int seed) {
  std::vector<uint8_t> out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(i * 7 + seed);
  return out;
}

TEST(CopyStreamData, CopiesFromPositionToPositionBetweenAnyTwoKinds) {
  test_util::TempDir dir;
  const auto source = Pattern(300000, 1);
  TFileStream fileA(platform::Utf8ToU16(dir.Path("a")), TFileMode::CreateExclusive);
  TFileStream fileB(platform::Utf8ToU16(dir.Path("b")), TFileMode::CreateExclusive);
  TMemoryStream memory;
  fileA.WriteBuffer(source.data(), static_cast<int64_t>(source.size()));
  memory.WriteBuffer(source.data(), static_cast<int64_t>(source.size()));

  // fileB takes both of the first two copies at the same place, so the second one overwrites the
  // first with the same bytes from the memory source.
  struct Case {
    const char* name;
    TStream& from;
    TStream& to;
  };
  TMemoryStream memoryOut;
  const Case cases[] = {{"file to file", fileA, fileB}, {"memory to file", memory, fileB},
                        {"file to memory", fileA, memoryOut}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.from.SetPosition(1000);
    c.to.SetPosition(5);
    // The copy starts at each stream's own position, 1000 and 5, and moves both by the count:
    // 201000 and 200005.
    EXPECT_EQ(CopyStreamData(c.from, c.to, 200000), 200000);
    EXPECT_EQ(c.from.Position(), 201000);
    EXPECT_EQ(c.to.Position(), 200005);
    std::vector<uint8_t> copied(200000);
    c.to.SetPosition(5);
    ASSERT_EQ(c.to.Read(copied.data(), 200000), 200000);
    EXPECT_TRUE(std::equal(copied.begin(), copied.end(), source.begin() + 1000));
  }
  // A source that ends early: what there is, and the count says so.
  fileA.SetPosition(299990);
  // From 299990 only 10 of the 300000 bytes are left, and the count returned is 10, not the 100
  // asked for.
  EXPECT_EQ(CopyStreamData(fileA, fileB, 100), 10);
}

// The target's read buffer holds old bytes before the copy; a later read must see the 1000 new
// bytes CopyStreamData wrote.
TEST(CopyStreamData, AFileReadBeforeTheCopySeesTheCopiedBytes) {
  test_util::TempDir dir;
  const auto oldBytes = Pattern(1000, 1);
  const auto newBytes = Pattern(1000, 2);
  TFileStream target(platform::Utf8ToU16(dir.Path("t")), TFileMode::CreateExclusive);
  TFileStream source(platform::Utf8ToU16(dir.Path("s")), TFileMode::CreateExclusive);
  target.WriteBuffer(oldBytes.data(), 1000);
  source.WriteBuffer(newBytes.data(), 1000);
  std::vector<uint8_t> seen(1000);
  target.SetPosition(0);
  target.ReadBuffer(seen.data(), 10);  // fills the read buffer
  target.SetPosition(0);
  source.SetPosition(0);
  ASSERT_EQ(CopyStreamData(source, target, 1000), 1000);
  target.SetPosition(0);
  target.ReadBuffer(seen.data(), 1000);
  EXPECT_EQ(seen, newBytes);
}

}  // namespace

/*
 * Tests the frame's header and transport layer: identifier checks, the version-specific size
 * fields and flag bits, and how grouping bytes, data length indicators and unsynchronisation are
 * split off on reading and restored or dropped on writing. It also covers the stream-wide
 * unsynchronisation transforms. ReadFrame starts each read behind the identifier and reports where
 * the stream stopped, and Written and WrittenUnsynced capture the two write paths. Round trips
 * write twice to show that writing leaves the frame unchanged.
 */
#include "tagwerk/id3v2/ID3v2Frame.h"

#include <gtest/gtest.h>

#include <string>

#include "tagwerk/support/Exceptions.h"
#include "test_util/ID3v2Builder.h"

using namespace tagwerk;

namespace {

using test_util::Bytes;
using test_util::Concat;
using test_util::FrameBytes;
using test_util::Hex;
using test_util::ToBytes;

// Version 2 identifiers have three characters; versions 3 and 4 have four.
size_t IDLength(uint8_t version) { return version == 2 ? 3 : 4; }

// Reads a frame the way the tag does: the identifier is taken off the
// stream first, the frame reads the rest. Reports where the stream stopped.
TID3v2Frame ReadFrame(uint8_t version, const Bytes& stored, int64_t* endPosition = nullptr) {
  TMemoryStream stream;
  test_util::Fill(stream, stored);
  const size_t idLength = IDLength(version);
  // The frame takes its identifier from the stored bytes, so stored must hold at least idLength
  // bytes.
  TID3v2Frame frame(std::string(stored.begin(), stored.begin() + idLength), version);
  stream.SetPosition(static_cast<int64_t>(idLength));
  frame.ReadFromStream(stream);
  if (endPosition) *endPosition = stream.Position();
  return frame;
}

// The full frame, header included, as WriteToStream produces it.
Bytes Written(TID3v2Frame& frame) {
  TMemoryStream out;
  frame.WriteToStream(out);
  return out.Bytes();
}

// The full frame as WriteUnsyncedToStream produces it, with unsynchronisation applied.
Bytes WrittenUnsynced(TID3v2Frame& frame) {
  TMemoryStream out;
  frame.WriteUnsyncedToStream(out);
  return out.Bytes();
}

// count consecutive byte values starting at from; Range(1, 3) is 01 02 03.
Bytes Range(int from, int count) {
  Bytes out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(from + i));
  return out;
}

// An identifier is kept only if it has the version's length and only upper-case letters and
// digits. Lower case, a blank, a dash or a four-character id in version 2 is stored as X repeated.
// A new frame's header is the identifier padded with zeros: 6 bytes in version 2, 10 otherwise.
TEST(ID3v2Frame, CreateKeepsValidIdentifiersAndReplacesOthers) {
  struct Case {
    std::string id;
    uint8_t version;
    std::string stored;
  };
  const Case cases[] = {
      {"TT2", 2, "TT2"},   {"TIT2", 2, "XXX"},  {"tt2", 2, "XXX"},   {"TIT2", 3, "TIT2"},
      {"tit2", 3, "XXXX"}, {"TIT", 3, "XXXX"},  {"----", 3, "XXXX"}, {"TI 2", 4, "XXXX"},
      {"EQU2", 4, "EQU2"}, {"", 4, "XXXX"},     {"TIT22", 4, "XXXX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.id + "' version " + std::to_string(c.version));
    TID3v2Frame frame(c.id, c.version);
    EXPECT_EQ(frame.FrameIDString(), c.stored);
    Bytes header = ToBytes(c.stored);
    header.resize(c.version == 2 ? 6 : 10, 0);
    EXPECT_EQ(frame.Header(), header);
    EXPECT_EQ(frame.DataSize(), 0);
    EXPECT_TRUE(frame.Parsable());
  }
}

// A stored frame and what reading it must yield: whether the body parses, the split-off group
// byte, and the body that is left.
struct RoundTripCase {
  const char* name;
  uint8_t version;
  Bytes stored;
  bool parsable;
  uint8_t groupID;
  Bytes data;
  Bytes written;  // empty: written back exactly as stored
};

// Grouping alone splits the group byte into GroupID. Encryption, compression or an undefined
// format bit make the frame unparsable, and then the group byte and data length indicator stay in
// the body. In version 4 unsynchronisation is undone even in an unparsable frame. Its bit is
// cleared on writing, as is a data length indicator that was split off, so those frames are
// written back differently.
TEST(ID3v2Frame, ReadsAndWritesBackEachFlagCombination) {
  const RoundTripCase cases[] = {
      {"v2 plain", 2, FrameBytes(2, "TT2", ToBytes({0, 'a', 'b', 'c'})), true, 0,
       ToBytes({0, 'a', 'b', 'c'}), {}},
      {"v3 status bits are kept", 3, FrameBytes(3, "TIT2", ToBytes("abc"), 0xE0, 0), true, 0,
       ToBytes("abc"), {}},
      {"v3 empty body", 3, FrameBytes(3, "TIT2", {}), true, 0, {}, {}},
      {"v3 grouping splits off the group byte", 3,
       FrameBytes(3, "TIT2", Concat({ToBytes({0x42}), Range(1, 9)}), 0, 0x20), true, 0x42,
       Range(1, 9), {}},
      {"v3 compression keeps every byte", 3, FrameBytes(3, "TIT2", Range(0, 20), 0, 0x80), false,
       0, Range(0, 20), {}},
      {"v3 encryption keeps the group byte inside", 3, FrameBytes(3, "TIT2", Range(5, 6), 0, 0x60),
       false, 0, Range(5, 6), {}},
      {"v3 undefined format bit", 3, FrameBytes(3, "TIT2", Range(0, 3), 0, 0x01), false, 0,
       Range(0, 3), {}},
      {"v4 grouping", 4, FrameBytes(4, "TIT2", ToBytes({0x07, 'x', 'y'}), 0, 0x40), true, 0x07,
       ToBytes("xy"), {}},
      {"v4 undefined format bit", 4, FrameBytes(4, "TIT2", Range(0, 4), 0, 0x10), false, 0,
       Range(0, 4), {}},
      {"v4 undefined status bits are kept", 4, FrameBytes(4, "TIT2", ToBytes("a"), 0x8F, 0), true,
       0, ToBytes("a"), {}},
      {"v4 compression with data length indicator stays whole", 4,
       FrameBytes(4, "TIT2", Range(0, 10), 0, 0x09), false, 0, Range(0, 10), {}},
      {"v4 unsynchronisation and data length indicator are undone", 4,
       FrameBytes(4, "TIT2", ToBytes({0, 0, 0, 3, 0xFF, 0x00, 0xE0, 0x41}), 0, 0x03), true, 0,
       ToBytes({0xFF, 0xE0, 0x41}), FrameBytes(4, "TIT2", ToBytes({0xFF, 0xE0, 0x41}), 0, 0x00)},
      {"v4 grouping, unsynchronisation and data length indicator", 4,
       FrameBytes(4, "TIT2", ToBytes({0x07, 0, 0, 0, 2, 0xFF, 0x00, 0x00}), 0x20, 0x43), true,
       0x07, ToBytes({0xFF, 0x00}), FrameBytes(4, "TIT2", ToBytes({0x07, 0xFF, 0x00}), 0x20, 0x40)},
      {"v4 compressed and unsynchronised keeps its prefix but not the unsynchronisation", 4,
       FrameBytes(4, "TIT2", ToBytes({0, 0, 0, 9, 0xFF, 0x00, 0x01}), 0, 0x0B), false, 0,
       ToBytes({0, 0, 0, 9, 0xFF, 0x01}),
       FrameBytes(4, "TIT2", ToBytes({0, 0, 0, 9, 0xFF, 0x01}), 0, 0x09)},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t end = 0;
    TID3v2Frame frame = ReadFrame(c.version, c.stored, &end);
    // Reading must stop exactly at the frame's end, even where unsynchronisation made the stored
    // body longer than the data.
    EXPECT_EQ(end, static_cast<int64_t>(c.stored.size())) << "stream not left behind the frame";
    EXPECT_EQ(frame.Parsable(), c.parsable);
    EXPECT_EQ(frame.GroupID(), c.groupID);
    EXPECT_EQ(Hex(frame.Data()), Hex(c.data));
    EXPECT_EQ(frame.DataSize(), static_cast<int32_t>(c.data.size()));
    // An empty written field means an exact round trip; otherwise it holds the frame without the
    // flags and prefixes the writer drops.
    const Bytes expected = c.written.empty() ? c.stored : c.written;
    EXPECT_EQ(Hex(Written(frame)), Hex(expected));
    EXPECT_EQ(Hex(Written(frame)), Hex(expected)) << "second write differs";
  }
}

TEST(ID3v2Frame, FlagGettersFollowTheVersionsBitLayout) {
  // Order: tag alter, file alter, read only, compression, encryption,
  // grouping, unsynchronisation, data length indicator, unknown status,
  // unknown format bits.
  struct Case {
    uint8_t version;
    uint8_t status;
    uint8_t format;
    const char* expected;
  };
  const Case cases[] = {
      {2, 0, 0, "1100000000"},    {3, 0x00, 0x00, "1100000000"},
      {3, 0x80, 0x00, "0100000000"}, {3, 0x40, 0x00, "1000000000"},
      {3, 0x20, 0x00, "1110000000"}, {3, 0x1F, 0x00, "1100000010"},
      {3, 0x00, 0x80, "1101000000"}, {3, 0x00, 0x40, "1100100000"},
      {3, 0x00, 0x20, "1100010000"}, {3, 0x00, 0x02, "1100000001"},
      {3, 0x00, 0x01, "1100000001"}, {4, 0x40, 0x00, "0100000000"},
      {4, 0x20, 0x00, "1000000000"}, {4, 0x10, 0x00, "1110000000"},
      {4, 0x80, 0x00, "1100000010"}, {4, 0x0F, 0x00, "1100000010"},
      {4, 0x00, 0x08, "1101000000"}, {4, 0x00, 0x04, "1100100000"},
      {4, 0x00, 0x40, "1100010000"}, {4, 0x00, 0x02, "1100001000"},
      {4, 0x00, 0x01, "1100000100"}, {4, 0x00, 0x10, "1100000001"},
      {4, 0x00, 0x80, "1100000001"}, {4, 0x00, 0x20, "1100000001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version) + " status " + std::to_string(c.status) +
                 " format " + std::to_string(c.format));
    // Five body bytes leave room for a group byte and a data length indicator.
    const std::string id = c.version == 2 ? "TT2" : "TIT2";
    // Version 3 status has tag alter 0x80, file alter 0x40 and read only 0x20. Its format has
    // compression 0x80, encryption 0x40 and grouping 0x20. Version 4 moves the status bits one
    // place right. Its format has grouping 0x40, compression 0x08, encryption 0x04,
    // unsynchronisation 0x02 and data length indicator 0x01. Other bits count as unknown, and both
    // preservation getters are true while their bit is clear.
    TID3v2Frame frame = ReadFrame(c.version, FrameBytes(c.version, id, Bytes(5, 0x11), c.status, c.format));
    std::string actual;
    for (bool flag : {frame.GetFlagTagAlterPreservation(), frame.GetFlagFileAlterPreservation(),
                      frame.GetFlagReadOnly(), frame.GetFlagCompression(),
                      frame.GetFlagEncryption(), frame.GetFlagGroupingIndentity(),
                      frame.GetFlagUnsynchronisation(), frame.GetFlagDataLengthIndicator(),
                      frame.GetFlagUnknownStatus(), frame.GetFlagUnknownEncoding()})
      actual += flag ? '1' : '0';
    EXPECT_EQ(actual, c.expected);
  }
}

TEST(ID3v2Frame, SizeFieldsDecodeAndEncodePerVersion) {
  struct Case {
    uint8_t version;
    Bytes sizeBytes;
    int32_t size;
    Bytes writtenSizeBytes;
  };
  // Version 2 sizes take 3 bytes, version 3 four plain bytes, and version 4 four syncsafe bytes of
  // 7 bits each, so 00 00 02 01 is 2*128+1 = 257. A version 4 byte 0x80 keeps its full weight,
  // 1*128+128 = 256, and is written back syncsafe as 00 00 02 00. Version 3 reads 01 80 as 384.
  const Case cases[] = {
      {2, ToBytes({0x00, 0x01, 0x01}), 257, ToBytes({0x00, 0x01, 0x01})},
      {3, ToBytes({0x00, 0x00, 0x01, 0x01}), 257, ToBytes({0x00, 0x00, 0x01, 0x01})},
      {4, ToBytes({0x00, 0x00, 0x02, 0x01}), 257, ToBytes({0x00, 0x00, 0x02, 0x01})},
      // A top bit in a version 4 size byte counts with the byte's own weight.
      {4, ToBytes({0x00, 0x00, 0x01, 0x80}), 256, ToBytes({0x00, 0x00, 0x02, 0x00})},
      {3, ToBytes({0x00, 0x00, 0x01, 0x80}), 384, ToBytes({0x00, 0x00, 0x01, 0x80})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version) + " size " + Hex(c.sizeBytes));
    const std::string id = c.version == 2 ? "TT2" : "TIT2";
    const Bytes flags = c.version == 2 ? Bytes{} : Bytes{0, 0};
    const Bytes trailing = ToBytes("NEXT");
    const Bytes stored =
        Concat({ToBytes(id), c.sizeBytes, flags, Bytes(static_cast<size_t>(c.size), 0x33), trailing});
    int64_t end = 0;
    TID3v2Frame frame = ReadFrame(c.version, stored, &end);
    EXPECT_EQ(frame.DataSize(), c.size);
    // The read consumes exactly the declared body and leaves the trailing NEXT unread.
    EXPECT_EQ(end, static_cast<int64_t>(stored.size() - trailing.size()));
    const Bytes written = Written(frame);
    EXPECT_EQ(Hex(Bytes(written.begin() + static_cast<ptrdiff_t>(id.size()),
                        written.begin() + static_cast<ptrdiff_t>(id.size() + c.sizeBytes.size()))),
              Hex(c.writtenSizeBytes));
  }
}

TEST(ID3v2Frame, BadInputFailsWithReadOrRangeErrors) {
  enum Outcome { kReadsFine, kReadError, kRangeError };
  struct Case {
    const char* name;
    uint8_t version;
    Bytes stored;
    Outcome outcome;
  };
  // A header cut inside the size field reads as an empty frame, and any other cut header or body
  // is a read error. Sizes of 2^31 and above, a grouping flag with no byte for the group ID, a
  // data length indicator that does not fit, and unsynchronised data shorter than their prefixes
  // are range errors.
  const Case cases[] = {
      {"header cut inside the size reads as size 0", 3, ToBytes({'T', 'I', 'T', '2', 0, 0}),
       kReadsFine},
      {"header cut behind the size", 3, ToBytes({'T', 'I', 'T', '2', 0, 0, 0, 5}), kReadError},
      {"v2 body cut short", 2, FrameBytes(2, "TT2", ToBytes("abc"), 0, 0, 4), kReadError},
      {"v3 body cut short", 3, FrameBytes(3, "TIT2", Range(0, 5), 0, 0, 10), kReadError},
      {"v4 size far beyond the source", 4, FrameBytes(4, "TIT2", Range(0, 4), 0, 0, 0x0FFFFFFF),
       kReadError},
      {"v3 size of 2^31 is negative", 3, FrameBytes(3, "TIT2", Range(0, 4), 0, 0, 0x80000000u),
       kRangeError},
      {"v3 negative size, compressed", 3,
       FrameBytes(3, "TIT2", Range(0, 4), 0, 0x80, 0xFFFFFFF0u), kRangeError},
      {"v3 grouping without room for the group byte", 3,
       FrameBytes(3, "TIT2", {}, 0, 0x20), kRangeError},
      {"v4 data length indicator larger than the size", 4,
       FrameBytes(4, "TIT2", Range(1, 3), 0, 0x01), kRangeError},
      {"v4 unsynchronised data shorter than its prefixes", 4,
       FrameBytes(4, "TIT2", ToBytes({0xFF, 0x00, 0x01, 0x02}), 0, 0x03), kRangeError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    switch (c.outcome) {
      case kReadsFine: EXPECT_EQ(ReadFrame(c.version, c.stored).DataSize(), 0); break;
      case kReadError: EXPECT_THROW(ReadFrame(c.version, c.stored), EReadError); break;
      case kRangeError: EXPECT_THROW(ReadFrame(c.version, c.stored), ERangeError); break;
    }
  }
}

TEST(ID3v2Frame, UnsynchronisedBodyReachingPastTheSourceEndsInZeros) {
  struct Case {
    Bytes present;
    uint32_t declared;
    Bytes data;
  };
  // A version 4 unsynchronised frame that declares more than the source holds does not fail like
  // the cut bodies above. The missing bytes count as zeros until the declared size is used up: 'A'
  // 'B' declared as 6 gives four zeros.
  const Case cases[] = {
      {ToBytes("AB"), 6, ToBytes({'A', 'B', 0, 0, 0, 0})},
      // The first missing zero pairs with the final FF and is dropped.
      {ToBytes({'A', 0xFF}), 6, ToBytes({'A', 0xFF, 0, 0, 0})},
      {{}, 3, ToBytes({0, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.present));
    TID3v2Frame frame = ReadFrame(4, FrameBytes(4, "TIT2", c.present, 0, 0x02, c.declared));
    EXPECT_EQ(Hex(frame.Data()), Hex(c.data));
  }
}

TEST(ID3v2Frame, WriteUnsyncedSetsTheFlagOnlyWhenBytesWereInserted) {
  struct Case {
    const char* name;
    uint8_t version;
    Bytes stored;
    Bytes written;
  };
  // WriteUnsyncedToStream unsynchronises the group byte and the body in one pass. It sets the
  // version 4 bit 0x02 only when a zero was inserted, clears it otherwise, and leaves out the data
  // length indicator. Version 3 frames have no such bit, so only their bytes change.
  const Case cases[] = {
      {"nothing to insert clears the bit", 4,
       FrameBytes(4, "TIT2", ToBytes({0x11, 'a', 'b', 'c'}), 0, 0x42),
       FrameBytes(4, "TIT2", ToBytes({0x11, 'a', 'b', 'c'}), 0, 0x40)},
      {"group byte and body are unsynchronised together", 4,
       FrameBytes(4, "TIT2", ToBytes({0xFF, 0xE0, 0x01, 0xFF}), 0, 0x40),
       FrameBytes(4, "TIT2", ToBytes({0xFF, 0x00, 0xE0, 0x01, 0xFF, 0x00}), 0, 0x42)},
      {"data length indicator is dropped", 4,
       FrameBytes(4, "TIT2", ToBytes({0, 0, 0, 2, 0xFF, 0x00, 0x00}), 0, 0x03),
       FrameBytes(4, "TIT2", ToBytes({0xFF, 0x00, 0x00}), 0, 0x02)},
      {"version 3 has no bit to set", 3, FrameBytes(3, "TIT2", ToBytes({0xFF, 0xF0}), 0, 0),
       FrameBytes(3, "TIT2", ToBytes({0xFF, 0x00, 0xF0}), 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TID3v2Frame frame = ReadFrame(c.version, c.stored);
    const Bytes written = WrittenUnsynced(frame);
    EXPECT_EQ(Hex(written), Hex(c.written));
    EXPECT_EQ(Hex(WrittenUnsynced(frame)), Hex(written)) << "second write differs";
    if (c.version == 4) {  // what was written reads back to the same content
      TID3v2Frame reread = ReadFrame(4, written);
      EXPECT_EQ(Hex(reread.Data()), Hex(frame.Data()));
      EXPECT_EQ(reread.GroupID(), frame.GroupID());
    }
  }
}

TEST(ID3v2Frame, SetDataReplacesTheBodyAndKeepsTheFlags) {
  TID3v2Frame frame = ReadFrame(3, FrameBytes(3, "TIT2", ToBytes("old"), 0x20, 0x80));
  TMemoryStream source;
  test_util::Fill(source, Bytes(300, 0x5A));
  source.SetPosition(123);  // SetData takes the whole stream regardless
  frame.SetData(source);
  // SetData rewrites the size field (300 is 00 00 01 2C) but keeps status 0x20 and the compression
  // bit, so the frame stays unparsable.
  EXPECT_EQ(frame.DataSize(), 300);
  const TBuffer header = frame.Header();
  EXPECT_EQ(Hex(Bytes(header.begin() + 4, header.end())),
            Hex(ToBytes({0x00, 0x00, 0x01, 0x2C, 0x20, 0x80})));
  EXPECT_FALSE(frame.Parsable());

  TMemoryStream out;
  const Bytes lead = ToBytes("lead");
  out.WriteBuffer(lead.data(), 4);
  // GetData appends the body at the stream's position: 4 lead bytes plus 300 give 304.
  frame.GetData(out);
  EXPECT_EQ(out.Size(), 304);
  EXPECT_EQ(out.Bytes()[4], 0x5A);

  // A new frame's body is empty, so GetData writes nothing.
  TID3v2Frame empty("TIT2", 3);
  TMemoryStream untouched;
  empty.GetData(untouched);
  EXPECT_EQ(untouched.Size(), 0);
}

TEST(ID3v2Frame, GroupingCanBeSwitchedOnExceptInVersion2) {
  TID3v2Frame frame("TIT2", 3);
  TMemoryStream body;
  test_util::Fill(body, ToBytes("ab"));
  frame.SetData(body);
  // The group byte is written in front of the body only while the grouping flag is on; switching
  // the flag off drops it from the output.
  frame.SetGroupID(0x99);
  frame.SetFlagGroupingIndentity(true);
  EXPECT_EQ(Hex(Written(frame)), Hex(FrameBytes(3, "TIT2", ToBytes({0x99, 'a', 'b'}), 0, 0x20)));
  frame.SetFlagGroupingIndentity(false);
  EXPECT_EQ(Hex(Written(frame)), Hex(FrameBytes(3, "TIT2", ToBytes("ab"))));

  // Version 2 frames have no flags, so the setter has no effect and the header keeps its plain
  // form.
  TID3v2Frame old("TT2", 2);
  old.SetFlagGroupingIndentity(true);
  EXPECT_FALSE(old.GetFlagGroupingIndentity());
  EXPECT_EQ(Hex(Written(old)), Hex(FrameBytes(2, "TT2", {})));
}

struct TransformCase {
  Bytes input;
  Bytes output;
  bool inserted;
};

// A zero goes after FF when the next byte is 00, 0xE0 or above, or another FF, or when FF ends the
// data; FF 7F and FF DF stay as they are. The return value tells whether any zero was inserted.
TEST(Unsynchronisation, InsertsAZeroAfterFFBeforeZeroOrHighBytesAndAtTheEnd) {
  const TransformCase cases[] = {
      {ToBytes({0xFF, 0xE0}), ToBytes({0xFF, 0x00, 0xE0}), true},
      {ToBytes({0xFF, 0x00}), ToBytes({0xFF, 0x00, 0x00}), true},
      {ToBytes({0xFF}), ToBytes({0xFF, 0x00}), true},
      {ToBytes({0xFF, 0x7F}), ToBytes({0xFF, 0x7F}), false},
      {ToBytes({0xFF, 0xDF}), ToBytes({0xFF, 0xDF}), false},
      {ToBytes({0xFF, 0xFF}), ToBytes({0xFF, 0x00, 0xFF, 0x00}), true},
      {ToBytes({0x12, 0xFE, 0x00}), ToBytes({0x12, 0xFE, 0x00}), false},
      {{}, {}, false},
  };
  for (const TransformCase& c : cases) {
    SCOPED_TRACE(Hex(c.input));
    TMemoryStream source;
    test_util::Fill(source, c.input);
    TMemoryStream destination;
    EXPECT_EQ(UnsynchroniseStream(source, destination), c.inserted);
    EXPECT_EQ(Hex(destination.Bytes()), Hex(c.output));
  }
}

// Reading drops the byte after each FF when it is a zero and leaves everything else, consuming
// exactly the count given from the source.
TEST(Unsynchronisation, ReadingDropsTheZeroBehindEveryFF) {
  const TransformCase cases[] = {
      {ToBytes({0xFF, 0x00, 0x00}), ToBytes({0xFF, 0x00}), false},
      {ToBytes({0xFF, 0x00, 0xFF, 0x00}), ToBytes({0xFF, 0xFF}), false},
      {ToBytes({0xFF, 0xFF, 0x00}), ToBytes({0xFF, 0xFF}), false},
      {ToBytes({0xFF, 0x01}), ToBytes({0xFF, 0x01}), false},
      {ToBytes({0x00, 0xFF}), ToBytes({0x00, 0xFF}), false},
      {{}, {}, false},
  };
  for (const TransformCase& c : cases) {
    SCOPED_TRACE(Hex(c.input));
    TMemoryStream source;
    test_util::Fill(source, c.input);
    TMemoryStream destination;
    ReadUnsynchronisedData(source, destination, static_cast<int64_t>(c.input.size()));
    EXPECT_EQ(Hex(destination.Bytes()), Hex(c.output));
    EXPECT_EQ(source.Position(), static_cast<int64_t>(c.input.size()));
  }
}

TEST(Unsynchronisation, ReadingPastTheSourceCountsZeros) {
  TMemoryStream source;
  test_util::Fill(source, ToBytes({'A', 0xFF}));
  TMemoryStream destination;
  // Asked for 5 bytes from a 2-byte source, the three missing bytes count as zeros. The first
  // follows FF and is dropped, leaving A FF 00 00.
  ReadUnsynchronisedData(source, destination, 5);
  EXPECT_EQ(Hex(destination.Bytes()), Hex(ToBytes({'A', 0xFF, 0x00, 0x00})));
}

TEST(Unsynchronisation, PairsSplitAcrossLargeBlocksAreStillSeen) {
  // FF at the last byte of a 64 KiB block, its partner at the first of the next.
  for (size_t ffAt : {size_t{65535}, size_t{65536}, size_t{131071}}) {
    SCOPED_TRACE(ffAt);
    Bytes plain(200000, 0x41);
    plain[ffAt] = 0xFF;
    plain[ffAt + 1] = 0xE5;
    TMemoryStream source;
    test_util::Fill(source, plain);
    TMemoryStream unsynced;
    ASSERT_TRUE(UnsynchroniseStream(source, unsynced));
    // One inserted zero grows the data by one byte, and it sits right behind the FF.
    ASSERT_EQ(unsynced.Size(), static_cast<int64_t>(plain.size() + 1));
    EXPECT_EQ(unsynced.Bytes()[ffAt + 1], 0x00);

    unsynced.SetPosition(0);
    TMemoryStream restored;
    ReadUnsynchronisedData(unsynced, restored, unsynced.Size());
    EXPECT_TRUE(restored.Bytes() == plain);
  }
}

TEST(Unsynchronisation, RoundTripRestoresEveryBytePattern) {
  Bytes plain;
  // Each value a, in steps of 15, is followed by a byte at or near a threshold and then FF. So FF
  // meets every kind of successor, including FF itself when a is 255, and also ends the data.
  for (int a = 0; a < 256; a += 15) {
    for (int b : {0x00, 0x01, 0x7F, 0xDF, 0xE0, 0xFE, 0xFF})
      plain.insert(plain.end(), {uint8_t(a), uint8_t(b), 0xFF});
  }
  TMemoryStream source;
  test_util::Fill(source, plain);
  TMemoryStream unsynced;
  UnsynchroniseStream(source, unsynced);
  const Bytes& stored = unsynced.Bytes();
  // No FF may be followed by 0xE0 or above in the result, since that pair would read as a sync.
  for (size_t i = 0; i + 1 < stored.size(); ++i) {
    if (stored[i] == 0xFF) {
      EXPECT_LT(stored[i + 1], 0xE0) << "false sync at " << i;
    }
  }
  unsynced.SetPosition(0);
  TMemoryStream restored;
  ReadUnsynchronisedData(unsynced, restored, unsynced.Size());
  EXPECT_EQ(Hex(restored.Bytes()), Hex(plain));
}

}  // namespace

/*
 * Checks the recovery record that TRecoveryRecord::Serialize writes and TRecoveryRecord::Parse
 * reads back. It covers fields surviving the round trip, and refusal of records that are cut
 * short, altered, point their side file outside the directory or hold steps that could not have
 * run. It also checks which file sizes SizePossible admits, a first-format record built byte by
 * byte, and the record name RecordNameFor gives. Most tests start from Sample and change one part,
 * then serialize and parse again.
 */
#include "tagwerk/io/RecoveryRecord.h"

#include <gtest/gtest.h>

#include <string>

using namespace tagwerk;

namespace {

// The steps chain: each SizeBefore is the size the step before left, 600000 + 8192 inserted =
// 608192, then 608192 - 4096 collapsed = 604096. The side offsets 0, 128 and 4224 = 128 + 4096 fit
// the 128 saved bytes and the 4096 collapsed bytes lying one after the other in the copy.
TRecoveryRecord Sample() {
  TRecoveryRecord record;
  record.Identity = {0x0102030405060708ull, 42};
  record.OriginalSize = 600000;
  record.LowestSize = 500000;
  record.HighestSize = 700000;
  record.SideName = u".song.mp3.0123abcd.tonleim-copy";
  using TKind = TJournalStep::TKind;
  record.Steps = {{TKind::SavedRange, 599872, 128, 0, 600000},
                  {TKind::InsertedAtFront, 0, 8192, 0, 600000},
                  {TKind::CollapsedAtFront, 0, 4096, 128, 608192},
                  {TKind::SavedRange, 4096, 595904, 4224, 604096}};
  return record;
}

TEST(RecoveryRecord, WhatIsStoredReadsBackTheSame) {
  // The two low bits of state give all four pairs of Finished and Created, so each flag is checked
  // both alone and together with the other.
  for (const int state : {0, 1, 2, 3}) {
    const bool finished = (state & 1) != 0;
    const bool created = (state & 2) != 0;
    TRecoveryRecord record = Sample();
    record.Finished = finished;
    record.Created = created;
    TRecoveryRecord back;
    ASSERT_TRUE(TRecoveryRecord::Parse(record.Serialize(), back));
    EXPECT_EQ(back.Identity, record.Identity);
    EXPECT_EQ(back.OriginalSize, record.OriginalSize);
    EXPECT_EQ(back.LowestSize, record.LowestSize);
    EXPECT_EQ(back.HighestSize, record.HighestSize);
    EXPECT_EQ(back.Finished, finished);
    EXPECT_EQ(back.Created, created);
    EXPECT_EQ(back.SideName, record.SideName);
    ASSERT_EQ(back.Steps.size(), 4u);
    EXPECT_EQ(back.Steps[1].Kind, TJournalStep::TKind::InsertedAtFront);
    EXPECT_EQ(back.Steps[1].Length, 8192);
    EXPECT_EQ(back.Steps[2].Kind, TJournalStep::TKind::CollapsedAtFront);
    EXPECT_EQ(back.Steps[2].SideOffset, 128);
    EXPECT_EQ(back.Steps[2].SizeBefore, 608192);
    EXPECT_EQ(back.Steps[3].Kind, TJournalStep::TKind::SavedRange);
    EXPECT_EQ(back.Steps[3].FileOffset, 4096);
    EXPECT_EQ(back.Steps[3].Length, 595904);
    EXPECT_EQ(back.Steps[3].SideOffset, 4224);
    EXPECT_EQ(back.Steps[3].SizeBefore, 604096);
  }
}

// A record cut short at any byte (a stop while it was written), or with
// any byte changed, is no record.
TEST(RecoveryRecord, ATornOrAlteredRecordIsRefused) {
  // Every proper prefix, the empty one included, and every single flipped bit (bit 4 of each byte)
  // must fail Parse, and so must one extra byte at the end.
  const std::string stored = Sample().Serialize();
  TRecoveryRecord back;
  for (size_t length = 0; length < stored.size(); ++length)
    EXPECT_FALSE(TRecoveryRecord::Parse(stored.substr(0, length), back)) << length;
  for (size_t at = 0; at < stored.size(); ++at) {
    std::string altered = stored;
    altered[at] = static_cast<char>(altered[at] ^ 0x10);
    EXPECT_FALSE(TRecoveryRecord::Parse(altered, back)) << at;
  }
  EXPECT_FALSE(TRecoveryRecord::Parse(stored + "x", back));
}

// Each name either climbs out of the target's directory, is absolute or names nothing; Serialize
// writes it anyway, and only Parse refuses it.
TEST(RecoveryRecord, ASideFileElsewhereIsRefused) {
  for (const std::u16string name : {u"../elsewhere", u"/tmp/x", u"", u".."}) {
    TRecoveryRecord record = Sample();
    record.SideName = name;
    TRecoveryRecord back;
    EXPECT_FALSE(TRecoveryRecord::Parse(record.Serialize(), back));
  }
}

// Sample allows 500000 to 700000 bytes with both bounds included, so one byte beyond either end is
// refused.
TEST(RecoveryRecord, SizesTheChangeCanLeave) {
  const TRecoveryRecord record = Sample();
  EXPECT_TRUE(record.SizePossible(600000));
  EXPECT_TRUE(record.SizePossible(500000));
  EXPECT_TRUE(record.SizePossible(700000));
  EXPECT_FALSE(record.SizePossible(499999));
  EXPECT_FALSE(record.SizePossible(700001));
}

// After a shift at the front, only its two sizes are possible: the size
// is what tells recovery whether it ran.
TEST(RecoveryRecord, AFrontShiftLastAllowsItsTwoSizesOnly) {
  using TKind = TJournalStep::TKind;
  // With an insertion at the front as the last step, only its SizeBefore 600000 and 600000 + 8192
  // = 608192 pass. 604096 and HighestSize 700000 lie within the bounds and are still refused.
  TRecoveryRecord record = Sample();
  record.Steps = {{TKind::SavedRange, 0, 4096, 0, 600000},
                  {TKind::InsertedAtFront, 0, 8192, 0, 600000}};
  record.HighestSize = 700000;
  EXPECT_TRUE(record.SizePossible(600000));
  EXPECT_TRUE(record.SizePossible(608192));
  EXPECT_FALSE(record.SizePossible(604096));
  EXPECT_FALSE(record.SizePossible(700000));
  record.Finished = true;  // nothing is undone then
  EXPECT_TRUE(record.SizePossible(700000));
}

TEST(RecoveryRecord, StepsThatCannotHaveRunAreRefused) {
  using TKind = TJournalStep::TKind;
  struct Case {
    const char* name;
    TJournalStep step;
  };
  // Each step below is the only step of the record and makes Parse fail on its own.
  const Case cases[] = {
      {"a shift elsewhere than at the start", {TKind::InsertedAtFront, 4096, 4096, 0, 600000}},
      {"a shift of nothing", {TKind::InsertedAtFront, 0, 0, 0, 600000}},
      {"a collapse of the whole file", {TKind::CollapsedAtFront, 0, 600000, 0, 600000}},
      {"an unknown kind", {static_cast<TKind>(4), 0, 4096, 0, 600000}},
      {"a step on a file of no known size", {TKind::SavedRange, 0, 4096, 0, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRecoveryRecord record = Sample();
    record.Steps = {c.step};
    TRecoveryRecord back;
    EXPECT_FALSE(TRecoveryRecord::Parse(record.Serialize(), back));
  }
  // A step written after a shift found the file as the shift left it.
  TRecoveryRecord record = Sample();
  // After 8192 bytes inserted into 600000, the next step must carry SizeBefore 608192; 600000 is
  // refused.
  record.Steps = {{TKind::InsertedAtFront, 0, 8192, 0, 600000},
                  {TKind::SavedRange, 0, 4096, 0, 600000}};
  TRecoveryRecord back;
  EXPECT_FALSE(TRecoveryRecord::Parse(record.Serialize(), back));
  record.Steps[1].SizeBefore = 608192;
  EXPECT_TRUE(TRecoveryRecord::Parse(record.Serialize(), back));
}

// Standard reflected CRC-32 (polynomial 0xEDB88320, initial value and final xor all ones), written
// out here so the hand-built record carries the checksum Parse checks.
uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

// Appends the low `bytes` bytes of value, least significant first.
void Put(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A record of the first format (saved ranges only) left by an older
// version is still put back.
TEST(RecoveryRecord, ARecordOfTheFirstFormatIsRead) {
  // The header holds two bytes that are not text, so the length is given explicitly.
  std::string stored("TLUNDO\0\1", 8);
  // Identity 7 and 42 come back as the TFileIdentity checked below, and the three sizes follow it.
  for (const uint64_t value : {7, 42, 600000, 600000, 700000}) Put(stored, value, 8);
  Put(stored, 0, 4);  // running
  Put(stored, 2, 4);  // ranges
  const std::string name = ".song.mp3.0123abcd.tonleim-copy";
  // The name's length as four bytes, then its bytes with no terminator.
  Put(stored, name.size(), 4);
  stored += name;
  // Two ranges of three values each, (0, 4096, 0) and (4096, 595904, 4096): file offset, length
  // and side offset, as the checks on the second step confirm. No size is stored per range.
  for (const uint64_t value : {0, 4096, 0, 4096, 595904, 4096}) Put(stored, value, 8);
  // The checksum covers every byte before it and closes the record.
  Put(stored, Crc32(stored), 4);
  TRecoveryRecord back;
  ASSERT_TRUE(TRecoveryRecord::Parse(stored, back));
  EXPECT_EQ(back.Identity, (TFileIdentity{7, 42}));
  ASSERT_EQ(back.Steps.size(), 2u);
  EXPECT_EQ(back.Steps[1].Kind, TJournalStep::TKind::SavedRange);
  EXPECT_EQ(back.Steps[1].FileOffset, 4096);
  EXPECT_EQ(back.Steps[1].Length, 595904);
  // Without a stored size, the step gets -1 for SizeBefore.
  EXPECT_EQ(back.Steps[1].SizeBefore, -1);
  // With only saved ranges and no front shift, the upper bound 700000 stays possible.
  EXPECT_TRUE(back.SizePossible(700000));
}

// The record takes the target's name with a leading dot and the .tonleim-undo suffix, in the
// target's own directory, with spaces and separators kept.
TEST(RecoveryRecord, TheRecordSitsBesideTheTarget) {
  EXPECT_EQ(RecordNameFor(u"song.mp3"), u".song.mp3.tonleim-undo");
#ifdef _WIN32
  EXPECT_EQ(RecordNameFor(u"C:\\music\\song.mp3"), u"C:\\music\\.song.mp3.tonleim-undo");
#else
  EXPECT_EQ(RecordNameFor(u"/music/a b/song.mp3"), u"/music/a b/.song.mp3.tonleim-undo");
#endif
}

}  // namespace

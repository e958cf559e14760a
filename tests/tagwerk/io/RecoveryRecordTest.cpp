#include "tagwerk/io/RecoveryRecord.h"

#include <gtest/gtest.h>

#include <string>

using namespace tagwerk;

namespace {

TRecoveryRecord Sample() {
  TRecoveryRecord record;
  record.Identity = {0x0102030405060708ull, 42};
  record.OriginalSize = 600000;
  record.LowestSize = 500000;
  record.HighestSize = 700000;
  record.SideName = u".song.mp3.0123abcd.tonleim-copy";
  record.Ranges = {{599872, 128, 0}, {0, 4096, 128}, {4096, 595904, 4224}};
  return record;
}

TEST(RecoveryRecord, WhatIsStoredReadsBackTheSame) {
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
    ASSERT_EQ(back.Ranges.size(), 3u);
    EXPECT_EQ(back.Ranges[2].FileOffset, 4096);
    EXPECT_EQ(back.Ranges[2].Length, 595904);
    EXPECT_EQ(back.Ranges[2].SideOffset, 4224);
  }
}

// A record cut short at any byte (a stop while it was written), or with
// any byte changed, is no record.
TEST(RecoveryRecord, ATornOrAlteredRecordIsRefused) {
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

TEST(RecoveryRecord, ASideFileElsewhereIsRefused) {
  for (const std::u16string name : {u"../elsewhere", u"/tmp/x", u"", u".."}) {
    TRecoveryRecord record = Sample();
    record.SideName = name;
    TRecoveryRecord back;
    EXPECT_FALSE(TRecoveryRecord::Parse(record.Serialize(), back));
  }
}

TEST(RecoveryRecord, SizesTheChangeCanLeave) {
  const TRecoveryRecord record = Sample();
  EXPECT_TRUE(record.SizePossible(600000));
  EXPECT_TRUE(record.SizePossible(500000));
  EXPECT_TRUE(record.SizePossible(700000));
  EXPECT_FALSE(record.SizePossible(499999));
  EXPECT_FALSE(record.SizePossible(700001));
}

TEST(RecoveryRecord, TheRecordSitsBesideTheTarget) {
  EXPECT_EQ(RecordNameFor(u"song.mp3"), u".song.mp3.tonleim-undo");
#ifdef _WIN32
  EXPECT_EQ(RecordNameFor(u"C:\\music\\song.mp3"), u"C:\\music\\.song.mp3.tonleim-undo");
#else
  EXPECT_EQ(RecordNameFor(u"/music/a b/song.mp3"), u"/music/a b/.song.mp3.tonleim-undo");
#endif
}

}  // namespace

// The record planned whole: one record, written right before the file's
// first change, and no more flushes than the path needs; a record that
// outlives its change, or whose change never began, puts nothing back; a
// copy no record names goes; a record still finds its file when the
// file's identity changed (a FAT volume mounted again), by its sizes and
// the bytes no step touches.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "tagwerk/audio/MP3File.h"
#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/io/ChangeJournal.h"
#include "tagwerk/io/RecoveryRecord.h"
#include "tagwerk/platform/FaultHook.h"
#include "tagwerk/platform/Text.h"
#include "test_util/MpegFrames.h"
#include "test_util/ShiftingDir.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

// The flushes are counted through the fault hook, which only the tests'
// copy of the library carries.
#ifdef TONLEIM_FAULT_HOOKS
int gFlushes = 0;

bool CountFlushes(platform::FileOperation operation, int64_t, int64_t) {
  if (operation == platform::FileOperation::Sync) ++gFlushes;
  return false;
}
#endif

int NamesIn(const std::string& dir) {
  int names = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++names;
  return names;
}

std::u16string U16(const std::string& text) { return platform::Utf8ToU16(text); }

#ifdef TONLEIM_FAULT_HOOKS
TEST(RecordPlan, ATagWriteFlushesNoMoreThanItsPathNeeds) {
  const struct {
    const char* name;
    size_t padding;
    int frames;        // audio behind the tag
    size_t title;      // length of the new title
    bool shifting;     // on a file system that inserts blocks at the front
    int budget;
    // With an ID3v1 tag behind the audio, both tags changed at once
    // (TMP3File, id3_both): set, or removed.
    bool bothTags = false;
    bool remove = false;
  } cases[] = {
      {"in the padding", 2048, 40, 20, false, 3},
      {"grown, the audio moves, little saved", 10, 40, 3000, false, 3},
      {"grown, the audio moves into the copy", 10, 500, 3000, false, 5},
      {"grown, blocks inserted at the front", 10, 3000, 3000, true, 5},
      {"both tags set, in the padding", 2048, 40, 20, false, 3, true},
      {"both tags set, grown, the audio moves into the copy", 10, 500, 3000, false, 5, true},
      {"both tags set, grown, blocks inserted at the front", 10, 3000, 3000, true, 5, true},
      {"both tags removed", 2048, 40, 0, false, 5, true, true},
      {"both tags removed, the audio moves into the copy", 2048, 500, 0, false, 5, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string base;
    if (c.shifting) {
      std::string reason;
      base = test_util::ShiftingDirectory(&reason);
      if (base.empty()) {
        std::cout << "skipped: " << reason << "\n";
        continue;
      }
    }
    auto dir = c.shifting ? std::make_unique<test_util::TempDir>(base) : std::make_unique<test_util::TempDir>();
    const std::string path = dir->Path("f.mp3");
    const std::string audio = test_util::CbrFrames(c.frames, 0x21);
    const std::string v1 = c.bothTags ? test_util::ID3v1Tag("Alt") : "";
    test_util::WriteFile(path, test_util::ID3v2TitleTag("Alt", c.padding) + audio + v1);
    const std::u16string title(c.title, u'n');

    gFlushes = 0;
    if (c.bothTags) {
      TMP3File file;
      ASSERT_EQ(file.ReadFromFile(U16(path)), FileErr_None);
      file.SetTagWriteMode(id3_both);
      file.SetTagDeleteMode(id3_del_both);
      file.SetTitle(title);
      platform::SetFaultHook(CountFlushes);
      const TAudioError result = c.remove ? file.RemoveFromFile(U16(path)) : file.WriteToFile(U16(path));
      platform::SetFaultHook(nullptr);
      ASSERT_EQ(result, FileErr_None);
    } else {
      TID3v2Tag tag;
      ASSERT_EQ(tag.ReadFromFile(U16(path)), MP3ERR_None);
      tag.SetText(IDv2_TITEL, title);
      platform::SetFaultHook(CountFlushes);
      const TMP3Error result = tag.WriteToFile(U16(path));
      platform::SetFaultHook(nullptr);
      ASSERT_EQ(result, MP3ERR_None);
    }
    EXPECT_LE(gFlushes, c.budget);

    const std::string written = test_util::ReadFile(path);
    EXPECT_EQ(NamesIn(dir->Root()), 1);  // neither record nor copy left
    if (c.remove) {
      EXPECT_TRUE(written == audio);
      continue;
    }
    ASSERT_GE(written.size(), audio.size() + v1.size());
    EXPECT_EQ(written.substr(written.size() - audio.size() - v1.size(), audio.size()), audio);
    TMP3File reread;
    ASSERT_EQ(reread.ReadFromFile(U16(path)), FileErr_None);
    EXPECT_TRUE(reread.ID3v2Tag().Title() == title);
    if (c.bothTags) {
      EXPECT_TRUE(reread.ID3v1Tag().Exists());
      EXPECT_TRUE(reread.ID3v1Tag().Title() == title.substr(0, 30));
    }
  }
}
#endif

// A change of 100 bytes at 2000 (in the record) or of 100,000 (in a copy)
// under a journal, stopped where the test says.
class StoppedChange {
 public:
  StoppedChange(bool large, const std::string& original) : path_(dir_.Path("f.mp3")), original_(original) {
    test_util::WriteFile(path_, original_);
    length_ = large ? 100000 : 100;
  }
  const std::string& Path() const { return path_; }
  std::string RecordPath() const { return dir_.Path(".f.mp3.tonleim-undo"); }
  std::string CopyPath() const { return dir_.Path(".f.mp3.tonleim-copy"); }
  const std::string& Root() const { return dir_.Root(); }
  std::string Changed() const {
    std::string bytes = original_;
    bytes.replace(2000, static_cast<size_t>(length_), std::string(static_cast<size_t>(length_), 'Y'));
    return bytes;
  }

  // finish: commit the change; withFinal: the journal knows the changed
  // bytes beforehand; write: the file changes at all.
  void Run(bool write, bool finish, bool withFinal) {
    TFileStream file(U16(path_), TFileMode::ReadWriteShareDenyWrite);
    TChangeJournal journal(file);
    ASSERT_EQ(journal.Begin(), TChangeJournal::TStart::Started);
    ASSERT_GE(journal.SaveRange(2000, length_), 0);
    const std::string bytes(static_cast<size_t>(length_), 'Y');
    if (withFinal)
      journal.ExpectFinal(static_cast<int64_t>(original_.size()),
                          {{2000, length_, ExtendCrc32(0, bytes.data(), bytes.size())}});
    if (!write) {
      ASSERT_TRUE(journal.Seal());
      return;
    }
    file.SetPosition(2000);
    file.WriteBuffer(bytes.data(), length_);
    if (!finish) return;
    // The record as it was on the disk, put back after the commit: its
    // removal never reached the disk.
    const std::string record = test_util::ReadFile(RecordPath());
    ASSERT_TRUE(journal.Commit());
    test_util::WriteFile(RecordPath(), record);
  }

 private:
  test_util::TempDir dir_;
  std::string path_;
  std::string original_;
  int64_t length_ = 0;
};

std::string Original() { return test_util::ID3v2TitleTag("Alt", 100) + test_util::CbrFrames(400, 0x21); }

TEST(RecordPlan, ARecordThatOutlivesItsFinishedChangePutsNothingBack) {
  for (bool large : {false, true}) {
    SCOPED_TRACE(large ? "saved bytes in the copy" : "saved bytes in the record");
    StoppedChange change(large, Original());
    change.Run(true, true, true);
    const TRecovery recovery = RecoverFile(U16(change.Path()));
    EXPECT_EQ(recovery.Outcome, TRecoveryOutcome::NoRecord);
    EXPECT_TRUE(test_util::ReadFile(change.Path()) == change.Changed());
    EXPECT_EQ(NamesIn(change.Root()), 1);
  }
}

TEST(RecordPlan, AStoppedChangeIsPutBackWhetherItsBytesAreInTheRecordOrInTheCopy) {
  for (bool large : {false, true}) {
    SCOPED_TRACE(large ? "saved bytes in the copy" : "saved bytes in the record");
    const std::string original = Original();
    StoppedChange change(large, original);
    change.Run(true, false, false);
    TRecoveryRecord record;
    ASSERT_TRUE(TRecoveryRecord::Parse(test_util::ReadFile(change.RecordPath()), record));
    EXPECT_EQ(record.Bytes.size(), large ? 0u : 100u);
    EXPECT_EQ(RecoverFile(U16(change.Path())).Outcome, TRecoveryOutcome::Restored);
    EXPECT_TRUE(test_util::ReadFile(change.Path()) == original);
    EXPECT_EQ(NamesIn(change.Root()), 1);
  }
}

// The record reached the disk but its copy's folder entry did not: the
// file never changed, and the record goes.
TEST(RecordPlan, ARecordWhoseCopyIsGoneBesideAnUnchangedFileIsClearedAway) {
  const std::string original = Original();
  StoppedChange change(true, original);
  change.Run(false, false, false);
  ASSERT_TRUE(std::filesystem::remove(change.CopyPath()));
  EXPECT_EQ(RecoverFile(U16(change.Path())).Outcome, TRecoveryOutcome::NoRecord);
  EXPECT_TRUE(test_util::ReadFile(change.Path()) == original);
  EXPECT_EQ(NamesIn(change.Root()), 1);
}

// Without its copy a changed file cannot be put back: the record stays.
TEST(RecordPlan, ARecordWhoseCopyIsGoneBesideAChangedFileIsRefused) {
  StoppedChange change(true, Original());
  change.Run(true, false, false);
  ASSERT_TRUE(std::filesystem::remove(change.CopyPath()));
  EXPECT_EQ(RecoverFile(U16(change.Path())).Outcome, TRecoveryOutcome::Failed);
  EXPECT_TRUE(test_util::ReadFile(change.Path()) == change.Changed());
  EXPECT_TRUE(std::filesystem::exists(change.RecordPath()));
}

TEST(RecordPlan, ACopyThatNoRecordNamesGoesWithTheNextOpen) {
  test_util::TempDir dir;
  const std::string path = dir.Path("f.mp3");
  test_util::WriteFile(path, Original());
  test_util::WriteFile(dir.Path(".f.mp3.tonleim-copy"), "left over");
  EXPECT_EQ(RecoverFile(U16(path)).Outcome, TRecoveryOutcome::NoRecord);
  EXPECT_TRUE(test_util::ReadFile(path) == Original());
  EXPECT_EQ(NamesIn(dir.Root()), 1);
}

void PutLittleEndian(std::string& bytes, size_t at, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Device and inode as a volume mounted again gives them: new ones.
void GiveRecordAnotherIdentity(const std::string& recordPath) {
  std::string record = test_util::ReadFile(recordPath);
  PutLittleEndian(record, 8, 0x1234, 8);
  PutLittleEndian(record, 16, 0x5678, 8);
  const size_t body = record.size() - 4;
  PutLittleEndian(record, body, ExtendCrc32(0, record.data(), body), 4);
  test_util::WriteFile(recordPath, record);
}

TEST(RecordPlan, ARecordFindsItsFileByItsUntouchedBytesWhenTheIdentityChanged) {
  const std::string original = Original();
  StoppedChange change(false, original);
  change.Run(true, false, false);
  GiveRecordAnotherIdentity(change.RecordPath());
  EXPECT_EQ(RecoverFile(U16(change.Path())).Outcome, TRecoveryOutcome::Restored);
  EXPECT_TRUE(test_util::ReadFile(change.Path()) == original);
}

TEST(RecordPlan, ARecordOfAnotherIdentityWhoseUntouchedBytesDifferIsRefused) {
  StoppedChange change(false, Original());
  change.Run(true, false, false);
  GiveRecordAnotherIdentity(change.RecordPath());
  // Every byte outside the change differs: another file under the name.
  std::string other = change.Changed();
  for (size_t i = 0; i < other.size(); ++i)
    if (i < 2000 || i >= 2100) other[i] = static_cast<char>(other[i] ^ 0x5A);
  test_util::WriteFile(change.Path(), other);
  EXPECT_EQ(RecoverFile(U16(change.Path())).Outcome, TRecoveryOutcome::Mismatch);
  EXPECT_TRUE(test_util::ReadFile(change.Path()) == other);
  EXPECT_TRUE(std::filesystem::exists(change.RecordPath()));
}

}  // namespace

namespace {

// A tag's padding saved with the tag: the zeros cost the record a length
// only, no copy, and come back all the same.
TEST(RecordPlan, SavedZerosNeedNoCopyAndComeBack) {
  test_util::TempDir dir;
  const std::string path = dir.Path("f.mp3");
  const std::string original = test_util::ID3v2TitleTag("Alt", 300000) + test_util::CbrFrames(100, 0x21);
  test_util::WriteFile(path, original);
  {
    TFileStream file(U16(path), TFileMode::ReadWriteShareDenyWrite);
    TChangeJournal journal(file);
    ASSERT_EQ(journal.Begin(), TChangeJournal::TStart::Started);
    ASSERT_GE(journal.SaveRange(0, 300100), 0);
    const std::string changed(300100, 'Y');
    file.SetPosition(0);
    file.WriteBuffer(changed.data(), static_cast<int64_t>(changed.size()));
  }  // stopped
  TRecoveryRecord record;
  ASSERT_TRUE(TRecoveryRecord::Parse(test_util::ReadFile(dir.Path(".f.mp3.tonleim-undo")), record));
  EXPECT_LT(record.Bytes.size(), 1000u);
  ASSERT_TRUE(std::filesystem::remove(dir.Path(".f.mp3.tonleim-copy")));  // not needed
  const TRecovery recovery = RecoverFile(U16(path));
  EXPECT_EQ(recovery.Outcome, TRecoveryOutcome::Restored) << platform::U16ToUtf8(recovery.Reason);
  EXPECT_TRUE(test_util::ReadFile(path) == original);
  EXPECT_EQ(NamesIn(dir.Root()), 1);
}

}  // namespace

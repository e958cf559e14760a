// The journal's shifts at the front of a file: whatever point a change
// under the journal reached (a stop right after any step), the record puts
// the file back byte for byte; a file system that cannot shift leaves the
// file untouched and the record without the shift.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tagwerk/io/ChangeJournal.h"
#include "tagwerk/io/RecoveryRecord.h"
#include "tagwerk/platform/FaultHook.h"
#include "tagwerk/platform/Text.h"
#include "test_util/ShiftingDir.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

constexpr int64_t kBlock = 4096;

std::string Pattern(size_t length, int seed) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 31 + seed) % 251);
  return bytes;
}

void WriteAt(TStream& file, int64_t offset, const std::string& bytes) {
  file.SetPosition(offset);
  file.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// A file stream on a file system that cannot shift ranges, as on tmpfs.
class TNoShiftStream : public TFileStream {
 public:
  using TFileStream::TFileStream;
  TStreamSupport InsertAtFront(int64_t) override { return TStreamSupport::NotSupported; }
  TStreamSupport CollapseAtFront(int64_t) override { return TStreamSupport::NotSupported; }
};

class ChangeJournalShift : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    const std::string base = test_util::ShiftingDirectory(&reason);
    if (base.empty()) GTEST_SKIP() << reason;
    dir_ = std::make_unique<test_util::TempDir>(base);
    name_ = dir_->Path("song.mp3");
    original_ = Pattern(20 * kBlock + 1234, 7);
    test_util::WriteFile(name_, original_);
  }

  std::u16string Name() const { return platform::Utf8ToU16(name_); }
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_->Root()))
      if (entry.path().filename() != "song.mp3") names.push_back(entry.path().filename().string());
    return names;
  }

  std::unique_ptr<test_util::TempDir> dir_;
  std::string name_;
  std::string original_;
};

using TSteps = std::function<void(TFileStream& file, TChangeJournal& journal)>;

struct StepsCase {
  const char* name;
  TSteps steps;
};

void Shifted(TStreamSupport answer) { ASSERT_EQ(answer, TStreamSupport::Done); }

// Changes as the writers make them; each is cut off after its last step.
const std::vector<StepsCase>& Cases() {
  static const std::vector<StepsCase> cases = {
      {"blocks inserted, the tag written over the start",
       [](TFileStream& file, TChangeJournal& journal) {
         ASSERT_GE(journal.SaveRange(0, 300), 0);
         Shifted(journal.InsertAtFront(2 * kBlock));
         WriteAt(file, 0, Pattern(2 * kBlock + 300, 1));
       }},
      {"blocks inserted, nothing written yet",
       [](TFileStream&, TChangeJournal& journal) {
         Shifted(journal.InsertAtFront(kBlock));
       }},
      {"blocks collapsed, the tag written over the start",
       [](TFileStream& file, TChangeJournal& journal) {
         Shifted(journal.CollapseAtFront(3 * kBlock));
         ASSERT_GE(journal.SaveRange(0, 500), 0);
         WriteAt(file, 0, Pattern(500, 2));
       }},
      {"a collapse and an insert in turn",
       [](TFileStream& file, TChangeJournal& journal) {
         Shifted(journal.CollapseAtFront(kBlock));
         Shifted(journal.InsertAtFront(4 * kBlock));
         WriteAt(file, 0, Pattern(100, 3));
       }},
      {"the tail saved and audio appended, then a tag grown at the front",
       [](TFileStream& file, TChangeJournal& journal) {
         const int64_t size = file.Size();
         ASSERT_GE(journal.SaveRange(size - 128, 128), 0);
         ASSERT_TRUE(journal.ExpectSize(size + 10000));
         WriteAt(file, size - 128, Pattern(10000, 4));
         ASSERT_GE(journal.SaveRange(0, 200), 0);
         Shifted(journal.InsertAtFront(kBlock));
         WriteAt(file, 0, Pattern(kBlock + 200, 5));
       }},
      {"blocks inserted, then the file cut after noting it",
       [](TFileStream& file, TChangeJournal& journal) {
         Shifted(journal.InsertAtFront(kBlock));
         const int64_t size = file.Size();
         ASSERT_GE(journal.SaveRange(size - 1000, 1000), 0);
         ASSERT_TRUE(journal.ExpectSize(size - 1000));
         file.SetSize(size - 1000);
       }},
  };
  return cases;
}

TEST_F(ChangeJournalShift, AChangeCutOffAfterAnyStepIsPutBack) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    test_util::WriteFile(name_, original_);
    {
      TFileStream file(Name(), TFileMode::ReadWriteShareDenyWrite);
      TChangeJournal journal(file);
      ASSERT_EQ(journal.Begin(), TChangeJournal::TStart::Started);
      c.steps(file, journal);
      // Cut off: neither committed nor rolled back, the record stays.
    }
    ASSERT_NE(test_util::ReadFile(name_), original_);
    EXPECT_EQ(RecoverFile(Name()).Outcome, TRecoveryOutcome::Restored);
    EXPECT_EQ(test_util::ReadFile(name_), original_);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
}

TEST_F(ChangeJournalShift, ARollbackPutsTheFileBackAndACommitKeepsTheChange) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    test_util::WriteFile(name_, original_);
    std::string changed;
    {
      TFileStream file(Name(), TFileMode::ReadWriteShareDenyWrite);
      TChangeJournal journal(file);
      ASSERT_EQ(journal.Begin(), TChangeJournal::TStart::Started);
      c.steps(file, journal);
      EXPECT_TRUE(journal.Rollback()) << platform::U16ToUtf8(journal.Reason());
    }
    EXPECT_EQ(test_util::ReadFile(name_), original_);
    {
      TFileStream file(Name(), TFileMode::ReadWriteShareDenyWrite);
      TChangeJournal journal(file);
      ASSERT_EQ(journal.Begin(), TChangeJournal::TStart::Started);
      c.steps(file, journal);
      changed = test_util::ReadFile(name_);
      EXPECT_TRUE(journal.Commit());
    }
    EXPECT_EQ(test_util::ReadFile(name_), changed);
    EXPECT_EQ(RecoverFile(Name()).Outcome, TRecoveryOutcome::NoRecord);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
}

TEST_F(ChangeJournalShift, TheShiftMovesTheRestByWholeBlocks) {
  {
    TFileStream file(Name(), TFileMode::ReadWriteShareDenyWrite);
    TChangeJournal journal(file);
    ASSERT_EQ(journal.Begin(), TChangeJournal::TStart::Started);
    EXPECT_EQ(file.InsertionUnit() % kBlock, 0);
    ASSERT_EQ(journal.InsertAtFront(2 * kBlock), TStreamSupport::Done);
    EXPECT_EQ(test_util::ReadFile(name_), std::string(2 * kBlock, '\0') + original_);
    ASSERT_EQ(journal.CollapseAtFront(3 * kBlock), TStreamSupport::Done);
    EXPECT_EQ(test_util::ReadFile(name_), original_.substr(kBlock));
    // Not whole blocks: the file system refuses, nothing changes.
    EXPECT_EQ(journal.InsertAtFront(100), TStreamSupport::NotSupported);
    EXPECT_EQ(journal.CollapseAtFront(100), TStreamSupport::NotSupported);
    EXPECT_EQ(test_util::ReadFile(name_), original_.substr(kBlock));
    EXPECT_TRUE(journal.Rollback());
  }
  EXPECT_EQ(test_util::ReadFile(name_), original_);
}

// A file system without the shifts (tmpfs, Windows) or a change without a
// record: the file stays as it was and the record holds nothing of it. Runs
// wherever the temporary directory is, Windows included.
TEST(ChangeJournalNoShift, WhereTheFileSystemCannotShiftNothingChanges) {
  test_util::TempDir dir;
  const std::string name = dir.Path("song.mp3");
  const std::u16string wide = platform::Utf8ToU16(name);
  const std::string original = Pattern(20 * kBlock + 1234, 7);
  test_util::WriteFile(name, original);
  {
    TNoShiftStream file(wide, TFileMode::ReadWriteShareDenyWrite);
    TChangeJournal journal(file);
    ASSERT_EQ(journal.Begin(), TChangeJournal::TStart::Started);
    EXPECT_EQ(journal.InsertAtFront(kBlock), TStreamSupport::NotSupported);
    EXPECT_EQ(journal.CollapseAtFront(kBlock), TStreamSupport::NotSupported);
    ASSERT_GE(journal.SaveRange(0, 100), 0);
    WriteAt(file, 0, Pattern(100, 9));
  }
  EXPECT_EQ(RecoverFile(wide).Outcome, TRecoveryOutcome::Restored);
  EXPECT_EQ(test_util::ReadFile(name), original);

  TFileStream file(wide, TFileMode::ReadWriteShareDenyWrite);
  TChangeJournal inactive(file);
  EXPECT_EQ(inactive.InsertAtFront(kBlock), TStreamSupport::NotSupported);
  EXPECT_EQ(test_util::ReadFile(name), original);
}

#ifdef TONLEIM_FAULT_HOOKS
bool FailAllocation(platform::FileOperation operation, int64_t, int64_t) {
  return operation == platform::FileOperation::Allocate || operation == platform::FileOperation::Shift;
}

// The record names the shift before the file system refuses it: the size
// says it never ran, and nothing is undone for it.
TEST_F(ChangeJournalShift, AShiftTheFileSystemRefusedIsNotUndone) {
  {
    TFileStream file(Name(), TFileMode::ReadWriteShareDenyWrite);
    TChangeJournal journal(file);
    ASSERT_EQ(journal.Begin(), TChangeJournal::TStart::Started);
    platform::SetFaultHook(FailAllocation);
    const TStreamSupport insert = journal.InsertAtFront(kBlock);
    const TStreamSupport collapse = journal.CollapseAtFront(kBlock);
    platform::SetFaultHook(nullptr);
    EXPECT_EQ(insert, TStreamSupport::Failed);
    EXPECT_EQ(collapse, TStreamSupport::Failed);
    EXPECT_FALSE(journal.Reason().empty());
  }
  EXPECT_EQ(test_util::ReadFile(name_), original_);
  EXPECT_EQ(RecoverFile(Name()).Outcome, TRecoveryOutcome::Restored);
  EXPECT_EQ(test_util::ReadFile(name_), original_);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

int shifts = 0;
int renames = 0;

// The collapse itself and the record that would replace the collapse's fail.
bool FailCollapseAndNextRecord(platform::FileOperation operation, int64_t, int64_t) {
  if (operation == platform::FileOperation::Shift) return ++shifts == 1;
  if (operation == platform::FileOperation::Rename) return ++renames == 2;
  return false;
}

// A collapse that did not run stays named in the record on the disk until
// the next record replaces it; bytes saved meanwhile must not take the place
// of the collapse's bytes in the side file.
TEST_F(ChangeJournalShift, BytesSavedAfterARefusedCollapseLeaveItsBytesAlone) {
  {
    TFileStream file(Name(), TFileMode::ReadWriteShareDenyWrite);
    TChangeJournal journal(file);
    ASSERT_EQ(journal.Begin(), TChangeJournal::TStart::Started);
    shifts = renames = 0;
    platform::SetFaultHook(FailCollapseAndNextRecord);
    const TStreamSupport collapse = journal.CollapseAtFront(kBlock);
    const int64_t saved = journal.SaveRange(5 * kBlock, 100);
    platform::SetFaultHook(nullptr);
    EXPECT_EQ(collapse, TStreamSupport::Failed);
    EXPECT_EQ(saved, -1);
    // Stopped here: the record on the disk names the collapse.
  }
  EXPECT_EQ(RecoverFile(Name()).Outcome, TRecoveryOutcome::Restored);
  EXPECT_EQ(test_util::ReadFile(name_), original_);
}
#endif

// A record whose last step is a shift fits only a file of one of the two
// sizes the shift can leave; any other is refused and kept.
TEST_F(ChangeJournalShift, AFileOfAnotherSizeThanTheShiftLeavesIsRefused) {
  {
    TFileStream file(Name(), TFileMode::ReadWriteShareDenyWrite);
    TChangeJournal journal(file);
    ASSERT_EQ(journal.Begin(), TChangeJournal::TStart::Started);
    ASSERT_TRUE(journal.ExpectSize(static_cast<int64_t>(original_.size()) + 3 * kBlock));
    ASSERT_EQ(journal.InsertAtFront(2 * kBlock), TStreamSupport::Done);
  }
  std::filesystem::resize_file(name_, original_.size() + kBlock);
  const TRecovery recovery = RecoverFile(Name());
  EXPECT_EQ(recovery.Outcome, TRecoveryOutcome::Mismatch);
  EXPECT_TRUE(std::filesystem::exists(platform::U16ToUtf8(recovery.RecordPath)));
}

}  // namespace

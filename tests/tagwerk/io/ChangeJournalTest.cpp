// A change that made its file, cut off (the journal ends without commit or
// rollback, as after a kill): whoever opens the file next removes it and
// the record, and a record left behind a file already removed goes too.
#include "tagwerk/io/ChangeJournal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tagwerk/platform/Text.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

// Creates the file under a journal that says so, writes into it and stops.
void CreateAndStop(const std::string& path) {
  TFileStream file(platform::Utf8ToU16(path), TFileMode::CreateOnlyExclusive);
  auto journal = std::make_unique<TChangeJournal>(file);
  ASSERT_EQ(journal->Begin(true), TChangeJournal::TStart::Started);
  ASSERT_TRUE(journal->ExpectSize(1000));
  file.WriteBuffer(std::string(600, 'x').data(), 600);
}

TEST(ChangeJournal, ACreatedFileCutOffIsRemovedByTheNextOpen) {
  test_util::TempDir dir;
  const std::string path = dir.Path("new.mp3");
  CreateAndStop(path);
  ASSERT_TRUE(std::filesystem::exists(dir.Path(".new.mp3.tonleim-undo")));
  const TRecovery recovery = RecoverFile(platform::Utf8ToU16(path));
  EXPECT_EQ(recovery.Outcome, TRecoveryOutcome::Restored);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(std::filesystem::is_empty(dir.Root()));
}

TEST(ChangeJournal, TheRecordOfACreatedFileAlreadyRemovedGoes) {
  test_util::TempDir dir;
  const std::string path = dir.Path("new.mp3");
  CreateAndStop(path);
  std::filesystem::remove(path);
  const TRecovery recovery = RecoverFile(platform::Utf8ToU16(path));
  EXPECT_EQ(recovery.Outcome, TRecoveryOutcome::NoRecord);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Root()));
}

// Another file put at the name after the stop is not the one the change
// made: it stays, and so does the record.
TEST(ChangeJournal, ACreatedRecordIsNotAppliedToAnotherFile) {
  test_util::TempDir dir;
  const std::string path = dir.Path("new.mp3");
  CreateAndStop(path);
  // Moved away, not removed: the new file cannot have its identity.
  std::filesystem::rename(path, dir.Path("moved.mp3"));
  test_util::WriteFile(path, "someone else's file");
  const TRecovery recovery = RecoverFile(platform::Utf8ToU16(path));
  EXPECT_EQ(recovery.Outcome, TRecoveryOutcome::Mismatch);
  EXPECT_EQ(test_util::ReadFile(path), "someone else's file");
  EXPECT_TRUE(std::filesystem::exists(dir.Path(".new.mp3.tonleim-undo")));
}

}  // namespace

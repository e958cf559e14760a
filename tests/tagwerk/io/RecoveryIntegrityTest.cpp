// What recovery trusts: records written by earlier versions are still
// applied, and a record or a copy damaged on the disk (a flipped bit, a cut
// byte) is refused with the file, the record and the copy left as they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tagwerk/io/ChangeJournal.h"
#include "tagwerk/io/RecoveryRecord.h"
#include "tagwerk/platform/Text.h"
#include "test_util/MpegFrames.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

std::string DataFile(const std::string& name) {
  return test_util::ReadFile(std::string(TONLEIM_TEST_DATA) + "/recovery/" + name);
}

void PutLittleEndian(std::string& bytes, size_t at, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The stored record, made to name the file at path (its identity sits at
// bytes 8 and 16), its own checksum made again.
std::string NamingFile(std::string record, const std::string& path) {
  uint64_t device = 0, index = 0;
  EXPECT_TRUE(TFileStream(platform::Utf8ToU16(path), TFileMode::ReadShareDenyWrite).Identity(device, index));
  PutLittleEndian(record, 8, device, 8);
  PutLittleEndian(record, 16, index, 8);
  const size_t body = record.size() - 4;
  PutLittleEndian(record, body, ExtendCrc32(0, record.data(), body), 4);
  return record;
}

// A tag change of an earlier version, stopped before the file was flushed:
// the file changed, the record and the copy beside it, as that version
// left them (tests/data/recovery).
TEST(RecoveryIntegrity, RecordsOfEarlierFormatsAreStillApplied) {
  for (const char* format : {"record-format1.bin", "record-format2.bin", "record-format3.bin"}) {
    SCOPED_TRACE(format);
    test_util::TempDir dir;
    const std::string path = dir.Path("f.mp3");
    test_util::WriteFile(path, DataFile("changed.mp3"));
    const std::string record = NamingFile(DataFile(format), path);
    TRecoveryRecord parsed;
    ASSERT_TRUE(TRecoveryRecord::Parse(record, parsed));
    test_util::WriteFile(dir.Path(platform::U16ToUtf8(parsed.SideName)), DataFile("copy.bin"));
    test_util::WriteFile(dir.Path(".f.mp3.tonleim-undo"), record);

    EXPECT_EQ(RecoverFile(platform::Utf8ToU16(path)).Outcome, TRecoveryOutcome::Restored);
    EXPECT_TRUE(test_util::ReadFile(path) == DataFile("original.mp3"));
    int names = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Root())) ++names;
    EXPECT_EQ(names, 1);
  }
}

enum class TDamage { None, RecordBitFlipped, RecordByteCut, CopyBitFlipped, CopyByteCut };

TEST(RecoveryIntegrity, ADamagedRecordOrCopyIsRefusedAndEverythingStaysAsItIs) {
  // Up to 64 KiB of saved bytes live in the record itself, more in the copy.
  const struct {
    const char* name;
    TDamage damage;
    int64_t saved;  // bytes saved at 3000
    size_t at;      // where the damage goes
  } cases[] = {{"undamaged, saved bytes in the record", TDamage::None, 500, 0},
               {"undamaged, saved bytes in the copy", TDamage::None, 100000, 0},
               {"record: a bit flipped", TDamage::RecordBitFlipped, 100000, 70},
               {"record: a byte cut", TDamage::RecordByteCut, 100000, 70},
               {"record: a bit flipped in its saved bytes", TDamage::RecordBitFlipped, 500, 1500},
               {"record: a byte of its saved bytes cut", TDamage::RecordByteCut, 500, 1500},
               {"copy: a bit flipped", TDamage::CopyBitFlipped, 100000, 1500},
               {"copy: a byte cut", TDamage::CopyByteCut, 100000, 1500}};
  const std::string original = test_util::ID3v2TitleTag("Alt", 100) + test_util::CbrFrames(400, 0x21);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_util::TempDir dir;
    const std::string path = dir.Path("f.mp3");
    test_util::WriteFile(path, original);
    {
      TFileStream file(platform::Utf8ToU16(path), TFileMode::ReadWriteShareDenyWrite);
      TChangeJournal journal(file);
      ASSERT_EQ(journal.Begin(), TChangeJournal::TStart::Started);
      ASSERT_GE(journal.SaveRange(100, 2000), 0);
      ASSERT_GE(journal.SaveRange(3000, c.saved), 0);
      file.SetPosition(100);
      file.WriteBuffer(std::string(2000, 'X').data(), 2000);
      file.SetPosition(3000);
      file.WriteBuffer(std::string(static_cast<size_t>(c.saved), 'X').data(), c.saved);
    }  // stopped: no commit, no rollback
    const std::string recordPath = dir.Path(".f.mp3.tonleim-undo");
    TRecoveryRecord parsed;
    ASSERT_TRUE(TRecoveryRecord::Parse(test_util::ReadFile(recordPath), parsed));
    const std::string copyPath = dir.Path(platform::U16ToUtf8(parsed.SideName));
    const auto damage = [](const std::string& name, bool cut, size_t at) {
      std::string bytes = test_util::ReadFile(name);
      if (cut) bytes.erase(at, 1);
      else bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
      test_util::WriteFile(name, bytes);
    };
    switch (c.damage) {
      case TDamage::None: break;
      case TDamage::RecordBitFlipped: damage(recordPath, false, c.at); break;
      case TDamage::RecordByteCut: damage(recordPath, true, c.at); break;
      case TDamage::CopyBitFlipped: damage(copyPath, false, c.at); break;
      case TDamage::CopyByteCut: damage(copyPath, true, c.at); break;
    }
    const std::string file = test_util::ReadFile(path);
    const std::string record = test_util::ReadFile(recordPath);
    const std::string copy = test_util::ReadFile(copyPath);

    const TRecovery recovery = RecoverFile(platform::Utf8ToU16(path));
    if (c.damage == TDamage::None) {
      EXPECT_EQ(recovery.Outcome, TRecoveryOutcome::Restored);
      EXPECT_TRUE(test_util::ReadFile(path) == original);
      EXPECT_FALSE(std::filesystem::exists(recordPath));
      EXPECT_FALSE(std::filesystem::exists(copyPath));
      continue;
    }
    EXPECT_NE(recovery.Outcome, TRecoveryOutcome::Restored);
    EXPECT_NE(recovery.Outcome, TRecoveryOutcome::NoRecord);
    EXPECT_TRUE(test_util::ReadFile(path) == file);
    EXPECT_TRUE(test_util::ReadFile(recordPath) == record);
    EXPECT_TRUE(test_util::ReadFile(copyPath) == copy);
  }
}

}  // namespace

// A file whose change was cut off lies half changed beside its recovery
// record. Every way the library reads a file first puts such a change back,
// or refuses the file with a reason; none reads the half-changed bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tagwerk/audio/MP3File.h"
#include "tagwerk/id3v1/ID3v1Tag.h"
#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/id3v2/ID3v2TagSizes.h"
#include "tagwerk/io/ChangeJournal.h"
#include "tagwerk/io/RecoveryRecord.h"
#include "tagwerk/mpeg/MpegInfo.h"
#include "tagwerk/platform/Text.h"
#include "test_util/MpegFrames.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

struct TRead {
  bool succeeded = false;
  bool sawOriginal = false;  // the title or the tag of the file before the change
};

using TReadPath = std::function<TRead(const std::u16string&)>;

struct TReadCase {
  const char* name;
  TReadPath read;
};

const TReadCase kReadPaths[] = {
    {"TID3v1Tag::ReadFromFile",
     [](const std::u16string& name) {
       TID3v1Tag tag;
       const bool ok = tag.ReadFromFile(name) == MP3ERR_None;
       return TRead{ok, ok && tag.Title() == u"Alt"};
     }},
    {"TID3v2Tag::ReadFromFile",
     [](const std::u16string& name) {
       TID3v2Tag tag;
       const bool ok = tag.ReadFromFile(name) == MP3ERR_None;
       return TRead{ok, ok && tag.Title() == u"Alt"};
     }},
    {"TID3v2TagSizes::ReadFromFile",
     [](const std::u16string& name) {
       TID3v2TagSizes sizes;
       const bool ok = sizes.ReadFromFile(name) == MP3ERR_None;
       return TRead{ok, ok && sizes.Exists()};
     }},
    {"TMP3File::ReadFromFile",
     [](const std::u16string& name) {
       TMP3File file;
       const bool ok = file.ReadFromFile(name) == FileErr_None;
       return TRead{ok, ok && file.ID3v2Tag().Title() == u"Alt"};
     }},
    {"TMP3File::ReadTagSizesFromFile",
     [](const std::u16string& name) {
       TMP3File file;
       const bool ok = file.ReadTagSizesFromFile(name) == FileErr_None;
       return TRead{ok, ok && file.ID3v2TagSize() > 0};
     }},
    {"TMpegInfo::LoadFromFile",
     [](const std::u16string& name) {
       TMpegInfo info;
       const bool ok = info.LoadFromFile(name) == MP3ERR_None;
       return TRead{ok, ok};  // the half-changed file holds no frame at all
     }},
};

enum class TPending { Stale, WriterAtWork, NotMatching, CopyDamaged };

struct TPendingCase {
  const char* name;
  TPending pending;
};

class ReadAfterStop : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.Path("f.mp3");
    // More than the record itself holds: the saved bytes go to the copy.
    original_ = test_util::ID3v2TitleTag("Alt", 100) + test_util::CbrFrames(200, 0x21) + test_util::ID3v1Tag("Alt");
  }

  // The writer saves the whole file, overwrites it and is stopped there.
  void LeaveHalfChanged() {
    test_util::WriteFile(path_, original_);
    TFileStream file(platform::Utf8ToU16(path_), TFileMode::ReadWriteShareDenyWrite);
    TChangeJournal journal(file);
    ASSERT_EQ(journal.Begin(), TChangeJournal::TStart::Started);
    ASSERT_GE(journal.SaveRange(0, static_cast<int64_t>(original_.size())), 0);
    const std::string overwritten(original_.size(), 'X');
    file.SetPosition(0);
    file.WriteBuffer(overwritten.data(), static_cast<int64_t>(overwritten.size()));
  }

  std::string RecordPath() const { return dir_.Path(".f.mp3.tonleim-undo"); }
  std::string CopyPath() const {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Root()))
      if (entry.path().extension() == ".tonleim-copy") return entry.path().string();
    return {};
  }

  test_util::TempDir dir_;
  std::string path_;
  std::string original_;
};

void FlipFirstBitAt(const std::string& path, size_t at) {
  std::string bytes = test_util::ReadFile(path);
  bytes[at] = static_cast<char>(bytes[at] ^ 1);
  test_util::WriteFile(path, bytes);
}

TEST_F(ReadAfterStop, EveryReadRestoresTheFileFirstOrRefusesIt) {
  const TPendingCase pendings[] = {{"stale record", TPending::Stale},
                                   {"writer still at work", TPending::WriterAtWork},
                                   {"record of another file", TPending::NotMatching},
                                   {"copy damaged", TPending::CopyDamaged}};
  for (const auto& path : kReadPaths) {
    for (const auto& pending : pendings) {
      SCOPED_TRACE(std::string(path.name) + ", " + pending.name);
      std::filesystem::remove_all(dir_.Root());
      std::filesystem::create_directory(dir_.Root());
      LeaveHalfChanged();
      if (pending.pending == TPending::NotMatching) {
        // The same bytes under another file: its identity is not the record's.
        std::filesystem::rename(path_, dir_.Path("moved.mp3"));
        std::filesystem::copy_file(dir_.Path("moved.mp3"), path_);
        std::filesystem::remove(dir_.Path("moved.mp3"));
      }
      if (pending.pending == TPending::CopyDamaged) FlipFirstBitAt(CopyPath(), 20);
      const std::string half = test_util::ReadFile(path_);
      const std::string record = test_util::ReadFile(RecordPath());
      // Taken after the bytes are read: an exclusive open shuts readers out on Windows.
      std::unique_ptr<TFileStream> writer;
      if (pending.pending == TPending::WriterAtWork)
        writer = std::make_unique<TFileStream>(platform::Utf8ToU16(path_), TFileMode::ReadWriteExclusive);

      const TRead read = path.read(platform::Utf8ToU16(path_));
      writer.reset();
      if (pending.pending == TPending::Stale) {
        EXPECT_TRUE(read.succeeded && read.sawOriginal);
        EXPECT_TRUE(test_util::ReadFile(path_) == original_);
        EXPECT_FALSE(std::filesystem::exists(RecordPath()));
      } else {
        EXPECT_FALSE(read.succeeded) << "read a half-changed file";
        EXPECT_TRUE(test_util::ReadFile(path_) == half);
        EXPECT_TRUE(test_util::ReadFile(RecordPath()) == record);
      }
    }
  }
}

}  // namespace

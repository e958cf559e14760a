// Causes a program may act on, told apart through LastResult() of the tags
// and of the facade, and through the facade's own result code.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tagwerk/audio/MP3File.h"
#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/io/ChangeJournal.h"
#include "tagwerk/io/Streams.h"
#include "tagwerk/platform/Text.h"
#include "test_util/FaultInjection.h"
#include "test_util/ID3v2Builder.h"
#include "test_util/MpegFrames.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

std::string Audio() { return test_util::MpegFrames(test_util::Cbr128(), test_util::kCbr128Length, 20); }

TEST(FailureCause, ATagTooLargeHasACodeOfItsOwnThroughTheFacade) {
  test_util::TempDir dir;
  test_util::ScopedTempDirectory temp(dir.Root());
  const std::string path = dir.Path("song.mp3");
  const std::string original =
      test_util::ToString(test_util::ID3v2TagBuilder(2).Frame("TT2", std::string("\0Alt", 4)).Build()) +
      Audio();
  test_util::WriteFile(path, original);

  TMP3File file;
  ASSERT_EQ(file.ReadFromFile(platform::Utf8ToU16(path)), FileErr_None);
  // One byte more than a version 2.2 frame's 24-bit size can say.
  auto picture = std::make_unique<TID3v2Frame>("PIC", 2);
  TMemoryStream data;
  data.SetSize(int64_t{1} << 24);
  picture->SetData(data);
  file.ID3v2Tag().Frames().push_back(std::move(picture));
  file.SetTagWriteMode(id3_v2);

  EXPECT_EQ(file.WriteToFile(platform::Utf8ToU16(path)), Mp3ERR_TagTooLarge);
  EXPECT_EQ(file.LastResult().Code, ID3ERR_TagTooLarge);
  EXPECT_EQ(file.LastResult().Cause, TTagCause::TagTooLarge);
  EXPECT_TRUE(file.LastResult().KeptCopy.empty());
  EXPECT_EQ(test_util::ReadFile(path), original);

  EXPECT_EQ(file.ID3v2Tag().WriteToFile(platform::Utf8ToU16(path)), ID3ERR_TagTooLarge);
  EXPECT_EQ(file.ID3v2Tag().LastResult().Cause, TTagCause::TagTooLarge);
  EXPECT_EQ(test_util::ReadFile(path), original);
}

// A change that made its file was cut off, and another file now has the
// name: the record does not match it, and every way in says so.
TEST(FailureCause, ARecordThatDoesNotMatchTheFileIsToldApart) {
  test_util::TempDir dir;
  const std::string path = dir.Path("song.mp3");
  {
    TFileStream made(platform::Utf8ToU16(path), TFileMode::CreateOnlyExclusive);
    auto journal = std::make_unique<TChangeJournal>(made);
    ASSERT_EQ(journal->Begin(true), TChangeJournal::TStart::Started);
    ASSERT_TRUE(journal->ExpectSize(1000));
    made.WriteBuffer(std::string(600, 'x').data(), 600);
  }  // ends without commit or rollback, as after a kill
  std::filesystem::rename(path, dir.Path("moved.mp3"));
  const std::string other = Audio() + test_util::ID3v1Tag("Fremd");
  test_util::WriteFile(path, other);
  const std::u16string name = platform::Utf8ToU16(path);

  TMP3File file;
  EXPECT_EQ(file.ReadFromFile(name), FileErr_FileOpenR);
  EXPECT_EQ(file.LastResult().Cause, TTagCause::RecordMismatch);
  EXPECT_FALSE(file.LastResult().RefusedRecord.empty());
  file.SetTitle(u"Neu");
  EXPECT_EQ(file.WriteToFile(name), FileErr_FileOpenRW);
  EXPECT_EQ(file.LastResult().Cause, TTagCause::RecordMismatch);

  TID3v2Tag tag;
  tag.SetTitle(u"Neu");
  EXPECT_EQ(tag.WriteToFile(name), MP3ERR_FOpenRW);
  EXPECT_EQ(tag.LastResult().Cause, TTagCause::RecordMismatch);
  EXPECT_EQ(test_util::ReadFile(path), other);
}

}  // namespace

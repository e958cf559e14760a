// What the headers promise of threads: two threads, each with its own
// file, read and write tags at the same time, as a batch tagger or a media
// server would; several threads read one tag through its const members; the
// error box is replaced while other threads show messages. The test command
// also runs this under ThreadSanitizer (tests/tsan), where any data race in
// the library fails it.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tagwerk/audio/MP3File.h"
#include "tagwerk/id3v1/GenreList.h"
#include "tagwerk/id3v1/ID3v1Tag.h"
#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/id3v2/ID3v2TagSizes.h"
#include "tagwerk/io/Streams.h"
#include "tagwerk/platform/Text.h"
#include "tagwerk/support/ErrorBox.h"
#include "test_util/MpegFrames.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

constexpr int kRounds = 12;

// One worker's whole life: the tag grows (so the audio moves), is read
// back, changed in place, mirrored into ID3v1, seen through the facade and
// removed. Returns what went wrong, empty when nothing did.
std::string Work(const std::string& path, const std::u16string& name) {
  const std::u16string file = platform::Utf8ToU16(path);
  for (int round = 0; round < kRounds; ++round) {
    const std::u16string title = name + u" " + platform::Utf8ToU16(std::to_string(round));
    TID3v2Tag tag;
    tag.SetTitle(title);
    tag.SetGenre(u"rock");
    tag.SetUserText(u"Runde", title);
    const std::string picture(static_cast<size_t>(1000 * (round + 1)), 'p');
    TMemoryStream pictureStream;
    pictureStream.Write(picture.data(), static_cast<int64_t>(picture.size()));
    pictureStream.SetPosition(0);
    tag.SetPicture("image/png", 3, u"", &pictureStream);
    if (tag.WriteToFile(file) != MP3ERR_None) return "ID3v2 write";

    TID3v2Tag readBack;
    if (readBack.ReadFromFile(file) != MP3ERR_None) return "ID3v2 read";
    if (readBack.Title() != title || readBack.GetUserText(u"RUNDE") != title) return "ID3v2 text";

    TID3v1Tag v1;
    v1.SetTitle(title);
    v1.SetGenre(u"Rock");
    if (v1.WriteToFile(file) != MP3ERR_None) return "ID3v1 write";

    TMP3File mp3;
    mp3.ReadFromFile(file);
    if (!mp3.Valid() || mp3.ID3v1Tag().Title() != title || mp3.ID3v2Tag().Title() != title)
      return "facade read";
    TID3v2TagSizes sizes;
    if (sizes.ReadFromFile(file) != MP3ERR_None || sizes.Size() != mp3.ID3v2Tag().Size())
      return "sizes read";
    if (GenreList::NumberOf(u"Rock") != 17) return "genre list";
  }
  TMP3File mp3;
  mp3.SetTagDeleteMode(id3_del_both);
  if (mp3.RemoveFromFile(file) != FileErr_None) return "facade remove";
  return "";
}

TEST(Threads, TwoThreadsReadAndWriteTwoFiles) {
  test_util::TempDir dir;
  const std::string audio = test_util::Cbr128Stream("", 300000);
  const std::vector<std::string> paths = {dir.Path("eins.mp3"), dir.Path("zwei.mp3")};
  for (const std::string& path : paths) test_util::WriteFile(path, audio);

  std::string failures[2];
  std::thread first([&] { failures[0] = Work(paths[0], u"Eins"); });
  std::thread second([&] { failures[1] = Work(paths[1], u"Zwei"); });
  first.join();
  second.join();
  EXPECT_EQ(failures[0], "");
  EXPECT_EQ(failures[1], "");
  // Both tags gone, the audio as it was.
  for (const std::string& path : paths) EXPECT_TRUE(test_util::ReadFile(path) == audio) << path;
}

// One tag read by four threads at once through its const members only.
TEST(Threads, ThreadsShareATagTheyOnlyRead) {
  TID3v2Tag tag;
  tag.SetTitle(u"Geteilt");
  tag.SetArtist(u"Alle");
  tag.SetUserText(u"Feld", u"Wert");
  const TID3v2Tag& shared = tag;
  std::atomic<int> mismatches{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      for (int round = 0; round < 200; ++round) {
        if (shared.Title() != u"Geteilt" || shared.GetUserText(u"FELD") != u"Wert") ++mismatches;
        for (size_t frame = 0; frame < shared.FrameCount(); ++frame)
          if (shared.Frame(frame).FrameIDString().empty()) ++mismatches;
        if (shared.GetAllTextFrames().size() != 3) ++mismatches;
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(mismatches.load(), 0);
}

// A stream that fails in a way the library shows in its error box.
class BrokenStream : public TMemoryStream {
 public:
  int64_t Read(void*, int64_t) override { throw std::runtime_error("kaputt"); }
};

// The handler is replaced again and again while two threads fail reads that
// show a message: each message reaches a handler and its thread's result.
TEST(Threads, TheErrorBoxIsReplacedWhileOtherThreadsShowMessages) {
  std::atomic<int> shown{0};
  std::atomic<bool> done{false};
  std::thread replacer([&] {
    while (!done.load()) {
      SetErrorBoxHandler([&shown](const std::u16string&, const std::u16string&) { ++shown; });
      SetErrorBoxHandler([&shown](const std::u16string&, const std::u16string& message) {
        if (message == u"kaputt") ++shown;
      });
    }
  });
  constexpr int kFailures = 300;
  std::atomic<int> results{0};
  auto fail = [&] {
    for (int i = 0; i < kFailures; ++i) {
      BrokenStream stream;
      TID3v2Tag tag;
      if (tag.ReadFromStream(stream) == ID3ERR_Unclassified && tag.LastResult().Reason == u"kaputt")
        ++results;
    }
  };
  // The first handler is in place before any message.
  SetErrorBoxHandler([&shown](const std::u16string&, const std::u16string&) { ++shown; });
  std::thread first(fail);
  std::thread second(fail);
  first.join();
  second.join();
  done = true;
  replacer.join();
  SetErrorBoxHandler(nullptr);
  EXPECT_EQ(results.load(), 2 * kFailures);
  EXPECT_EQ(shown.load(), 2 * kFailures);
}

}  // namespace

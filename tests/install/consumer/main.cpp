// Gives an MP3 file an ID3v1 title through the installed tag library, reads
// the file back and prints what the library found:
//   consumer FILE TITLE  ->  "bitrate=128 samplerate=44100 v1size=128 title=TITLE"
#include <cstdio>
#include <string>

#include <tagwerk/audio/MP3File.h>
#include <tagwerk/id3v1/ID3v1Tag.h>
#include <tagwerk/support/ErrorBox.h>

// The consumer's own headers of the names the library once used. With
// TAGWERK_SHADOW_TEST they are first on the include path: were any library
// header to include "platform/Files.h" or the like, it would get these and
// fail to compile; and the consumer gets its own, not the library's.
#ifdef TAGWERK_SHADOW_TEST
#include "audio/MP3File.h"
#include "platform/Files.h"
#include "tags/ID3v1Tag.h"
#endif

using namespace tagwerk;

namespace {

// The names and titles given here are ASCII.
std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: consumer FILE TITLE\n");
    return 2;
  }
#ifdef TAGWERK_SHADOW_TEST
  if (ConsumerAudio() + ConsumerPlatform() + ConsumerTags() != 6) return 5;
#endif
  // The program reports failures itself: the library shows nothing.
  SetErrorBoxHandler([](const std::u16string&, const std::u16string&) {});
  const std::u16string file = Widen(argv[1]);
  TID3v1Tag tag;
  tag.SetTitle(Widen(argv[2]));
  if (tag.WriteToFile(file) != MP3ERR_None) return 3;

  TMP3File mp3;
  mp3.ReadFromFile(file);  // its result tells of the ID3v2 tag, which there is none of
  if (!mp3.Valid()) return 4;
  std::printf("bitrate=%d samplerate=%d v1size=%lld title=%s\n", mp3.Bitrate(), mp3.Samplerate(),
              static_cast<long long>(mp3.ID3v1TagSize()), Narrow(mp3.ID3v1Tag().Title()).c_str());
  return 0;
}

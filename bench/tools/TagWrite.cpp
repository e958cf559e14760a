// Bench helper: gives the ID3v2 tag of a file an album text of the given
// length and writes it back. Usage: TagWrite <file> <characters>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tagwerk/platform/Text.h"
#include "tagwerk/id3v2/ID3v2Tag.h"

using namespace tagwerk;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: TagWrite <file> <characters>\n");
    return 2;
  }
  const std::u16string name = platform::Utf8ToU16(argv[1]);
  TID3v2Tag tag;
  if (tag.ReadFromFile(name) != MP3ERR_None) {
    std::fprintf(stderr, "TagWrite: no readable tag in %s\n", argv[1]);
    return 1;
  }
  tag.SetAlbum(std::u16string(static_cast<size_t>(std::atol(argv[2])), u'A'));
  const TMP3Error result = tag.WriteToFile(name);
  if (result != MP3ERR_None) {
    std::fprintf(stderr, "TagWrite: write failed with code %d\n", int{result});
    return 1;
  }
  return 0;
}

// What `tonleim-tag show --json` does, done with TagLib for comparison: for
// every file named, every frame of the ID3v2 tag with its content, the
// ID3v1 fields and the audio properties, printed as one line per frame.
//
// Usage: taglib_show FILE...
#include <taglib/id3v1tag.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/attachedpictureframe.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    TagLib::MPEG::File file(argv[i], true, TagLib::AudioProperties::Accurate);
    std::string out = std::string(argv[i]) + "\n";
    if (const auto* properties = file.audioProperties()) {
      out += "  bitrate " + std::to_string(properties->bitrate()) + " samplerate " +
             std::to_string(properties->sampleRate()) + " channels " +
             std::to_string(properties->channels()) + " length " +
             std::to_string(properties->lengthInMilliseconds()) + "\n";
    }
    if (TagLib::ID3v2::Tag* tag = file.ID3v2Tag()) {
      for (const auto* frame : tag->frameList()) {
        out += "  " + std::string(frame->frameID().data(), frame->frameID().size()) + " " +
               frame->toString().to8Bit(true);
        // The picture's bytes too, as the JSON carries them.
        if (const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame))
          out += " " + std::to_string(picture->picture().toBase64().size());
        out += "\n";
      }
    }
    if (TagLib::ID3v1::Tag* tag = file.ID3v1Tag())
      out += "  v1 " + tag->title().to8Bit(true) + " " + tag->artist().to8Bit(true) + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  return 0;
}

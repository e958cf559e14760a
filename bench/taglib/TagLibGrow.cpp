// Adds a front-cover picture to the ID3v2 tag of an MP3 file with TagLib
// and saves the tag (ID3v1 left as it is): the TagLib side of
// bench/grow-tag.sh.
// Usage: taglib_grow FILE.mp3 PICTURE.jpg
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: taglib_grow FILE.mp3 PICTURE.jpg\n";
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  const std::string picture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TagLib::MPEG::File file(argv[1], false);
  if (!file.isValid()) return 1;
  auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
  frame->setMimeType("image/jpeg");
  frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
  frame->setPicture(TagLib::ByteVector(picture.data(), static_cast<unsigned>(picture.size())));
  file.ID3v2Tag(true)->addFrame(frame);
  return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4,
                   TagLib::File::DoNotDuplicate)
             ? 0
             : 1;
}

#include "tonleim-tag/Help.h"

namespace tagtool {

const std::string& GeneralHelp() {
  static const std::string text =
      "Usage: tonleim-tag COMMAND [OPTION]... FILE...\n"
      "Show and edit the ID3 tags of MP3 files.\n"
      "\n"
      "Commands:\n"
      "  show FILE...                 show tags and audio properties\n"
      "  set FILE [OPTION]...         set title information\n"
      "  remove FILE [--v1|--v2|--both]  remove tags\n"
      "  extract-picture FILE OUT     write the first picture to OUT (- for standard output)\n"
      "\n"
      "  -h, --help                   show this help, or a command's with COMMAND --help\n"
      "      --version                show the version\n"
      "\n"
      "Exit status: 0 on success, 1 when a file could not be read or changed,\n"
      "2 when the command line is wrong.\n";
  return text;
}

const std::string& ShowHelp() {
  static const std::string text =
      "Usage: tonleim-tag show [--json] FILE...\n"
      "Show what the tag library reads from each FILE: file size, the ID3v1 tag,\n"
      "the ID3v2 tag with every frame and its decoded content, the MPEG audio\n"
      "properties and the merged text fields.\n"
      "\n"
      "      --json     print one JSON document for all files (keys: see the README)\n"
      "  -h, --help     show this help\n";
  return text;
}

const std::string& SetHelp() {
  static const std::string text =
      "Usage: tonleim-tag set FILE [OPTION]...\n"
      "Set title information in FILE. An empty value removes the field.\n"
      "\n"
      "      --title TEXT\n"
      "      --artist TEXT\n"
      "      --album TEXT\n"
      "      --year YEAR          a year from 1 to 9999, written in four digits\n"
      "      --track N            a track number (N or N/TOTAL; ID3v1 keeps plain numbers)\n"
      "      --genre TEXT         a genre name\n"
      "      --comment TEXT\n"
      "      --picture IMAGE      a JPEG, PNG or GIF file as the cover picture (ID3v2 only)\n"
      "      --picture-type N     the picture type, 0 to 20 (default 3, front cover)\n"
      "      --v1                 write only the ID3v1 tag\n"
      "      --v2                 write only the ID3v2 tag\n"
      "      --both               write both tags\n"
      "  -h, --help               show this help\n"
      "\n"
      "Without --v1, --v2 or --both the tags the file already has are written,\n"
      "both when it has none; --picture then always writes an ID3v2 tag.\n"
      "ID3v1 keeps at most 30 bytes of title, artist, album and comment.\n";
  return text;
}

const std::string& RemoveHelp() {
  static const std::string text =
      "Usage: tonleim-tag remove FILE [--v1|--v2|--both]\n"
      "Remove tags from FILE: both tags unless --v1 or --v2 is given.\n"
      "\n"
      "      --v1, --v2, --both   which tags to remove\n"
      "  -h, --help               show this help\n";
  return text;
}

const std::string& ExtractPictureHelp() {
  static const std::string text =
      "Usage: tonleim-tag extract-picture FILE OUT\n"
      "Write the data of the first picture in FILE's ID3v2 tag to OUT, or to\n"
      "standard output when OUT is -. An existing OUT is replaced.\n"
      "\n"
      "  -h, --help     show this help\n";
  return text;
}

}  // namespace tagtool

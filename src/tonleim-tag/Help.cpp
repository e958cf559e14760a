/*
 * Holds the usage texts for tonleim-tag as a whole and for each of its commands. Each function
 * builds its text once, as a function-local static, on the first call and returns a reference to
 * it, so a caller may keep the reference for the rest of the program. C++11 makes that first
 * initialisation thread-safe. Adjacent string literals are joined at compile time into one string
 * that ends with a newline, ready to print as it is.
 */
#include "tonleim-tag/Help.h"

namespace tagtool {

// The general text lists every command with a one-line summary, and gives the exit statuses 0, 1
// and 2. It tells the user that with -r one failing file does not stop the rest, so the texts of
// the commands that take -r say the same.
const std::string& GeneralHelp() {
  static const std::string text =
      "Usage: tonleim-tag COMMAND [OPTION]... FILE...\n"
      "Show and edit the ID3 tags of MP3 files.\n"
      "\n"
      "Commands:\n"
      "  show FILE...                 show tags and audio properties\n"
      "  set [OPTION]... FILE...      change frames and fields\n"
      "  remove [OPTION]... FILE...   remove tags\n"
      "  copy SOURCE TARGET...        give the targets the tags of SOURCE\n"
      "  extract-picture FILE OUT     write the first picture to OUT (- for standard output)\n"
      "  chapters FILE                list the chapters; --import LIST, --remove change them\n"
      "  loudness FILE...             measure ReplayGain values; --write, --apply store them\n"
      "\n"
      "  -h, --help                   show this help, or a command's with COMMAND --help\n"
      "      --version                show the version\n"
      "\n"
      "set, remove, copy and loudness take folders with -r (every .mp3 file below them); one\n"
      "file that fails does not stop the others.\n"
      "Exit status: 0 on success, 1 when a file could not be read or changed,\n"
      "2 when the command line is wrong.\n";
  return text;
}

// The show text says that set --from-json takes back the --json document, so the two commands'
// formats have to stay matched.
const std::string& ShowHelp() {
  static const std::string text =
      "Usage: tonleim-tag show [--json] FILE...\n"
      "Show what each FILE holds: file size, the ID3v1 tag, the ID3v2 tag with\n"
      "every frame and its content as stored, the MPEG audio properties, the\n"
      "chapters (when there are any) and the everyday fields. Many files are\n"
      "read side by side and shown in the order given.\n"
      "\n"
      "      --json     print one JSON document for all files (keys: see the README);\n"
      "                 set --from-json takes it back\n"
      "  -h, --help     show this help\n";
  return text;
}

// The longest text. It gives the rule that an empty value removes a field or frame, which tags are
// written when none of --v1, --v2 or --both is given, the --OPTION=VALUE form for values that
// start with "--", and the 30-byte ID3v1 field limit.
const std::string& SetHelp() {
  // The --year line names the frames each ID3v2 version gets: TDRC for 2.4, and TYER, TDAT and
  // TIME for 2.3.
  static const std::string text =
      "Usage: tonleim-tag set [OPTION]... FILE...\n"
      "Change the tags of each FILE. An empty value removes the field or frame.\n"
      "\n"
      "Fields of both tags:\n"
      "      --title TEXT\n"
      "      --artist TEXT\n"
      "      --album TEXT\n"
      "      --year DATE          YYYY, YYYY-MM-DD or YYYY-MM-DDTHH:MM (ID3v2.4: TDRC;\n"
      "                           ID3v2.3: TYER, TDAT and TIME; ID3v1: the year)\n"
      "      --date DATE          the same as --year\n"
      "      --track N            a track number, N or N/TOTAL\n"
      "      --genre NAME         a genre name, or a genre number (17 or (17)) for its name\n"
      "      --comment TEXT       the comment (ID3v2: COMM, language eng unless given)\n"
      "      --comment-lang LANG  its three-letter language\n"
      "      --comment-description TEXT  its description\n"
      "ID3v2 frames:\n"
      "      --frame ID=VALUE     any text or URL frame (TPE2=Band, WOAR=http://...)\n"
      "      --txxx DESC=VALUE    user text with description DESC\n"
      "      --wxxx DESC=URL      user URL with description DESC\n"
      "      --lyrics TEXT        unsynchronised lyrics (USLT)\n"
      "      --lyrics-lang LANG   their three-letter language\n"
      "      --lyrics-description TEXT  their description\n"
      "      --picture IMAGE      add a JPEG, PNG or GIF picture, or replace the one with the\n"
      "                           same description (for types 1 and 2: the same type);\n"
      "                           empty: remove the pictures (of --picture-type, else all)\n"
      "      --picture-type N     the picture type, 0 to 20 (default 3, front cover)\n"
      "      --picture-description TEXT  the picture's description\n"
      "      --remove-picture TYPE|all  remove the pictures of a type, or all\n"
      "      --delete-frame ID    remove every frame with this ID\n"
      "      --to-v2.3, --to-v2.4 write the ID3v2 tag in this version\n"
      "      --from-json FILE     make the tags those of a show --json document for one\n"
      "                           file (- for standard input)\n"
      "Which tags:\n"
      "      --v1                 write only the ID3v1 tag\n"
      "      --v2                 write only the ID3v2 tag\n"
      "      --both               write both tags\n"
      "  -r, --recursive          work through folders: every .mp3 file below them\n"
      "      --dry-run            print what would change and write nothing\n"
      "  -h, --help               show this help\n"
      "\n"
      "--frame, --txxx, --wxxx and --delete-frame may be given more than once.\n"
      "Without --v1, --v2 or --both the tags a file already has are written, both\n"
      "when it has none, and an ID3v2 tag whenever an ID3v2 frame changes.\n"
      "A value that begins with \"--\" is given as --OPTION=VALUE.\n"
      "ID3v1 keeps at most 30 bytes of title, artist, album and comment.\n";
  return text;
}

// The remove text says both tags are removed when neither --v1 nor --v2 is given, unlike set,
// which keeps to the tags a file already has.
const std::string& RemoveHelp() {
  static const std::string text =
      "Usage: tonleim-tag remove [OPTION]... FILE...\n"
      "Remove tags from each FILE: both tags unless --v1 or --v2 is given.\n"
      "\n"
      "      --v1, --v2, --both   which tags to remove\n"
      "  -r, --recursive          work through folders: every .mp3 file below them\n"
      "      --dry-run            print what would change and write nothing\n"
      "  -h, --help               show this help\n";
  return text;
}

// The copy text says that a tag SOURCE lacks is removed from each TARGET, so the targets end up
// with exactly SOURCE's tags, including its ID3v2 version.
const std::string& CopyHelp() {
  static const std::string text =
      "Usage: tonleim-tag copy [OPTION]... SOURCE TARGET...\n"
      "Give each TARGET the tags of SOURCE: its ID3v2 frames and version and its\n"
      "ID3v1 tag; a tag SOURCE does not have is removed from TARGET.\n"
      "\n"
      "  -r, --recursive          work through folders: every .mp3 file below them\n"
      "      --dry-run            print what would change and write nothing\n"
      "  -h, --help               show this help\n";
  return text;
}

// The extract-picture text takes only the first picture, uses "-" for standard output, and forbids
// OUT from being FILE itself.
const std::string& ExtractPictureHelp() {
  static const std::string text =
      "Usage: tonleim-tag extract-picture FILE OUT\n"
      "Write the data of the first picture in FILE's ID3v2 tag to OUT, or to\n"
      "standard output when OUT is -. An existing OUT is replaced; OUT may not be\n"
      "FILE itself.\n"
      "\n"
      "  -h, --help     show this help\n";
  return text;
}

// The chapters text gives three usages, and a listing that --import reads back. In that listing
// each chapter ends where the next starts, and the last one ends at the end of the audio.
const std::string& ChaptersHelp() {
  static const std::string text =
      "Usage: tonleim-tag chapters FILE\n"
      "  or:  tonleim-tag chapters --import LIST [-r] [--dry-run] FILE...\n"
      "  or:  tonleim-tag chapters --remove [-r] [--dry-run] FILE...\n"
      "List the chapters of FILE's ID3v2 tag (CHAP and CTOC frames) in playing\n"
      "order, one a line: its start as HH:MM:SS.mmm, a space and its title.\n"
      "\n"
      "      --import LIST  replace the chapters by those of LIST (- for standard\n"
      "                     input), lines as the listing prints them: each chapter\n"
      "                     ends where the next starts, the last at the end of the\n"
      "                     audio; the starts must rise and lie inside the audio\n"
      "      --remove       remove all chapters and tables of contents\n"
      "  -r, --recursive    work through folders: every .mp3 file below them\n"
      "      --dry-run      print what would change and write nothing\n"
      "  -h, --help         show this help\n"
      "\n"
      "An ID3v2.2 tag has no chapter frames; it is converted to ID3v2.3 for them.\n";
  // The note on 2.2 is there because that version has no CHAP or CTOC frames.
  return text;
}

// The loudness text sets the ReplayGain reference at -18 LUFS. It also says --apply changes the
// audio in whole steps of 1.5 dB, the size of one Layer III global_gain step, and never goes past
// a true peak of -1 dBTP.
const std::string& LoudnessHelp() {
  // --write and --apply exclude each other in the usage line. --undo has its own usage line and
  // reads the step that --apply stored in TONLEIM_GAIN_UNDO.
  static const std::string text =
      "Usage: tonleim-tag loudness [--album] [--json] [--write | --apply] [-r] FILE...\n"
      "  or:  tonleim-tag loudness --undo [-r] FILE...\n"
      "Measure each FILE's loudness (EBU R128) and print its ReplayGain 2.0 values,\n"
      "one line a file: the gain to a reference of -18 LUFS and the true peak\n"
      "(linear, 1.0 is full scale). Many files are decoded side by side.\n"
      "\n"
      "      --album    also the album gain and peak of all FILEs together (with -r,\n"
      "                 of each folder's files)\n"
      "      --json     print one JSON document (keys: see the README)\n"
      "      --write    store the values as TXXX frames REPLAYGAIN_TRACK_GAIN,\n"
      "                 _TRACK_PEAK (and with --album _ALBUM_GAIN, _ALBUM_PEAK)\n"
      "      --apply    change the audio itself, losslessly, by the track gain (the\n"
      "                 album gain with --album) in whole steps of 1.5 dB, never past\n"
      "                 a true peak of -1 dBTP; stores the values for the changed\n"
      "                 audio and the step in TONLEIM_GAIN_UNDO\n"
      "      --undo     give back the audio and the frames as they were before --apply\n"
      "  -r, --recursive  work through folders: every .mp3 file below them\n"
      "  -h, --help     show this help\n";
  return text;
}

}  // namespace tagtool

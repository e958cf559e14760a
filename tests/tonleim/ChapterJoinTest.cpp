// Chapters (/K) and tags taken over (/T) on real files: lame encodes, mutagen
// tags, the tool joins, and ffprobe and mutagen read what came out.
#ifndef _WIN32  // lame, ffprobe and mutagen are Linux tools here

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_util/RunTool.h"
#include "test_util/TempDir.h"

namespace {

// This interpreter runs both scripts and the check for mutagen.
constexpr char kPython[] = "/usr/bin/python3";
// One MPEG-1 Layer III frame at 44.1 kHz lasts about 26.1 ms. It is the tolerance for every
// chapter bound compared below.
constexpr double kFrameSeconds = 1152.0 / 44100;

// The command's output is discarded. This is true only if the shell exits with status 0.
bool Have(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Tags files in one run: "name|title|artist|v1title|picture" per argument
// (empty fields are left out).
constexpr char kTagScript[] = R"(
import sys, zlib, struct
from mutagen.id3 import ID3, TIT2, TPE1, TLEN, APIC, COMM
def png(text):  # a 1x1 image that carries the text
    def chunk(t, b): return struct.pack('>I', len(b)) + t + b + struct.pack('>I', zlib.crc32(t + b))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 1, 1, 8, 2, 0, 0, 0))
            + chunk(b'tEXt', b'Comment\0' + text.encode()) + chunk(b'IDAT', zlib.compress(b'\x00\xff\x00\x00'))
            + chunk(b'IEND', b''))
for entry in sys.argv[1:]:
    name, title, artist, v1, picture = (entry.split('|') + [''] * 4)[:5]
    tag = ID3()
    if title: tag.add(TIT2(encoding=3, text=title))
    if artist:
        tag.add(TPE1(encoding=1, text=artist))
        tag.add(TLEN(encoding=0, text='1234'))
        tag.add(COMM(encoding=3, lang='deu', desc='', text='Kommentar ' + artist))
    if picture: tag.add(APIC(encoding=0, mime='image/png', type=3, desc='Cover', data=png(picture)))
    if len(tag): tag.save(name, v2_version=3, v1=0)
    if v1:
        with open(name, 'ab') as f:
            f.write(b'TAG' + v1.encode('latin-1').ljust(30, b'\0') + b'\0' * 94 + b'\xff')
)";

// What ffprobe and mutagen find, one line each, in one process:
//   ff <start seconds> <title>          per chapter, as ffprobe lists them
//   toc <flags> <children...>           the top-level table (t: top, o: ordered)
//   chap <start ms> <end ms> <title>    chapters through the tables, nested ones followed
//   frames <ids...>                     the tag's frames outside the chapters
//   v2 <major>
constexpr char kReadScript[] = R"(
import sys, json, subprocess, struct
from mutagen.id3 import ID3, CTOCFlags
TOP, ORDERED = CTOCFlags.TOP_LEVEL, CTOCFlags.ORDERED
for name in sys.argv[1:]:
    print('file', name)
    probe = json.loads(subprocess.run(['ffprobe', '-v', 'error', '-show_chapters', '-print_format', 'json', name],
                                      capture_output=True, text=True, check=True).stdout)
    for c in probe['chapters']:
        print('ff', c['start_time'], c.get('tags', {}).get('title', ''))
    tag = ID3(name)
    print('v2', tag.version[1])
    tocs = tag.getall('CTOC')
    chaps = {c.element_id: c for c in tag.getall('CHAP')}
    tables = {t.element_id: t for t in tocs}
    top = [t for t in tocs if t.flags & TOP]
    if top:
        print('toc', ('t' if top[0].flags & TOP else '') + ('o' if top[0].flags & ORDERED else ''), len(top[0].child_element_ids))
        def walk(table, seen):
            for child in table.child_element_ids:
                if child in chaps:
                    c = chaps[child]
                    title = c.sub_frames['TIT2'].text[0] if 'TIT2' in c.sub_frames else ''
                    print('chap', c.start_time, c.end_time, c.start_offset, title)
                elif child in tables and child not in seen:
                    seen.add(child)
                    if not tables[child].flags & ORDERED: print('unordered', child)
                    walk(tables[child], seen)
        walk(top[0], set())
    print('frames', ' '.join(sorted(k[:4] for k in tag.keys() if not k.startswith(('CHAP', 'CTOC')))))
    for pic in tag.getall('APIC'):
        at = pic.data.find(b'tEXt')
        length = struct.unpack('>I', pic.data[at - 4:at])[0]
        print('picture', pic.data[at + 4:at + 4 + length].split(b'\0', 1)[1].decode())
)";

// One chapter: ffStart and ffTitle come from ffprobe, and the rest from mutagen's CHAP frame.
// offset is the chapter's byte offset, where 0xFFFFFFFF means that only the times apply.
struct Chapter {
  double ffStart = 0;  // seconds, from ffprobe
  std::string ffTitle;
  long start = 0, end = 0;  // ms, from mutagen
  long long offset = 0;
  std::string title;
};

// One of these is filled for each name passed to read.py, from the lines after its "file" line.
struct Readout {
  std::vector<Chapter> ff;  // ffprobe's
  std::vector<Chapter> chapters;  // mutagen's, through the tables
  std::string tocFlags;
  int tocChildren = 0;
  int v2 = 0;
  std::string frames;
  std::vector<std::string> pictures;
  bool unorderedTable = false;
};

// Titles may contain spaces, so they are read as the remainder of the line. The single space that
// follows the last token read is dropped, and a line with nothing left gives "".
std::string Rest(std::istringstream& line) {
  std::string rest;
  std::getline(line, rest);
  return rest.empty() ? rest : rest.substr(1);
}

class ChapterJoin : public ::testing::Test {
 protected:
  // A skip here also skips the test body, so the tests below can assume that every tool is
  // installed. The scripts are written into the test directory so that Shell can run them by
  // relative name.
  void SetUp() override {
    for (const char* tool : {"lame", "ffprobe", "ffmpeg", "mp3val"})
      if (!Have(std::string("command -v ") + tool)) GTEST_SKIP() << tool << " is not installed";
    if (!Have(std::string(kPython) + " -c 'import mutagen'")) GTEST_SKIP() << "mutagen is not installed";
    test_util::WriteFile(Path("tag.py"), kTagScript);
    test_util::WriteFile(Path("read.py"), kReadScript);
  }

  std::string Path(const std::string& name) const { return dir_.Path(name); }

  int Shell(const std::string& command) const {
    // Every command runs from the test directory. Names are put in single quotes for files such as
    // "Sieben Teil.Mp3".
    return std::system(("cd '" + dir_.Root() + "' && " + command).c_str());
  }
  std::string Output(const std::string& command) const {
    // stdout and stderr go together into out.txt, which each call overwrites. The exit status is
    // not checked.
    Shell("(" + command + ") >out.txt 2>&1");
    return test_util::ReadFile(Path("out.txt"));
  }

  // Tones of the given lengths, encoded by lame (CBR, with its summary frame).
  void Encode(const std::vector<std::pair<std::string, double>>& files) const {
    // The chain starts with "true" so that every file can be added with "&&", and any failing step
    // fails the whole command. Each length gets its own tone, for example 2.3 s becomes 430 Hz.
    // tone.wav is overwritten for every file.
    std::string command = "true";
    for (const auto& [name, seconds] : files)
      command += " && ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=" +
                 std::to_string(200 + static_cast<int>(seconds * 100)) + ":duration=" + std::to_string(seconds) +
                 " -ac 1 -ar 44100 tone.wav && lame --quiet -b 48 tone.wav '" + name + "'";
    ASSERT_EQ(Shell(command), 0);
  }
  void Tag(const std::vector<std::string>& entries) const {
    // All entries are tagged in a single Python run, one quoted argument each.
    std::string command = std::string(kPython) + " tag.py";
    for (const auto& entry : entries) command += " '" + entry + "'";
    ASSERT_EQ(Shell(command), 0);
  }

  std::string Join(const std::vector<std::string>& args, const std::string& answer = "F\n") const {
    // Runs the built tool as a separate process in the test directory, with its answers on stdin
    // and its temporary files kept in the same directory.
    test_util::ToolOptions options;
    options.workingDirectory = dir_.Root();
    options.input = answer;
    options.tempDirectory = dir_.Root();
    const test_util::ToolRun run = test_util::RunTool(args, options);
    EXPECT_NE(run.out.find("wurde erfolgreich"), std::string::npos) << run.out;
    return run.out;
  }

  // A "file" line opens a new Readout. A line before any "file" line, or a line of unknown kind,
  // is a failure, and so is a count of readouts that differs from the count of names.
  std::vector<Readout> Read(const std::vector<std::string>& names) const {
    std::string command = std::string(kPython) + " read.py";
    for (const auto& name : names) command += " '" + name + "'";
    std::istringstream out(Output(command));
    std::vector<Readout> readouts;
    std::string text;
    while (std::getline(out, text)) {
      std::istringstream line(text);
      std::string kind;
      line >> kind;
      if (kind == "file") {
        readouts.emplace_back();
        continue;
      }
      if (readouts.empty()) {
        ADD_FAILURE() << text;
        continue;
      }
      Readout& r = readouts.back();
      if (kind == "ff") {
        Chapter c;
        line >> c.ffStart;
        c.ffTitle = Rest(line);
        r.ff.push_back(c);
      } else if (kind == "chap") {
        Chapter c;
        // A chap line holds the start ms, end ms and byte offset, and then the title.
        line >> c.start >> c.end >> c.offset;
        c.title = Rest(line);
        r.chapters.push_back(c);
      } else if (kind == "toc") {
        line >> r.tocFlags >> r.tocChildren;
      } else if (kind == "v2") {
        line >> r.v2;
      } else if (kind == "frames") {
        r.frames = Rest(line);
      } else if (kind == "picture") {
        r.pictures.push_back(Rest(line));
      } else if (kind == "unordered") {
        r.unorderedTable = true;
      } else {
        ADD_FAILURE() << text;
      }
    }
    EXPECT_EQ(readouts.size(), names.size()) << out.str();
    return readouts;
  }

  // As ffprobe measures the file.
  double Seconds(const std::string& name) const {
    // If ffprobe prints no number, atof gives 0.
    return std::atof(Output("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + name + "'").c_str());
  }
  // The same for a part of a join, which does not change: measured once.
  double PartSeconds(const std::string& name) const {
    const auto known = seconds_.find(name);
    // The cache is keyed by name, so a file that changes after its first measurement keeps its
    // first length. This is why a test restores its old file before it checks chapters.
    return known != seconds_.end() ? known->second : seconds_[name] = Seconds(name);
  }

  // How long a part plays: its decoded samples, its encoder delay and
  // padding trimmed (ffprobe's duration counts its whole frames).
  double PlayedSeconds(const std::string& name) const {
    // The part is decoded to 16-bit mono samples at 44100 Hz and the bytes are counted. Two bytes
    // make one sample, so 88200 bytes play 1 s.
    return std::atof(Output("ffmpeg -nostdin -v error -i '" + name + "' -ac 1 -ar 44100 -f s16le - | wc -c").c_str()) /
           (2 * 44100.0);
  }

  // The chapters as both readers see them: these titles, in this order,
  // each starting where the parts before it end (as ffprobe measures the
  // parts: all their frames, for the delay and padding between them stay),
  // within one frame; the last one ends where its part stops playing.
  void ExpectChapters(const Readout& r, const std::vector<std::string>& titles,
                      const std::vector<std::string>& parts) const {
    ASSERT_EQ(r.ff.size(), titles.size());
    ASSERT_EQ(r.chapters.size(), titles.size());
    // "to" means the top-level table is flagged both as top level and as ordered.
    EXPECT_EQ(r.tocFlags, "to");
    EXPECT_FALSE(r.unorderedTable);
    double start = 0;
    for (size_t i = 0; i < titles.size(); ++i) {
      EXPECT_EQ(r.ff[i].ffTitle, titles[i]) << i;
      EXPECT_EQ(r.chapters[i].title, titles[i]) << i;
      EXPECT_NEAR(r.ff[i].ffStart, start, kFrameSeconds) << titles[i];
      EXPECT_NEAR(r.chapters[i].start / 1000.0, start, kFrameSeconds) << titles[i];
      // 0xFFFFFFFF as the byte offset says that the chapter is placed by its times alone.
      EXPECT_EQ(r.chapters[i].offset, 0xFFFFFFFFLL) << titles[i];
      const bool last = i + 1 == titles.size();
      // Parts before the last keep their encoder delay and padding in the joined file, so they
      // count with ffprobe's whole-frame length. The last part counts only until its audio stops.
      start += last ? PlayedSeconds(parts[i]) : PartSeconds(parts[i]);
      EXPECT_NEAR(r.chapters[i].end / 1000.0, start, kFrameSeconds) << titles[i];
      if (i > 0) {
        // Neighbouring chapters must meet to the millisecond, with no gap and no overlap.
        EXPECT_EQ(r.chapters[i].start, r.chapters[i - 1].end) << titles[i];
      }
    }
  }

  void ExpectValid(const std::string& name) const {
    // Any WARNING or PROBLEM line from mp3val fails, except the notice about tags it does not
    // support. A full decode by ffmpeg must print no error either.
    EXPECT_EQ(Output("mp3val '" + name + "' | grep -E 'WARNING|PROBLEM' | grep -v 'No supported tags'"), "");
    EXPECT_EQ(Output("ffmpeg -nostdin -v error -i '" + name + "' -f null -"), "");
  }

  test_util::TempDir dir_;
  // This is mutable so that the const helpers can fill the cache.
  mutable std::map<std::string, double> seconds_;
};

// Three joins into one book: five parts into a new file, two appended with a lower-case /k, and
// one put in front with /V. A copy of each stage is kept so that all three can be read at once.
TEST_F(ChapterJoin, EveryJoinedPartIsAChapterAndLaterJoinsExtendThem) {
  Encode({{"p1.mp3", 1.0}, {"p2.mp3", 2.3}, {"p3.mp3", 0.7}, {"p4.mp3", 1.6}, {"p5.mp3", 1.1},
          {"a6.mp3", 0.9}, {"Sieben Teil.Mp3", 1.2}, {"v8.mp3", 1.4}});
  // a6.mp3 gets only an ID3v1 title, which becomes its chapter title. "Sieben Teil.Mp3" has no
  // tag, so its chapter is named after its file without the extension, whatever the extension's
  // case.
  Tag({"p1.mp3|Erster Teil||", "p2.mp3|Zweiter Teil||", "p3.mp3|Dritter – Teil||",
       "p4.mp3|Vierter Teil||", "p5.mp3|Fünfter Teil||", "a6.mp3|||Nur ID3v1|", "v8.mp3|Vorwort||"});
  Join({"buch.mp3", "p1.mp3", "p2.mp3", "p3.mp3", "p4.mp3", "p5.mp3", "/K"});
  Shell("cp buch.mp3 buch5.mp3");
  Join({"buch.mp3", "a6.mp3", "Sieben Teil.Mp3", "/k"});
  Shell("cp buch.mp3 buch7.mp3");
  Join({"buch.mp3", "v8.mp3", "/K", "/V"});

  const std::vector<Readout> r = Read({"buch5.mp3", "buch7.mp3", "buch.mp3"});
  ASSERT_EQ(r.size(), 3u);
  const std::vector<std::string> five = {"Erster Teil", "Zweiter Teil", "Dritter – Teil", "Vierter Teil",
                                         "Fünfter Teil"};
  const std::vector<std::string> fiveParts = {"p1.mp3", "p2.mp3", "p3.mp3", "p4.mp3", "p5.mp3"};
  {
    SCOPED_TRACE("five into a new output");
    ExpectChapters(r[0], five, fiveParts);
    EXPECT_EQ(r[0].tocChildren, 5);
  }
  std::vector<std::string> seven = five;
  seven.insert(seven.end(), {"Nur ID3v1", "Sieben Teil"});
  std::vector<std::string> sevenParts = fiveParts;
  sevenParts.insert(sevenParts.end(), {"a6.mp3", "Sieben Teil.Mp3"});
  {
    SCOPED_TRACE("two appended");
    ExpectChapters(r[1], seven, sevenParts);
    EXPECT_EQ(r[1].tocChildren, 7);
  }
  {
    SCOPED_TRACE("one inserted with /V");
    seven.insert(seven.begin(), "Vorwort");
    sevenParts.insert(sevenParts.begin(), "v8.mp3");
    ExpectChapters(r[2], seven, sevenParts);
    EXPECT_EQ(r[2].tocChildren, 8);
  }
  // The book plays as long as all its parts' whole frames together, within one frame.
  double sum = 0;
  for (const auto& part : sevenParts) sum += PartSeconds(part);
  EXPECT_NEAR(Seconds("buch.mp3"), sum, kFrameSeconds);
  ExpectValid("buch.mp3");
}

TEST_F(ChapterJoin, AnOutputWhoseTagMustGrowKeepsItsTagsAndAudio) {
  Encode({{"alt.mp3", 2.0}, {"teil.mp3", 0.3}});
  // mutagen leaves about a kilobyte of padding; twelve long chapter titles
  // need several.
  Tag({"alt.mp3|Altes Buch|Sprecherin||Bild", "teil.mp3|" + std::string(120, 'x') + "||"});
  const std::string before = test_util::ReadFile(Path("alt.mp3"));
  std::vector<std::string> args = {"alt.mp3"};
  for (int i = 0; i < 12; ++i) args.push_back("teil.mp3");
  args.push_back("/K");
  Join(args);

  const std::vector<Readout> r = Read({"alt.mp3"});
  ASSERT_EQ(r.size(), 1u);
  std::vector<std::string> titles = {"Altes Buch"};
  std::vector<std::string> parts = {"alt.mp3"};
  Shell("cp alt.mp3 joined.mp3");
  // The joined file is kept as joined.mp3, and alt.mp3 is put back so that PartSeconds measures
  // the old audio as the first part.
  test_util::WriteFile(Path("alt.mp3"), before);  // the parts' lengths are measured on the old file
  for (int i = 0; i < 12; ++i) {
    titles.push_back(std::string(120, 'x'));
    parts.push_back("teil.mp3");
  }
  ExpectChapters(r[0], titles, parts);
  // The output's own tag is kept whole, including its TLEN and picture.
  EXPECT_EQ(r[0].frames, "APIC COMM TIT2 TLEN TPE1");
  EXPECT_EQ(r[0].pictures, std::vector<std::string>{"Bild"});
  // The old audio follows the grown tag byte for byte (but for its summary
  // frame, which now counts the joined audio).
  const std::string after = test_util::ReadFile(Path("joined.mp3"));
  const auto tagSize = [](const std::string& file) {
    // The ID3v2 header stores the tag size in bytes 6 to 9, seven bits each, and the 10-byte
    // header comes on top. For example, 00 00 08 00 gives 8 << 7 = 1024, plus 10 = 1034.
    return 10 + ((file[6] & 0x7F) << 21 | (file[7] & 0x7F) << 14 | (file[8] & 0x7F) << 7 | (file[9] & 0x7F));
  };
  ASSERT_GT(tagSize(after), tagSize(before));
  // A 48 kbit/s frame at 44.1 kHz is about 156 bytes (144 × 48000 / 44100), so skipping 1024 bytes
  // steps past the summary frame, and the rest of the old audio is compared from there on.
  constexpr size_t kSummaryFrame = 1024;  // more than one frame of 48 kbit/s
  const size_t oldAudio = before.size() - tagSize(before) - kSummaryFrame;
  EXPECT_TRUE(after.compare(tagSize(after) + kSummaryFrame, oldAudio, before, tagSize(before) + kSummaryFrame,
                            oldAudio) == 0);
  ExpectValid("joined.mp3");
}

// 300 copies of one short file are joined from a list file, one name per line. A table's entry
// count is a single byte in ID3v2 chapters, so the chapters must nest below the top table.
TEST_F(ChapterJoin, ThreeHundredPartsNestTheirTables) {
  Encode({{"kurz.mp3", 0.1}});
  std::string list;
  std::string copies = "true";
  for (int i = 1; i <= 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "n%03d.mp3", i);
    copies += std::string(" && cp kurz.mp3 ") + name;
    list += std::string(name) + "\n";
  }
  ASSERT_EQ(Shell(copies), 0);
  test_util::WriteFile(Path("liste.txt"), list);
  Join({"alle.mp3", "/L:liste.txt", "/K"});

  const std::vector<Readout> r = Read({"alle.mp3"});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].tocFlags, "to");
  EXPECT_EQ(r[0].tocChildren, 2);  // 255 + 45 chapters in two tables below it
  EXPECT_FALSE(r[0].unorderedTable);
  ASSERT_EQ(r[0].chapters.size(), 300u);
  ASSERT_EQ(r[0].ff.size(), 300u);
  const double part = Seconds("kurz.mp3");
  for (size_t i = 0; i < 300; ++i) {
    char title[8];
    // Each chapter takes its file's name without the extension: n001 to n300.
    std::snprintf(title, sizeof title, "n%03zu", i + 1);
    EXPECT_EQ(r[0].chapters[i].title, title);
    EXPECT_EQ(r[0].ff[i].ffTitle, title);
    // Counted in samples: no error grows over 300 parts.
    EXPECT_NEAR(r[0].chapters[i].start / 1000.0, part * static_cast<double>(i), 0.001) << title;
  }
}

// With /S the inputs are sorted, so 0kaputt.mp3 comes first and a.mp3 comes before b.mp3. The
// skipped file must not count, so a.mp3 gives the tags.
TEST_F(ChapterJoin, ANewOutputTakesTheTagsOfTheFirstJoinedInput) {
  Encode({{"b.mp3", 0.8}, {"a.mp3", 0.6}, {"c.mp3", 0.5}});
  Tag({"b.mp3|Titel B|Sprecher B|B v1|Bild B", "a.mp3|Titel A|Sprecher A|A v1|Bild A",
       "c.mp3|Titel C|Sprecher C||"});
  // A broken input sorted first (its tag claims more than the file holds)
  // is skipped and does not count.
  test_util::WriteFile(Path("0kaputt.mp3"), std::string("ID3\x03\x00\x00\x00\x40\x00\x00", 10) +
                                                std::string("TIT2\x00\x00\x00\x07\x00\x00\x00Kaputt", 17));
  Join({"neu.mp3", "b.mp3", "a.mp3", "0kaputt.mp3", "/S", "/T"}, "\n\n");
  Join({"mitk.mp3", "c.mp3", "b.mp3", "/T", "/K"});

  const std::vector<Readout> r = Read({"neu.mp3", "mitk.mp3"});
  ASSERT_EQ(r.size(), 2u);
  // a.mp3's TLEN, comment and picture are taken over without the TLEN.
  EXPECT_EQ(r[0].frames, "APIC COMM TIT2 TPE1");  // no TLEN: it measured a's audio alone
  EXPECT_EQ(r[0].pictures, std::vector<std::string>{"Bild A"});
  EXPECT_TRUE(r[0].ff.empty());
  const std::string a = test_util::ReadFile(Path("a.mp3"));
  const std::string joined = test_util::ReadFile(Path("neu.mp3"));
  ASSERT_GT(joined.size(), 128u);
  EXPECT_EQ(joined.substr(joined.size() - 128), a.substr(a.size() - 128)) << "ID3v1 of a.mp3";
  // The title must not come from b.mp3, which is the first name given but not the first joined
  // after sorting.
  EXPECT_NE(Output(std::string(kPython) + " -c \"from mutagen.id3 import ID3; print(ID3('neu.mp3')['TIT2'])\""),
            "Titel B\n");

  // In the second join c.mp3 comes first: it gives its comment, title and artist, no TLEN and no
  // picture. Since it has no ID3v1 tag, the output gets none.
  EXPECT_EQ(r[1].frames, "COMM TIT2 TPE1");
  EXPECT_TRUE(r[1].pictures.empty());
  ExpectChapters(r[1], {"Titel C", "Titel B"}, {"c.mp3", "b.mp3"});
  const std::string withChapters = test_util::ReadFile(Path("mitk.mp3"));
  EXPECT_NE(withChapters.substr(withChapters.size() - 128, 3), "TAG") << "c.mp3 has no ID3v1 tag";
  ExpectValid("neu.mp3");
  ExpectValid("mitk.mp3");
}

}  // namespace

#endif

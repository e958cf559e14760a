// Reads the input as a file that starts with an ID3v2 tag.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <iterator>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "tagwerk/support/Exceptions.h"
#include "tagwerk/id3v2/ID3v2Tag.h"

using namespace tagwerk;

namespace {

constexpr uint32_t kHeaderSize = 10;

// Code pages the revision byte (header byte 4) picks for 8-bit text: the
// multi-byte ones have characters that a body can cut in half.
constexpr uint32_t kCodePages[] = {0, 932, 936, 949, 950, 65001, 1251, 12345};

// Without a fifth byte the tag keeps its default code page. Otherwise byte 4 modulo eight picks
// the code page, and its top bit switches auto-correction on. For example, 0x85 is 133, 133 % 8 is
// 5, which picks 65001, and bit 7 is set, so auto-correction is on.
void PickCodePage(TID3v2Tag& tag, const uint8_t* data, size_t size) {
  if (size <= 4) return;
  const uint8_t selector = data[4];
  tag.SetCharCode(TCodePage{u"fuzz", kCodePages[selector % std::size(kCodePages)], 0});
  tag.SetAutoCorrectCodepage((selector & 0x80) != 0);
}

// True when the stream's bytes equal the last bytes of the body and the stream is strictly
// shorter. For a 10-byte body and a 4-byte stream, the comparison starts at body offset 6. A
// stream as long as the body fails, so something must precede the data in the body.
bool Appended(TMemoryStream& stream, const TBuffer& body) {
  const auto& bytes = stream.Bytes();
  return bytes.size() < body.size() &&
         std::equal(bytes.begin(), bytes.end(), body.end() - static_cast<ptrdiff_t>(bytes.size()));
}

// Every content getter on the frame, whatever its kind: none may change the
// frame, read outside its body or give more than the body holds.
void RunContentGetters(const TID3v2Frame& frame) {
  // Copies taken before any getter runs, so the final check can see whether a getter changed the
  // frame.
  const TBuffer body = frame.Data();
  const TBuffer header = frame.Header();
  const size_t length = body.size();
  std::u16string description;
  std::string text8;
  uint8_t type = 0;

  // Each length check is bounded by the body, so a getter that reads past it or duplicates data
  // shows up here.
  fuzz::Check(frame.GetText().size() <= length, "text no longer than the body");
  fuzz::Check(frame.GetUserText(description).size() + description.size() <= length,
              "user text within the body");
  // Only the language written into text8 is checked; the returned text is not.
  frame.GetCommentsLyrics(text8, description);
  fuzz::Check(text8.size() <= 3, "a language has three bytes");
  fuzz::Check(frame.GetUserdefinedURL(description).size() <= length, "URL within the body");
  // A parsable frame's URL must span the whole body; an unparsable one must give nothing.
  fuzz::Check(frame.GetURL().size() == (frame.Parsable() ? length : 0), "URL is the body");
  TMemoryStream picture;
  const bool hasPicture = frame.GetPicture(text8, type, description, picture);
  fuzz::Check(hasPicture == (picture.Size() > 0), "picture found when data written");
  fuzz::Check(!hasPicture || Appended(picture, body), "picture data is the body's end");
  // GetRating and GetPersonalPlayCounter both write text8, so the check two lines down sees only
  // what the second one left.
  frame.GetRating(text8);
  frame.GetPersonalPlayCounter(text8);
  fuzz::Check(text8.size() <= length, "e-mail within the body");
  TMemoryStream privateData;
  const bool hasPrivate = frame.GetPrivateFrame(text8, privateData);
  fuzz::Check(hasPrivate == (privateData.Size() > 0), "private data found when written");
  fuzz::Check(!hasPrivate || Appended(privateData, body), "private data is the body's end");
  fuzz::Check(frame.Data() == body && frame.Header() == header, "getters leave the frame alone");
}

// Counts every frame for which match returns true on key, walking the whole frame list once.
size_t CountIf(const TID3v2Tag& tag, bool (*match)(const TID3v2Frame&, const std::string&),
               const std::string& key) {
  size_t n = 0;
  for (const auto& frame : tag.Frames()) n += match(*frame, key) ? 1 : 0;
  return n;
}

bool HasID(const TID3v2Frame& frame, const std::string& id) { return frame.FrameIDString() == id; }

// Finders with "*" and with the keys of the tag's own frames, lists and
// uniqueness checks.
void RunTagAccessors(TID3v2Tag& tag) {
  // Frame table identifiers depend on the major version, so all identifier lookups below use it.
  const uint8_t major = tag.Version().Major;
  fuzz::Check(tag.GetAllFrames().size() == tag.FrameCount(), "all frames listed");
  const TID3v2Tag::TFrameRefList comments = tag.GetAllCommentFrames();
  const TID3v2Tag::TFrameRefList pictures = tag.GetAllPictureFrames();
  const TID3v2Tag::TFrameRefList ratings = tag.GetAllPopularimeterFrames();
  fuzz::Check(comments.size() == CountIf(tag, HasID, FrameTableID(IDv2_COMMENT, major)),
              "comment list");
  // A "*" key counts as new only while the tag holds no frame of that kind.
  fuzz::Check(tag.ValidNewCommentFrame("*", u"*") == comments.empty(), "comment wildcard");
  fuzz::Check(tag.ValidNewPictureFrame(u"*") == pictures.empty(), "picture wildcard");
  fuzz::Check(tag.ValidNewPopularimeterFrame("*") == ratings.empty(), "rating wildcard");
  tag.GetAllTextFrames();
  tag.GetAllUserTextFrames();
  tag.GetAllLyricFrames();
  tag.GetAllUserDefinedURLFrames();
  tag.GetAllURLFrames();
  tag.GetAllPrivateFrames();

  std::string text8;
  std::u16string description;
  uint8_t type = 0;
  // Each frame's own key is read back and must be reported as already taken.
  for (TID3v2Frame* frame : comments) {
    frame->GetCommentsLyrics(text8, description);
    fuzz::Check(!tag.ValidNewCommentFrame(text8, description), "a comment finds itself");
    tag.GetExtendedComment(text8, description);
  }
  for (TID3v2Frame* frame : pictures) {
    TMemoryStream scratch;
    frame->GetPicture(text8, type, description, scratch);
    fuzz::Check(!tag.ValidNewPictureFrame(description), "a picture finds itself");
  }
  for (TID3v2Frame* frame : ratings) {
    frame->GetRating(text8);
    fuzz::Check(!tag.ValidNewPopularimeterFrame(text8), "a popularimeter finds itself");
    tag.GetPersonalPlayCounter(text8);
  }
  for (TID3v2Frame* frame : tag.GetAllUserDefinedURLFrames()) {
    frame->GetUserdefinedURL(description);
    fuzz::Check(!tag.ValidNewUserDefUrlFrame(description), "a user URL finds itself");
  }
  for (TID3v2Frame* frame : tag.GetAllUserTextFrames()) {
    frame->GetUserText(description);
    tag.GetUserText(description);
  }
  for (TID3v2Frame* frame : tag.GetAllPrivateFrames()) {
    TMemoryStream scratch;
    frame->GetPrivateFrame(text8, scratch);
    TMemoryStream found;
    tag.GetPrivateFrame(text8, found);
  }
  // The allowed lists must name only identifiers the tag does not already hold.
  for (TFrameIDs id : tag.GetAllowedTextFrames())
    fuzz::Check(CountIf(tag, HasID, FrameTableID(id, major)) == 0, "allowed text frame absent");
  for (TFrameIDs id : tag.GetAllowedURLFrames())
    fuzz::Check(CountIf(tag, HasID, FrameTableID(id, major)) == 0, "allowed URL frame absent");
  TMemoryStream picture;
  tag.GetPicture(picture, u"*");
  tag.Title();
  tag.Genre();
  tag.Comment();
  tag.Lyrics();
  tag.URL();
  tag.Rating();
  tag.PlayCounter();
}

// Setters on the fuzzed frames: whatever a found frame held, the value set
// is the value read.
void RunTagSetters(TID3v2Tag& tag) {
  // Each value is set over whatever the fuzzed frames held and must read back exactly.
  tag.SetComment(u"c");
  fuzz::Check(tag.Comment() == u"c", "comment set on a fuzzed tag");
  tag.SetTitle(u"t");
  fuzz::Check(tag.Title() == u"t", "title set on a fuzzed tag");
  tag.SetRating(9);
  fuzz::Check(tag.Rating() == 9, "rating set on a fuzzed tag");
  tag.SetPlayCounter(77);
  fuzz::Check(tag.PlayCounter() == 77, "counter set on a fuzzed tag");
  TMemoryStream keep;
  // The picture set here is then removed along with every fuzzed picture, so no picture frame
  // should remain.
  tag.SetPicture("*", 1, u"*", &keep);
  for (TID3v2Frame* frame : tag.GetAllPictureFrames()) tag.DeleteFrame(frame);
  fuzz::Check(tag.GetAllPictureFrames().empty(), "pictures deleted");
  // The accessor checks run again on the changed tag, so they also hold after edits.
  RunTagAccessors(tag);
}

void VisitFrames(TID3v2Tag& tag) {
  for (auto& frame : tag.Frames()) {
    // Each frame must carry the tag's major version.
    fuzz::Check(frame->Version() == tag.Version().Major, "frame version is the tag's");
    frame->FrameType();
    frame->FrameID();
    frame->FrameTypeDescription();
    frame->GetFlagUnknownStatus();
    frame->GetFlagUnknownEncoding();
    // The reported data size must match the body the frame actually returns.
    fuzz::Check(frame->DataSize() == static_cast<int32_t>(frame->Data().size()),
                "DataSize is the body length");
    RunContentGetters(*frame);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialise();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::TInputScope scope;
  TMemoryStream stream;
  fuzz::FillStream(stream, data, size);
  // The tag is read from byte 0 wherever the stream stands.
  stream.SetPosition(static_cast<int64_t>(size));

  TID3v2Tag tag;
  PickCodePage(tag, data, size);
  TMP3Error result;
  // Measures peak memory during the read alone; the check below bounds it relative to the input
  // size.
  const fuzz::TPeakMeter meter;
  try {
    result = tag.ReadFromStream(stream);
  } catch (const EReadError&) {
    // The one failure that leaves the reader: a plainly stored body that
    // the stream cuts short.
    fuzz::Check(tag.Exists(), "a cut-off body belongs to a recognised tag");
    // The size the header declares must reach past the stream's end, which is what made the body
    // read fail.
    fuzz::Check(int64_t{tag.Size()} > stream.Size(), "a cut-off body reaches past the stream");
    return 0;
  }
  fuzz::CheckPeak(meter, size, fuzz::kFullReadPeak, "the ID3v2 read");

  // A clean read must leave a recognised tag of at least header size.
  if (result == MP3ERR_None) {
    fuzz::Check(tag.Exists(), "a tag read without error exists");
    fuzz::Check(tag.Size() >= kHeaderSize, "a tag is at least its header");
  }
  // A missing tag must leave no size and no frames behind, whatever the read returned.
  if (!tag.Exists()) {
    fuzz::Check(tag.Size() == 0, "no tag, no size");
    fuzz::Check(tag.FrameCount() == 0, "no tag, no frames");
  }
  // Frames are visited even without a tag, which then means an empty loop. Setters run last
  // because they change the tag.
  VisitFrames(tag);
  if (tag.Exists()) {
    RunTagAccessors(tag);
    RunTagSetters(tag);
  }
  return 0;
}

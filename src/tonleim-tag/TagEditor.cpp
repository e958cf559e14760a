/*
 * Edits the frame list of a file's ID3v2 tag in place. Put and Remove pick frames through a
 * caller's match on ID and decoded content, and MakeFrame encodes each new body through the frame
 * codec. ConvertTo rewrites the whole list for another major version in stages: FramesIn decodes
 * every frame and renames IDs and picture formats across the 2.2 boundary, DatesForVersion
 * reshapes the date frames for 2.3 and 2.4, and ReplaceFrames builds every new frame before any of
 * them replaces the tag. ReplaceFrames pins the written version in chosenVersion_, which Version
 * then reports, and changed_ records that the tag was touched.
 */
#include "tonleim-tag/TagEditor.h"

#include <algorithm>

#include "tagwerk/id3v2/FrameCatalogue.h"
#include "tonleim-tag/FrameCodec.h"

using namespace tagwerk;

namespace tagtool {
namespace {

// Major version used when the file has neither a tag nor any frame yet (see Version).
constexpr int kNewTagVersion = 3;
// An ID3v2.2 frame header gives the body's size in three bytes.
constexpr int64_t kMaxVersion2Body = (int64_t{1} << 24) - 1;

// The first string of the content's "text" array; empty when that array is absent, not an array or
// empty, so callers need not check.
std::string TextOf(const Json& content) {
  if (!content.contains("text") || !content["text"].is_array() || content["text"].empty())
    return {};
  return content["text"][0].get<std::string>();
}

// The reverse of TextOf for one string: {"text": [text]}.
Json TextContent(const std::string& text) { return Json{{"text", Json::array({text})}}; }

}  // namespace

// "TIT2" passes; "tit2" (lower case) and "TT2" (three characters, as in ID3v2.2) fail.
bool ValidFrameID(const std::string& id) {
  return id.size() == 4 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

int TagEditor::Version() const {
  // A version pinned by ReplaceFrames wins, so a converted tag that is still empty reports its new
  // version rather than falling back to 3.
  if (chosenVersion_ != 0) return chosenVersion_;
  const TID3v2Tag& tag = file_.ID3v2Tag();
  return tag.Exists() || tag.FrameCount() > 0 ? tag.Version().Major : kNewTagVersion;
}

Json TagEditor::ContentOf(TID3v2Frame& frame) { return DecodeFrameBody(frame); }

std::optional<std::string> TagEditor::MakeFrame(const std::string& id, int version,
                                                const Json& content,
                                                std::unique_ptr<TID3v2Frame>& frame) const {
  std::string body;
  // The body is encoded first, so content the codec rejects gives its problem, prefixed with the
  // ID, before any frame is made.
  if (auto problem = EncodeFrameBody(id, version, content, body)) return id + ": " + *problem;
  frame = std::make_unique<TID3v2Frame>(id, static_cast<uint8_t>(version));
  // The constructed frame must read back the same ID; an ID the frame class does not take as given
  // is refused here.
  if (frame->FrameIDString() != id) return "'" + id + "' is no frame ID";
  TMemoryStream stream;
  stream.Write(body.data(), static_cast<int64_t>(body.size()));
  frame->SetData(stream);
  return std::nullopt;
}

std::optional<std::string> TagEditor::Put(const std::string& id, const Json& content,
                                          const FrameMatch& match) {
  std::unique_ptr<TID3v2Frame> made;
  // The new frame is made before the list is walked, so content that cannot be encoded leaves
  // every frame as it was.
  if (auto problem = MakeFrame(id, Version(), content, made)) return problem;
  auto& frames = file_.ID3v2Tag().Frames();
  bool placed = false;
  // The first matching frame is overwritten in its slot and keeps its position; later matches are
  // erased, with the iterator taking erase's result instead of advancing. Example: A, X1, B, X2
  // with X matching become A, new, B.
  for (auto it = frames.begin(); it != frames.end();) {
    const std::string frameID = (*it)->FrameIDString();
    // Each frame is decoded for the match, so a match can test content as well as IDs.
    if (!match(frameID, ContentOf(**it))) {
      ++it;
    } else if (!placed) {
      *it = std::move(made);
      placed = true;
      ++it;
    } else {
      it = frames.erase(it);
    }
  }
  // No frame matched, so the new one goes at the end.
  if (!placed) frames.push_back(std::move(made));
  changed_ = true;
  return std::nullopt;
}

int TagEditor::Remove(const FrameMatch& match) {
  auto& frames = file_.ID3v2Tag().Frames();
  const size_t before = frames.size();
  frames.erase(std::remove_if(frames.begin(), frames.end(),
                              [&](const std::unique_ptr<TID3v2Frame>& frame) {
                                return match(frame->FrameIDString(), ContentOf(*frame));
                              }),
               frames.end());
  // The count is how much the list shrank; 0 leaves changed_ untouched.
  const int removed = static_cast<int>(before - frames.size());
  if (removed > 0) changed_ = true;
  return removed;
}

namespace {

// The frames of a report in the other version's date frames.
Json DatesForVersion(const Json& frames, int major) {
  // The text of the first frame with this ID, or empty when there is none.
  auto find = [&](const char* id) -> std::string {
    for (const auto& frame : frames)
      if (frame["id"] == id) return TextOf(frame["content"]);
    return {};
  };
  Json out = Json::array();
  // Towards 2.4 the three date frames fold into one TDRC at TYER's place: TYER "2001", TDAT "2503"
  // (day, then month) and TIME "1430" give "2001-03-25T14:30". Without a four-character TDAT only
  // the year is kept, and the time is dropped.
  if (major == 4) {
    const std::string year = find("TYER"), ddmm = find("TDAT"), hhmm = find("TIME");
    std::string date = year;
    if (year.size() == 4 && ddmm.size() == 4) {
      date += "-" + ddmm.substr(2, 2) + "-" + ddmm.substr(0, 2);
      if (hhmm.size() == 4) date += "T" + hhmm.substr(0, 2) + ":" + hhmm.substr(2, 2);
    }
    for (const auto& frame : frames) {
      const std::string id = frame["id"];
      // TDAT and TIME are dropped here because they are folded into TDRC above; a tag with TDAT
      // but no TYER loses them with no TDRC made.
      if (id == "TDAT" || id == "TIME") continue;
      Json copy = frame;
      if (id == "TYER") copy = Json{{"id", "TDRC"}, {"content", TextContent(date)}};
      // Only the ID changes; the original-year content is kept as it is.
      if (id == "TORY") copy["id"] = "TDOR";
      if (id == "TRDA") continue;  // free text dates have no ID3v2.4 frame
      out.push_back(copy);
    }
    return out;
  }
  // Away from 2.4, TDRC splits back: "2001-03-25T14:30" gives TYER "2001", TDAT "2503" and TIME
  // "1430". A date shorter than 10 characters gives TYER only, and one shorter than 16 gives no
  // TIME.
  for (const auto& frame : frames) {
    const std::string id = frame["id"];
    if (id == "TDRC") {
      const std::string date = TextOf(frame["content"]);
      out.push_back(Json{{"id", "TYER"}, {"content", TextContent(date.substr(0, 4))}});
      if (date.size() >= 10)
        out.push_back(Json{{"id", "TDAT"},
                           {"content", TextContent(date.substr(8, 2) + date.substr(5, 2))}});
      if (date.size() >= 16)
        out.push_back(Json{{"id", "TIME"},
                           {"content", TextContent(date.substr(11, 2) + date.substr(14, 2))}});
      continue;
    }
    Json copy = frame;
    // TDOR keeps only its first four characters, the year, as TORY.
    if (id == "TDOR") copy = Json{{"id", "TORY"}, {"content", TextContent(TextOf(frame["content"]).substr(0, 4))}};
    out.push_back(copy);
  }
  return out;
}

}  // namespace

namespace {

// ID3v2.2 names a picture's format by three letters, later versions by MIME type.
std::string MimeOfFormat(const std::string& format) {
  std::string lower;
  // Only ASCII letters are lower-cased: "JPG" becomes "jpg" and so "image/jpeg", while "PNG"
  // becomes "image/png".
  for (char c : format) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  if (lower == "jpg") return "image/jpeg";
  if (lower == "-->") return "-->";  // a link to the picture, in both versions
  return "image/" + lower;
}

std::optional<std::string> FormatOfMime(const std::string& mime) {
  if (mime == "-->") return mime;
  // Only image/ types have a short form. "image/jpeg" gives "JPEG" and then "JPG"; "image/webp"
  // gives four letters and so no format.
  if (mime.rfind("image/", 0) != 0) return std::nullopt;
  std::string format;
  for (char c : mime.substr(6)) format.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
  if (format == "JPEG") format = "JPG";
  if (format.empty() || format.size() > 3) return std::nullopt;
  return format;
}

// The same frame in another major version, or the reason there is none.
std::optional<std::string> CounterpartID(const std::string& id, int from, int to, std::string& target) {
  // The table row is found by the ID in the source version, and the row's ID in the target version
  // is taken; no row, or a '-' in that ID, means there is no counterpart.
  const auto row = FindFrameTableRow(id, static_cast<uint8_t>(from));
  if (row) target = FrameTableID(*row, static_cast<uint8_t>(to));
  if (!row || target.find('-') != std::string::npos)
    return "frame " + id + " has no ID3v2." + std::to_string(to) + " counterpart";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> TagEditor::FramesIn(int major, Json& frames) {
  // IDs and picture formats are mapped only when exactly one of source and target is 2.2. Between
  // 2.3 and 2.4 the IDs stay as they are, and DatesForVersion handles the dates afterwards.
  const int from = Version();
  frames = Json::array();
  for (auto& frame : file_.ID3v2Tag().Frames()) {
    std::string id = frame->FrameIDString();
    // An unparsable frame stops the whole conversion; the tag is untouched because the output is a
    // separate array.
    if (!frame->Parsable())
      return "frame " + id + " is compressed or encrypted; it cannot be converted";
    Json content = ContentOf(*frame);
    if ((from == 2) != (major == 2)) {
      std::string target;
      if (auto problem = CounterpartID(id, from, major, target)) return problem;
      if (content.contains("mime") && content["mime"].is_string()) {
        const std::string mime = content["mime"];
        if (major != 2) {
          content["mime"] = MimeOfFormat(mime);
        } else if (const auto format = FormatOfMime(mime)) {
          content["mime"] = *format;
        } else {
          return "the picture type \"" + mime + "\" has no ID3v2.2 format";
        }
      }
      id = target;
    }
    frames.push_back(Json{{"id", id}, {"content", std::move(content)}});
  }
  return std::nullopt;
}

std::optional<std::string> TagEditor::ConvertTo(int major) {
  Json frames;
  if (auto problem = FramesIn(major, frames)) return problem;
  // A 2.2 target takes FramesIn's frames directly. Every other target passes through
  // DatesForVersion, even 2.3 to 2.3, where only TDRC and TDOR frames change.
  if (major == 2) return ReplaceFrames(major, frames);
  return ReplaceFrames(major, DatesForVersion(frames, major));
}

std::optional<std::string> TagEditor::ReplaceFrames(int major, const Json& frames) {
  // Only 2, 3 and 4 are written; any other value fails before the tag is touched.
  if (major < 2 || major > 4) return "ID3v2." + std::to_string(major) + " is not written";
  // New frames collect here and replace the tag only after every one is built, so any problem
  // leaves the tag and chosenVersion_ unchanged.
  TID3v2Tag::TFrameList made;
  for (const auto& frame : frames) {
    if (!frame.is_object() || !frame.contains("id") || !frame["id"].is_string() ||
        !frame.contains("content"))
      return std::string("a frame without \"id\" and \"content\"");
    // Such a body is kept as stored, and a new frame would lose the flag
    // that tells how to read it.
    if (frame.contains("flags") && frame["flags"].is_array())
      for (const char* flag : {"compression", "encryption"})
        if (std::find(frame["flags"].begin(), frame["flags"].end(), flag) != frame["flags"].end())
          return "frame " + frame["id"].get<std::string>() + " is compressed or encrypted; it is not copied";
    std::unique_ptr<TID3v2Frame> one;
    if (auto problem = MakeFrame(frame["id"].get<std::string>(), major, frame["content"], one))
      return problem;
    // A 2.2 frame header gives the size in three bytes, so a body over 16777215 bytes is refused.
    if (major == 2 && one->DataSize() > kMaxVersion2Body)
      return "frame " + one->FrameIDString() + " holds " + std::to_string(one->DataSize()) +
             " bytes, more than the 16 MiB an ID3v2.2 frame can hold";
    made.push_back(std::move(one));
  }
  TID3v2Tag& tag = file_.ID3v2Tag();
  // The whole list is swapped in and chosenVersion_ pinned, so Version() gives `major` even if the
  // list is empty.
  tag.Frames() = std::move(made);
  tag.SetVersion(TID3Version{static_cast<uint8_t>(major), 0});
  chosenVersion_ = major;
  changed_ = true;
  return std::nullopt;
}

}  // namespace tagtool

/*
 * Turns a parsed ID3v2 frame into a JSON object whose keys depend on the frame's layout, using the
 * library's typed getters rather than raw bytes. FrameContent first rejects bodies the library
 * cannot parse, then dispatches on FrameType to one small builder per layout; the private frame
 * has no type of its own and is recognised by its ID instead. Text the library gives as UTF-16
 * goes through Utf8, and narrow strings through Latin1ToUtf8. Picture and private data are
 * reported only by their size.
 */
#include "tonleim-tag/FrameContent.h"

#include "tagwerk/io/Streams.h"

using namespace tagwerk;

namespace tagtool {
namespace {

Json TextContent(const TID3v2Frame& frame) { return Json{{"text", Utf8(frame.GetText())}}; }

// GetUserText returns the value and fills the description through its out-parameter.
Json UserTextContent(const TID3v2Frame& frame) {
  std::u16string description;
  const std::u16string value = frame.GetUserText(description);
  return Json{{"description", Utf8(description)}, {"value", Utf8(value)}};
}

// Comment and lyrics frames share one layout, so both kinds come through here with the same three
// keys.
Json CommentContent(const TID3v2Frame& frame) {
  std::string language;
  std::u16string description;
  const std::u16string text = frame.GetCommentsLyrics(language, description);
  return Json{{"language", Latin1ToUtf8(language)},
              {"description", Utf8(description)},
              {"text", Utf8(text)}};
}

Json URLContent(const TID3v2Frame& frame) {
  return Json{{"url", Latin1ToUtf8(frame.GetURL())}};
}

Json UserURLContent(const TID3v2Frame& frame) {
  std::u16string description;
  // The URL comes back as a narrow string, so it is read as Latin-1, unlike the UTF-16
  // description.
  const std::string url = frame.GetUserdefinedURL(description);
  return Json{{"description", Utf8(description)}, {"url", Latin1ToUtf8(url)}};
}

// In version 2 "mime" is the three-letter image format ("PNG"), as stored.
Json PictureContent(const TID3v2Frame& frame) {
  std::string mime;
  uint8_t type = 0;
  std::u16string description;
  // The memory stream takes the whole image only so its size can be reported; the bytes are not
  // put into the JSON.
  TMemoryStream data;
  frame.GetPicture(mime, type, description, data);
  return Json{{"mime", Latin1ToUtf8(mime)},
              {"picture_type", type},
              {"description", Utf8(description)},
              {"size", data.Size()}};
}

Json PopularimeterContent(const TID3v2Frame& frame) {
  std::string email;
  const uint8_t rating = frame.GetRating(email);
  // The same email string is passed to both calls, with the rating read first.
  const uint32_t counter = frame.GetPersonalPlayCounter(email);
  return Json{{"email", Latin1ToUtf8(email)}, {"rating", rating}, {"counter", counter}};
}

Json PrivateContent(const TID3v2Frame& frame) {
  std::string owner;
  TMemoryStream data;
  frame.GetPrivateFrame(owner, data);
  return Json{{"owner", Latin1ToUtf8(owner)}, {"size", data.Size()}};
}

}  // namespace

bool IsPrivateFrame(const TID3v2Frame& frame) {
  // Version 2 uses three-character frame IDs, later versions four.
  return frame.FrameIDString() == (frame.Version() == 2 ? "PRV" : "PRIV");
}

Json FrameContent(TID3v2Frame& frame) {
  // Compressed or encrypted bodies are kept as stored; nothing to decode.
  if (!frame.Parsable()) return nullptr;
  switch (frame.FrameType()) {
    case FT_TextFrame: return TextContent(frame);
    case FT_UserTextFrame: return UserTextContent(frame);
    case FT_CommentFrame:
    case FT_LyricFrame: return CommentContent(frame);
    case FT_URLFrame: return URLContent(frame);
    case FT_UserDefinedURLFrame: return UserURLContent(frame);
    case FT_PictureFrame: return PictureContent(frame);
    case FT_PopularimeterFrame: return PopularimeterContent(frame);
    // Of the frames the library files as unknown, only the private frame has a layout here; every
    // other one gets null.
    case FT_UNKNOWN:
      if (IsPrivateFrame(frame)) return PrivateContent(frame);
      return nullptr;
    case FT_INVALID: return nullptr;
  }
  // Reached only when FrameType gives a value outside the cases listed above.
  return nullptr;
}

}  // namespace tagtool

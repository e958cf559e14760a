/*
 * Decodes and encodes the body of a COMM or USLT frame as an encoding byte, a three-byte language,
 * a description and a text. Kind tells the two frame types apart by ID and version.
 */
#include "tagwerk/id3v2/CommentFrameView.h"

#include "tagwerk/id3v2/FrameBodyWriter.h"

namespace tagwerk {

namespace {
constexpr size_t kLanguageLength = 3;
}

TCommentFrameView::TCommentFrameView(std::string id, uint8_t version, std::string language,
                                     std::u16string description, std::u16string text,
                                     uint8_t encoding)
    : TFrameView(std::move(id), version),
      fEncoding(encoding),
      fLanguage(std::move(language)),
      fDescription(std::move(description)),
      fText(std::move(text)) {}

TFrameViewKind TCommentFrameView::Kind() const {
  return FrameViewKindOf(ID(), Version()) == TFrameViewKind::Lyrics ? TFrameViewKind::Lyrics
                                                                    : TFrameViewKind::Comment;
}

std::unique_ptr<TFrameView> TCommentFrameView::Clone() const {
  return std::make_unique<TCommentFrameView>(*this);
}

bool TCommentFrameView::Decode(std::span<const uint8_t> body) {
  TFrameBodyReader reader(body);
  const auto encoding = reader.Byte();
  const auto language = reader.Bytes(kLanguageLength);
  // An encoding byte above TE_UTF8, or a body too short for the language, is rejected before any
  // field changes.
  if (!encoding || *encoding > TE_UTF8 || !language) return false;
  fEncoding = *encoding;
  fLanguage = *language;
  fDescription = reader.TextTerminated(fEncoding);
  // Further values behind a terminator belong to the text, apart by zero
  // characters, so that none is lost.
  fText.clear();
  // Example: the values "a" and "b" become u"a\0b", because pop_back removes the last appended
  // zero.
  for (const auto& value : reader.TextValues(fEncoding)) fText += value + u'\0';
  fText.pop_back();
  return true;
}

std::string TCommentFrameView::Encode() const {
  // The written encoding comes from UsableEncoding, given the stored encoding, the version and
  // both texts, so it can differ from fEncoding.
  const uint8_t encoding = UsableEncoding(fEncoding, Version(), {fDescription, fText});
  std::string language = fLanguage.substr(0, kLanguageLength);
  // The language is cut or padded to three bytes: "en" is written as "en " and "english" as "eng".
  language.resize(kLanguageLength, ' ');
  TFrameBodyWriter writer;
  writer.Byte(encoding);
  writer.Bytes(language);
  writer.TextTerminated(fDescription, encoding);
  writer.Text(fText, encoding);
  return writer.Body();
}

}  // namespace tagwerk

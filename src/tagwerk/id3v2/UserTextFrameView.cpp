/*
 * Reads and writes user-defined text bodies: an encoding byte, a terminated description, then the
 * values. Like the plain text view, it always keeps at least one value. On write, one encoding is
 * chosen for the description and the values together.
 */
#include "tagwerk/id3v2/UserTextFrameView.h"

#include "tagwerk/id3v2/FrameBodyWriter.h"

namespace tagwerk {

TUserTextFrameView::TUserTextFrameView(uint8_t version, std::u16string description,
                                       std::vector<std::u16string> values, uint8_t encoding)
    : TFrameView(version == 2 ? "TXX" : "TXXX", version),
      fEncoding(encoding),
      fDescription(std::move(description)) {
  SetValues(std::move(values));
}

std::unique_ptr<TFrameView> TUserTextFrameView::Clone() const {
  return std::make_unique<TUserTextFrameView>(*this);
}

void TUserTextFrameView::SetValues(std::vector<std::u16string> values) {
  // An empty list becomes one empty value.
  if (values.empty()) values.emplace_back();
  fValues = std::move(values);
  Touch();
}

bool TUserTextFrameView::Decode(std::span<const uint8_t> body) {
  TFrameBodyReader reader(body);
  const auto encoding = reader.Byte();
  // A missing encoding byte, or one above UTF-8, fails the decode before any field changes.
  if (!encoding || *encoding > TE_UTF8) return false;
  fEncoding = *encoding;
  fDescription = reader.TextTerminated(fEncoding);
  fValues = reader.TextValues(fEncoding);
  return true;
}

std::string TUserTextFrameView::Encode() const {
  // The description is added to a copy of the values only so that UsableEncoding weighs it too. It
  // is written separately below.
  std::vector<std::u16string> texts = fValues;
  texts.push_back(fDescription);
  const uint8_t encoding = UsableEncoding(fEncoding, Version(), texts);
  TFrameBodyWriter writer;
  writer.Byte(encoding);
  writer.TextTerminated(fDescription, encoding);
  writer.TextValues(fValues, encoding);
  return writer.Body();
}

}  // namespace tagwerk

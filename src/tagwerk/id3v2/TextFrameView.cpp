/*
 * Reads and writes the body of a text frame: an encoding byte followed by one or more values in
 * that encoding. The constructor goes through SetValues, which keeps at least one value, so a view
 * built with no values holds one empty value.
 */
#include "tagwerk/id3v2/TextFrameView.h"

#include "tagwerk/id3v2/FrameBodyWriter.h"

namespace tagwerk {

TTextFrameView::TTextFrameView(std::string id, uint8_t version, std::vector<std::u16string> values,
                               uint8_t encoding)
    : TFrameView(std::move(id), version), fEncoding(encoding) {
  SetValues(std::move(values));
}

std::unique_ptr<TFrameView> TTextFrameView::Clone() const {
  return std::make_unique<TTextFrameView>(*this);
}

void TTextFrameView::SetValues(std::vector<std::u16string> values) {
  // A frame holds one value at least, if only an empty one.
  if (values.empty()) values.emplace_back();
  fValues = std::move(values);
  Touch();
}

bool TTextFrameView::Decode(std::span<const uint8_t> body) {
  TFrameBodyReader reader(body);
  const auto encoding = reader.Byte();
  // A missing encoding byte, or one above UTF-8, fails the decode and leaves the view unchanged.
  if (!encoding || *encoding > TE_UTF8) return false;
  fEncoding = *encoding;
  // Values read here are assigned directly, bypassing SetValues, and do not call Touch.
  fValues = reader.TextValues(fEncoding);
  return true;
}

std::string TTextFrameView::Encode() const {
  TFrameBodyWriter writer;
  // The encoding is chosen by UsableEncoding with every value in view, and that same byte heads
  // the body.
  const uint8_t encoding = UsableEncoding(fEncoding, Version(), fValues);
  writer.Byte(encoding);
  writer.TextValues(fValues, encoding);
  return writer.Body();
}

}  // namespace tagwerk

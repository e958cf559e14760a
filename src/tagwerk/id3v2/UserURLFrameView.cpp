/*
 * Reads and writes user-defined URL bodies: an encoding byte, a terminated description, then the
 * URL. The encoding byte applies to the description only. The URL is read as ISO-8859-1 and
 * written as plain bytes.
 */
#include "tagwerk/id3v2/UserURLFrameView.h"

#include "tagwerk/id3v2/FrameBodyWriter.h"

namespace tagwerk {

TUserURLFrameView::TUserURLFrameView(uint8_t version, std::u16string description, std::string url,
                                     uint8_t encoding)
    : TFrameView(version == 2 ? "WXX" : "WXXX", version),
      fEncoding(encoding),
      fDescription(std::move(description)),
      fURL(std::move(url)) {}

std::unique_ptr<TFrameView> TUserURLFrameView::Clone() const {
  return std::make_unique<TUserURLFrameView>(*this);
}

bool TUserURLFrameView::Decode(std::span<const uint8_t> body) {
  TFrameBodyReader reader(body);
  const auto encoding = reader.Byte();
  if (!encoding || *encoding > TE_UTF8) return false;
  fEncoding = *encoding;
  fDescription = reader.TextTerminated(fEncoding);
  // The URL is read as ISO-8859-1, whatever the encoding byte says.
  fURL = reader.Latin1Terminated();
  return true;
}

std::string TUserURLFrameView::Encode() const {
  // Only the description decides the encoding, since the URL does not use it.
  const uint8_t encoding = UsableEncoding(fEncoding, Version(), {fDescription});
  TFrameBodyWriter writer;
  writer.Byte(encoding);
  writer.TextTerminated(fDescription, encoding);
  // The URL is cut at its first zero byte and written without a terminator, as the last field.
  writer.Bytes(fURL.substr(0, fURL.find('\0')));
  return writer.Body();
}

}  // namespace tagwerk

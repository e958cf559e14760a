/*
 * Reads and writes attached-picture bodies in both layouts. Version 2 frames carry a fixed
 * three-byte image format, while later versions carry a zero-terminated MIME type. Decode and
 * Encode switch on Version() at the same point in the body. The image data is kept as raw bytes.
 */
#include "tagwerk/id3v2/PictureFrameView.h"

#include "tagwerk/id3v2/FrameBodyWriter.h"

namespace tagwerk {

namespace {
constexpr size_t kImageFormatLength = 3;
}

TPictureFrameView::TPictureFrameView(uint8_t version, std::string mime, uint8_t pictureType,
                                     std::u16string description, std::string data, uint8_t encoding)
    : TFrameView(version == 2 ? "PIC" : "APIC", version),
      fEncoding(encoding),
      fMIME(std::move(mime)),
      fPictureType(pictureType),
      fDescription(std::move(description)),
      fData(std::move(data)) {}

std::unique_ptr<TFrameView> TPictureFrameView::Clone() const {
  return std::make_unique<TPictureFrameView>(*this);
}

bool TPictureFrameView::Decode(std::span<const uint8_t> body) {
  TFrameBodyReader reader(body);
  const auto encoding = reader.Byte();
  // A missing encoding byte, or one above UTF-8, rejects the body before any field changes.
  if (!encoding || *encoding > TE_UTF8) return false;
  std::optional<std::string> mime;
  if (Version() == 2) {
    mime = reader.Bytes(kImageFormatLength);
  } else {
    mime = reader.Latin1Terminated();
  }
  const auto pictureType = reader.Byte();
  // Fields are assigned only after the whole fixed part has been read, so a failed decode leaves
  // the view as it was.
  if (!mime || !pictureType) return false;
  fEncoding = *encoding;
  fMIME = *mime;
  fPictureType = *pictureType;
  fDescription = reader.TextTerminated(fEncoding);
  fData = reader.Rest();
  return true;
}

std::string TPictureFrameView::Encode() const {
  // The byte written is what UsableEncoding gives for the stored encoding, the version and the
  // description. The description is then written in that same encoding.
  const uint8_t encoding = UsableEncoding(fEncoding, Version(), {fDescription});
  TFrameBodyWriter writer;
  writer.Byte(encoding);
  if (Version() == 2) {
    // For a version 2 frame, "image/jpeg" is cut to "ima", "JPG" stays as it is, and "PN" is
    // padded to "PN ".
    std::string format = fMIME.substr(0, kImageFormatLength);
    format.resize(kImageFormatLength, ' ');
    writer.Bytes(format);
  } else {
    writer.Latin1Terminated(fMIME);
  }
  writer.Byte(fPictureType);
  writer.TextTerminated(fDescription, encoding);
  writer.Bytes(fData);
  return writer.Body();
}

}  // namespace tagwerk

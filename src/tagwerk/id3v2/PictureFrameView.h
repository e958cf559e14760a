// An attached picture (APIC; PIC in ID3v2.2): layout
//   offset 0   1 byte   text encoding (of the description)
//   offset 1   MIME type, ISO-8859-1, zero-terminated
//              (ID3v2.2: the image format, 3 bytes, e.g. "JPG", unterminated)
//   then       1 byte   picture type (3 = front cover)
//   then       text     description, terminated
//   then       rest     the image data
#pragma once

#include "tagwerk/id3v2/FrameView.h"

namespace tagwerk {

class TPictureFrameView : public TFrameView {
 public:
  explicit TPictureFrameView(uint8_t version = 4, std::string mime = "image/jpeg",
                             uint8_t pictureType = 3, std::u16string description = u"",
                             std::string data = "", uint8_t encoding = 3);
  TFrameViewKind Kind() const override { return TFrameViewKind::Picture; }
  std::unique_ptr<TFrameView> Clone() const override;

  uint8_t Encoding() const { return fEncoding; }
  void SetEncoding(uint8_t value) { fEncoding = value, Touch(); }
  // The MIME type, or in ID3v2.2 the image format (cut or padded with
  // spaces to three bytes on write).
  const std::string& MIME() const { return fMIME; }
  void SetMIME(std::string value) { fMIME = std::move(value), Touch(); }
  uint8_t PictureType() const { return fPictureType; }
  void SetPictureType(uint8_t value) { fPictureType = value, Touch(); }
  const std::u16string& Description() const { return fDescription; }
  void SetDescription(std::u16string value) { fDescription = std::move(value), Touch(); }
  const std::string& Data() const { return fData; }
  void SetData(std::string value) { fData = std::move(value), Touch(); }

 protected:
  bool Decode(std::span<const uint8_t> body) override;
  std::string Encode() const override;

 private:
  uint8_t fEncoding;
  std::string fMIME;
  uint8_t fPictureType;
  std::u16string fDescription;
  std::string fData;
};

}  // namespace tagwerk

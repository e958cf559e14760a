// A comment (COMM) or unsynchronised lyrics (USLT) frame: layout
//   offset 0   1 byte   text encoding
//   offset 1   3 bytes  language (ISO-639-2)
//   offset 4   text     description, terminated
//   then       rest     the text; values behind a terminator are kept in it,
//                       apart by U+0000
#pragma once

#include "tagwerk/id3v2/FrameView.h"

namespace tagwerk {

class TCommentFrameView : public TFrameView {
 public:
  // id: "COMM" or "USLT" ("COM" or "ULT" in version 2).
  explicit TCommentFrameView(std::string id = "COMM", uint8_t version = 4, std::string language = "eng",
                             std::u16string description = u"", std::u16string text = u"",
                             uint8_t encoding = 3);
  TFrameViewKind Kind() const override;
  std::unique_ptr<TFrameView> Clone() const override;

  uint8_t Encoding() const { return fEncoding; }
  void SetEncoding(uint8_t value) { fEncoding = value, Touch(); }
  // Three bytes as stored; a shorter one is padded with spaces on write.
  const std::string& Language() const { return fLanguage; }
  void SetLanguage(std::string value) { fLanguage = std::move(value), Touch(); }
  const std::u16string& Description() const { return fDescription; }
  void SetDescription(std::u16string value) { fDescription = std::move(value), Touch(); }
  const std::u16string& Text() const { return fText; }
  void SetText(std::u16string value) { fText = std::move(value), Touch(); }

 protected:
  bool Reads(TFrameViewKind kind) const override {
    return kind == TFrameViewKind::Comment || kind == TFrameViewKind::Lyrics;
  }
  bool Decode(std::span<const uint8_t> body) override;
  std::string Encode() const override;

 private:
  uint8_t fEncoding;
  std::string fLanguage;
  std::u16string fDescription;
  std::u16string fText;
};

}  // namespace tagwerk

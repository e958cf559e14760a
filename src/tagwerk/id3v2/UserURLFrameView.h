// A user-defined URL frame (WXXX): layout
//   offset 0   1 byte   text encoding (of the description)
//   offset 1   text     description, terminated
//   then       rest     the URL, ISO-8859-1 (a zero byte ends it)
#pragma once

#include "tagwerk/id3v2/FrameView.h"

namespace tagwerk {

class TUserURLFrameView : public TFrameView {
 public:
  explicit TUserURLFrameView(uint8_t version = 4, std::u16string description = u"",
                             std::string url = "", uint8_t encoding = 3);
  TFrameViewKind Kind() const override { return TFrameViewKind::UserURL; }
  std::unique_ptr<TFrameView> Clone() const override;

  uint8_t Encoding() const { return fEncoding; }
  void SetEncoding(uint8_t value) { fEncoding = value, Touch(); }
  const std::u16string& Description() const { return fDescription; }
  void SetDescription(std::u16string value) { fDescription = std::move(value), Touch(); }
  const std::string& URL() const { return fURL; }
  void SetURL(std::string value) { fURL = std::move(value), Touch(); }

 protected:
  bool Decode(std::span<const uint8_t> body) override;
  std::string Encode() const override;

 private:
  uint8_t fEncoding;
  std::u16string fDescription;
  std::string fURL;
};

}  // namespace tagwerk

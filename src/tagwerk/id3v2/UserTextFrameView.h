// A user-defined text frame (TXXX): layout
//   offset 0   1 byte   text encoding
//   offset 1   text     description, terminated
//   then       rest     the values, separated by the encoding's terminator
#pragma once

#include <vector>

#include "tagwerk/id3v2/FrameView.h"

namespace tagwerk {

class TUserTextFrameView : public TFrameView {
 public:
  explicit TUserTextFrameView(uint8_t version = 4, std::u16string description = u"",
                              std::vector<std::u16string> values = {u""}, uint8_t encoding = 3);
  TFrameViewKind Kind() const override { return TFrameViewKind::UserText; }
  std::unique_ptr<TFrameView> Clone() const override;

  uint8_t Encoding() const { return fEncoding; }
  void SetEncoding(uint8_t value) { fEncoding = value, Touch(); }
  const std::u16string& Description() const { return fDescription; }
  void SetDescription(std::u16string value) { fDescription = std::move(value), Touch(); }
  const std::vector<std::u16string>& Values() const { return fValues; }
  void SetValues(std::vector<std::u16string> values);

 protected:
  bool Decode(std::span<const uint8_t> body) override;
  std::string Encode() const override;

 private:
  uint8_t fEncoding;
  std::u16string fDescription;
  std::vector<std::u16string> fValues;
};

}  // namespace tagwerk

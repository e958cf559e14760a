// A URL frame (W???, not WXXX): layout
//   offset 0   rest     the URL, ISO-8859-1 (a zero byte ends it)
#pragma once

#include "tagwerk/id3v2/FrameView.h"

namespace tagwerk {

class TURLFrameView : public TFrameView {
 public:
  explicit TURLFrameView(std::string id = "WOAR", uint8_t version = 4, std::string url = "");
  TFrameViewKind Kind() const override { return TFrameViewKind::URL; }
  std::unique_ptr<TFrameView> Clone() const override;

  // 8-bit, byte for byte.
  const std::string& URL() const { return fURL; }
  void SetURL(std::string value) { fURL = std::move(value), Touch(); }

 protected:
  bool Decode(std::span<const uint8_t> body) override;
  std::string Encode() const override;

 private:
  std::string fURL;
};

}  // namespace tagwerk

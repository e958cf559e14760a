// Any frame as the bytes of its body: frames of kinds without a view of
// their own, compressed or encrypted frames, and bodies another view cannot
// read.
#pragma once

#include "tagwerk/id3v2/FrameView.h"

namespace tagwerk {

class TRawFrameView : public TFrameView {
 public:
  explicit TRawFrameView(std::string id = "XXXX", uint8_t version = 4, std::string data = "");
  TFrameViewKind Kind() const override { return TFrameViewKind::Raw; }
  std::unique_ptr<TFrameView> Clone() const override;

  const std::string& Data() const { return fData; }
  void SetData(std::string value) { fData = std::move(value), Touch(); }

 protected:
  bool Reads(TFrameViewKind) const override { return true; }
  bool Decode(std::span<const uint8_t> body) override;
  std::string Encode() const override { return fData; }

 private:
  std::string fData;
};

}  // namespace tagwerk

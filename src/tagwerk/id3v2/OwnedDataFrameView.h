// The frames that hold an owner and bytes of the owner's own: a unique file
// identifier (UFID; UFI in ID3v2.2) and a private frame (PRIV). Layout
//   offset 0   owner, ISO-8859-1, zero-terminated
//   then       rest     the data (a UFID's identifier, up to 64 bytes)
#pragma once

#include "tagwerk/id3v2/FrameView.h"

namespace tagwerk {

class TOwnedDataFrameView : public TFrameView {
 public:
  // id: "UFID" or "PRIV" ("UFI" in version 2).
  explicit TOwnedDataFrameView(std::string id = "PRIV", uint8_t version = 4, std::string owner = "",
                               std::string data = "");
  TFrameViewKind Kind() const override;
  std::unique_ptr<TFrameView> Clone() const override;

  const std::string& Owner() const { return fOwner; }
  void SetOwner(std::string value) { fOwner = std::move(value), Touch(); }
  const std::string& Data() const { return fData; }
  void SetData(std::string value) { fData = std::move(value), Touch(); }

 protected:
  bool Reads(TFrameViewKind kind) const override;
  bool Decode(std::span<const uint8_t> body) override;
  std::string Encode() const override;

 private:
  std::string fOwner;
  std::string fData;
};

}  // namespace tagwerk

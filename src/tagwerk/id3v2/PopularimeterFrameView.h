// A popularimeter (POPM; POP in ID3v2.2): layout
//   offset 0   e-mail of the user, ISO-8859-1, zero-terminated
//   then       1 byte   rating, 1 (worst) to 255 (best), 0 unknown
//   then       4+ bytes play counter, big endian; may be left out
// A play counter frame (PCNT; CNT in ID3v2.2) holds only the counter.
#pragma once

#include "tagwerk/id3v2/FrameView.h"

namespace tagwerk {

class TPopularimeterFrameView : public TFrameView {
 public:
  explicit TPopularimeterFrameView(uint8_t version = 4, std::string email = "", uint8_t rating = 0);
  TFrameViewKind Kind() const override { return TFrameViewKind::Popularimeter; }
  std::unique_ptr<TFrameView> Clone() const override;

  const std::string& Email() const { return fEmail; }
  void SetEmail(std::string value) { fEmail = std::move(value), Touch(); }
  uint8_t Rating() const { return fRating; }
  void SetRating(uint8_t value) { fRating = value, Touch(); }
  bool HasCounter() const { return fHasCounter; }
  uint64_t Counter() const { return fCounter; }
  void SetCounter(uint64_t value) { fCounter = value, fHasCounter = true, Touch(); }
  void RemoveCounter() { fCounter = 0, fHasCounter = false, Touch(); }

 protected:
  bool Decode(std::span<const uint8_t> body) override;
  std::string Encode() const override;

 private:
  std::string fEmail;
  uint8_t fRating;
  bool fHasCounter = false;
  uint64_t fCounter = 0;
};

}  // namespace tagwerk

// A play counter (PCNT; CNT in ID3v2.2): layout
//   offset 0   4+ bytes how often the file was played, big endian
#pragma once

#include "tagwerk/id3v2/FrameView.h"

namespace tagwerk {

class TPlayCounterFrameView : public TFrameView {
 public:
  explicit TPlayCounterFrameView(uint8_t version = 4, uint64_t counter = 0);
  TFrameViewKind Kind() const override { return TFrameViewKind::PlayCounter; }
  std::unique_ptr<TFrameView> Clone() const override;

  uint64_t Counter() const { return fCounter; }
  void SetCounter(uint64_t value) { fCounter = value, Touch(); }

 protected:
  bool Decode(std::span<const uint8_t> body) override;
  std::string Encode() const override;

 private:
  uint64_t fCounter;
};

// Bytes a counter takes: four at least, more when the value needs them.
size_t CounterLength(uint64_t counter);

}  // namespace tagwerk

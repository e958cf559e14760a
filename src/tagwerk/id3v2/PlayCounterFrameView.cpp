/*
 * Holds a play counter as a 64-bit number. It is read from a big-endian body of whatever length
 * the reader can turn into 64 bits. It is written in the fewest bytes that fit the value, four at
 * the least, using CounterLength.
 */
#include "tagwerk/id3v2/PlayCounterFrameView.h"

#include "tagwerk/id3v2/FrameBodyWriter.h"

namespace tagwerk {

namespace {
constexpr size_t kMinCounterLength = 4;
}

size_t CounterLength(uint64_t counter) {
  size_t length = kMinCounterLength;
  while (length < 8 && (counter >> (8 * length)) != 0) ++length;
  return length;
}

TPlayCounterFrameView::TPlayCounterFrameView(uint8_t version, uint64_t counter)
    : TFrameView(version == 2 ? "CNT" : "PCNT", version), fCounter(counter) {}

std::unique_ptr<TFrameView> TPlayCounterFrameView::Clone() const {
  return std::make_unique<TPlayCounterFrameView>(*this);
}

bool TPlayCounterFrameView::Decode(std::span<const uint8_t> body) {
  TFrameBodyReader reader(body);
  const auto counter = reader.BigEndian(reader.Remaining());
  // An empty body is rejected, whatever the reader gives for it.
  if (body.empty() || !counter) return false;  // more than 64 bits: only a raw view holds it
  fCounter = *counter;
  return true;
}

std::string TPlayCounterFrameView::Encode() const {
  TFrameBodyWriter writer;
  writer.BigEndian(fCounter, CounterLength(fCounter));
  return writer.Body();
}

}  // namespace tagwerk

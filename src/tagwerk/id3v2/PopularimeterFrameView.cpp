/*
 * Reads and writes popularimeter bodies: an e-mail address, a rating and an optional counter.
 * fHasCounter records whether the counter was present, so a frame read without a counter is
 * written back without one. The counter's width comes from CounterLength, shared with the play
 * counter view.
 */
#include "tagwerk/id3v2/PopularimeterFrameView.h"

#include "tagwerk/id3v2/FrameBodyWriter.h"
#include "tagwerk/id3v2/PlayCounterFrameView.h"

namespace tagwerk {

TPopularimeterFrameView::TPopularimeterFrameView(uint8_t version, std::string email, uint8_t rating)
    : TFrameView(version == 2 ? "POP" : "POPM", version), fEmail(std::move(email)), fRating(rating) {}

std::unique_ptr<TFrameView> TPopularimeterFrameView::Clone() const {
  return std::make_unique<TPopularimeterFrameView>(*this);
}

bool TPopularimeterFrameView::Decode(std::span<const uint8_t> body) {
  TFrameBodyReader reader(body);
  std::string email = reader.Latin1Terminated();
  const auto rating = reader.Byte();
  if (!rating) return false;
  // Everything after the rating is the counter. Zero remaining bytes means the counter was left
  // out.
  const size_t counterLength = reader.Remaining();
  const auto counter = reader.BigEndian(counterLength);
  if (!counter) return false;  // more than 64 bits: only a raw view holds it
  // Fields change only after every read has succeeded.
  fEmail = std::move(email);
  fRating = *rating;
  fHasCounter = counterLength > 0;
  fCounter = *counter;
  return true;
}

std::string TPopularimeterFrameView::Encode() const {
  TFrameBodyWriter writer;
  writer.Latin1Terminated(fEmail);
  writer.Byte(fRating);
  // Counter bytes are written only when a counter was read or set.
  if (fHasCounter) writer.BigEndian(fCounter, CounterLength(fCounter));
  return writer.Body();
}

}  // namespace tagwerk

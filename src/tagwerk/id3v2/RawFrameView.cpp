/*
 * Keeps any frame body byte for byte. Decode copies the body and never fails, and Encode gives the
 * same bytes back.
 */
#include "tagwerk/id3v2/RawFrameView.h"

namespace tagwerk {

TRawFrameView::TRawFrameView(std::string id, uint8_t version, std::string data)
    : TFrameView(std::move(id), version), fData(std::move(data)) {}

std::unique_ptr<TFrameView> TRawFrameView::Clone() const {
  return std::make_unique<TRawFrameView>(*this);
}

bool TRawFrameView::Decode(std::span<const uint8_t> body) {
  fData.assign(body.begin(), body.end());
  return true;
}

}  // namespace tagwerk

/*
 * Reads and writes a URL frame body, where the whole body is the URL and a zero byte ends it.
 */
#include "tagwerk/id3v2/URLFrameView.h"

#include "tagwerk/id3v2/FrameBodyWriter.h"

namespace tagwerk {

TURLFrameView::TURLFrameView(std::string id, uint8_t version, std::string url)
    : TFrameView(std::move(id), version), fURL(std::move(url)) {}

std::unique_ptr<TFrameView> TURLFrameView::Clone() const {
  return std::make_unique<TURLFrameView>(*this);
}

bool TURLFrameView::Decode(std::span<const uint8_t> body) {
  TFrameBodyReader reader(body);
  fURL = reader.Latin1Terminated();
  return true;
}

// Everything from the first zero byte on is dropped, so "a\0b" is written as "a". With no zero
// byte the whole URL is kept.
std::string TURLFrameView::Encode() const { return fURL.substr(0, fURL.find('\0')); }

}  // namespace tagwerk

/*
 * Reads and writes the owner-plus-data body shared by UFID and PRIV frames. Decode splits the body
 * at the owner's terminator, and Encode writes the owner, its terminator and the data back. Kind
 * tells the two apart by the frame's identifier.
 */
#include "tagwerk/id3v2/OwnedDataFrameView.h"

#include <algorithm>

#include "tagwerk/id3v2/FrameBodyWriter.h"

namespace tagwerk {

TOwnedDataFrameView::TOwnedDataFrameView(std::string id, uint8_t version, std::string owner,
                                         std::string data)
    : TFrameView(std::move(id), version), fOwner(std::move(owner)), fData(std::move(data)) {}

// Any identifier that FrameViewKindOf does not report as a unique file identifier counts as
// private.
TFrameViewKind TOwnedDataFrameView::Kind() const {
  return FrameViewKindOf(ID(), Version()) == TFrameViewKind::UniqueFileID
             ? TFrameViewKind::UniqueFileID
             : TFrameViewKind::Private;
}

bool TOwnedDataFrameView::Reads(TFrameViewKind kind) const {
  // The same view reads bodies of either kind.
  return kind == TFrameViewKind::UniqueFileID || kind == TFrameViewKind::Private;
}

std::unique_ptr<TFrameView> TOwnedDataFrameView::Clone() const {
  return std::make_unique<TOwnedDataFrameView>(*this);
}

bool TOwnedDataFrameView::Decode(std::span<const uint8_t> body) {
  // Without the owner's terminator the body has no data field at all.
  if (std::find(body.begin(), body.end(), 0) == body.end()) return false;
  TFrameBodyReader reader(body);
  fOwner = reader.Latin1Terminated();
  // Whatever follows the owner's terminator becomes the data, and it may be empty.
  fData = reader.Rest();
  return true;
}

std::string TOwnedDataFrameView::Encode() const {
  TFrameBodyWriter writer;
  writer.Latin1Terminated(fOwner);
  writer.Bytes(fData);
  return writer.Body();
}

}  // namespace tagwerk

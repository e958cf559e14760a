/*
 * Presents a table-of-contents frame as a view whose embedded frames are themselves views. Bytes
 * are not parsed here: Decode reads the content through a scratch frame's table-of-contents
 * accessor, and Encode builds a fresh frame and takes its body. Copies clone the embedded views
 * with CloneViews, so a copy shares no sub-frame with its source.
 */
#include "tagwerk/id3v2/TableOfContentsFrameView.h"

#include "tagwerk/id3v2/ID3v2Frame.h"

namespace tagwerk {

TTableOfContentsFrameView::TTableOfContentsFrameView(uint8_t version, std::string elementID)
    : TFrameView("CTOC", version), fElementID(std::move(elementID)) {}

// The copy constructor copies the base and then reuses the assignment operator, which clones the
// sub-frame views.
TTableOfContentsFrameView::TTableOfContentsFrameView(const TTableOfContentsFrameView& other)
    : TFrameView(other) {
  *this = other;
}

TTableOfContentsFrameView& TTableOfContentsFrameView::operator=(
    const TTableOfContentsFrameView& other) {
  if (this == &other) return *this;
  TFrameView::operator=(other);
  fElementID = other.fElementID;
  fTopLevel = other.fTopLevel;
  fOrdered = other.fOrdered;
  fChildren = other.fChildren;
  fSubFrames = CloneViews(other.fSubFrames);
  return *this;
}

std::unique_ptr<TFrameView> TTableOfContentsFrameView::Clone() const {
  return std::make_unique<TTableOfContentsFrameView>(*this);
}

void TTableOfContentsFrameView::SetSubFrames(const TFrameViewList& frames) {
  // The caller's views are cloned, so later changes to them do not reach this frame.
  fSubFrames = CloneViews(frames);
  Touch();
}

bool TTableOfContentsFrameView::Decode(std::span<const uint8_t> body) {
  TTableOfContentsContent content;
  // A body that the frame accessor cannot read fails the decode and leaves the view unchanged.
  if (!ScratchFrame(ID(), Version(), body)->GetTableOfContents(content)) return false;
  fElementID = content.ElementID;
  fTopLevel = content.TopLevel;
  fOrdered = content.Ordered;
  fChildren = content.ChildElementIDs;
  fSubFrames = ReadViews(content.SubFrames);
  return true;
}

std::string TTableOfContentsFrameView::Encode() const {
  TTableOfContentsContent content;
  content.ElementID = fElementID;
  content.TopLevel = fTopLevel;
  content.Ordered = fOrdered;
  content.ChildElementIDs = fChildren;
  // Sub-frame views are turned into frames of this view's own version.
  content.SubFrames = FramesOf(fSubFrames, Version());
  TID3v2Frame frame(ID(), Version());
  frame.SetTableOfContents(content);
  // The body is copied out while the local frame that owns it is still alive.
  const auto body = frame.DataView();
  return std::string(body.begin(), body.end());
}

}  // namespace tagwerk

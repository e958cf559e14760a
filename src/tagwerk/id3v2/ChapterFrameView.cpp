/*
 * Holds a CHAP frame's fixed fields and its embedded frames as views. It converts to and from the
 * frame body by going through a scratch TID3v2Frame and its chapter accessors. The embedded views
 * are deep-copied on copy and on SetSubFrames. They take the chapter's version only in the copies
 * made while encoding.
 */
#include "tagwerk/id3v2/ChapterFrameView.h"

#include "tagwerk/id3v2/FrameViewFactory.h"
#include "tagwerk/id3v2/ID3v2Frame.h"

namespace tagwerk {

TFrameViewList CloneViews(const TFrameViewList& views) {
  TFrameViewList copies;
  // Each view is cloned, so the copy shares no view with the source list.
  for (const auto& view : views) copies.push_back(view->Clone());
  return copies;
}

TFrameViewList ReadViews(const TEmbeddedFrames& frames) {
  TFrameViewList views;
  for (const auto& frame : frames) views.push_back(ReadFrameView(*frame));
  return views;
}

TEmbeddedFrames FramesOf(const TFrameViewList& views, uint8_t version) {
  TEmbeddedFrames frames;
  for (const auto& view : views) {
    auto copy = view->Clone();
    // The version is set on the clone, so the caller's views keep their own version.
    copy->SetVersion(version);
    // A view for which NewFrame returns no frame is left out of the result.
    if (auto frame = copy->NewFrame()) frames.push_back(std::move(frame));
  }
  return frames;
}

std::unique_ptr<TID3v2Frame> ScratchFrame(const std::string& id, uint8_t version,
                                          std::span<const uint8_t> body) {
  auto frame = std::make_unique<TID3v2Frame>(id, version);
  frame->ReplaceBody(body);
  return frame;
}

TChapterFrameView::TChapterFrameView(uint8_t version, std::string elementID)
    : TFrameView("CHAP", version), fElementID(std::move(elementID)) {}

// The copy is done by the assignment operator, which also deep-copies the embedded views.
TChapterFrameView::TChapterFrameView(const TChapterFrameView& other) : TFrameView(other) {
  *this = other;
}

TChapterFrameView& TChapterFrameView::operator=(const TChapterFrameView& other) {
  if (this == &other) return *this;
  TFrameView::operator=(other);
  fElementID = other.fElementID;
  fStartTime = other.fStartTime;
  fEndTime = other.fEndTime;
  fStartOffset = other.fStartOffset;
  fEndOffset = other.fEndOffset;
  fSubFrames = CloneViews(other.fSubFrames);
  return *this;
}

std::unique_ptr<TFrameView> TChapterFrameView::Clone() const {
  return std::make_unique<TChapterFrameView>(*this);
}

void TChapterFrameView::SetSubFrames(const TFrameViewList& frames) {
  fSubFrames = CloneViews(frames);
  Touch();
}

bool TChapterFrameView::Decode(std::span<const uint8_t> body) {
  TChapterContent content;
  // The fields are assigned only after GetChapter succeeds, so a body it rejects leaves the view
  // unchanged.
  if (!ScratchFrame(ID(), Version(), body)->GetChapter(content)) return false;
  fElementID = content.ElementID;
  fStartTime = content.StartTime;
  fEndTime = content.EndTime;
  fStartOffset = content.StartOffset;
  fEndOffset = content.EndOffset;
  fSubFrames = ReadViews(content.SubFrames);
  return true;
}

std::string TChapterFrameView::Encode() const {
  TChapterContent content;
  content.ElementID = fElementID;
  content.StartTime = fStartTime;
  content.EndTime = fEndTime;
  content.StartOffset = fStartOffset;
  content.EndOffset = fEndOffset;
  content.SubFrames = FramesOf(fSubFrames, Version());
  TID3v2Frame frame(ID(), Version());
  frame.SetChapter(content);
  // The encoded body is the byte content of the frame that SetChapter filled.
  const auto body = frame.DataView();
  return std::string(body.begin(), body.end());
}

}  // namespace tagwerk

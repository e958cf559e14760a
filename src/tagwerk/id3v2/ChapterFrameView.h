// A chapter (CHAP) as a view: its fixed fields and the frames embedded in
// it (a title "TIT2", a link "WXXX", a picture "APIC", ...) as views of
// their own. The layout is described beside the chapter accessors of
// TID3v2Frame (ID3v2ChapterContent.cpp), which read and write the body.
#pragma once

#include <vector>

#include "tagwerk/id3v2/ChapterContent.h"
#include "tagwerk/id3v2/FrameView.h"

namespace tagwerk {

using TFrameViewList = std::vector<std::unique_ptr<TFrameView>>;

class TChapterFrameView : public TFrameView {
 public:
  explicit TChapterFrameView(uint8_t version = 4, std::string elementID = "chp0");
  TChapterFrameView(const TChapterFrameView& other);
  TChapterFrameView& operator=(const TChapterFrameView& other);
  TFrameViewKind Kind() const override { return TFrameViewKind::Chapter; }
  std::unique_ptr<TFrameView> Clone() const override;

  const std::string& ElementID() const { return fElementID; }
  void SetElementID(std::string value) { fElementID = std::move(value), Touch(); }
  uint32_t StartTime() const { return fStartTime; }
  void SetStartTime(uint32_t value) { fStartTime = value, Touch(); }
  uint32_t EndTime() const { return fEndTime; }
  void SetEndTime(uint32_t value) { fEndTime = value, Touch(); }
  // kChapterOffsetUnused when not given.
  uint32_t StartOffset() const { return fStartOffset; }
  void SetStartOffset(uint32_t value) { fStartOffset = value, Touch(); }
  uint32_t EndOffset() const { return fEndOffset; }
  void SetEndOffset(uint32_t value) { fEndOffset = value, Touch(); }
  const TFrameViewList& SubFrames() const { return fSubFrames; }
  // Copies of the views; they take the chapter's version when written.
  void SetSubFrames(const TFrameViewList& frames);

 protected:
  bool Decode(std::span<const uint8_t> body) override;
  std::string Encode() const override;

 private:
  std::string fElementID;
  uint32_t fStartTime = 0;
  uint32_t fEndTime = 0;
  uint32_t fStartOffset = kChapterOffsetUnused;
  uint32_t fEndOffset = kChapterOffsetUnused;
  TFrameViewList fSubFrames;
};

// Helpers shared by the two chapter views.
TFrameViewList CloneViews(const TFrameViewList& views);
TFrameViewList ReadViews(const TEmbeddedFrames& frames);
TEmbeddedFrames FramesOf(const TFrameViewList& views, uint8_t version);
// The frame a view stands for with the body it holds.
std::unique_ptr<TID3v2Frame> ScratchFrame(const std::string& id, uint8_t version,
                                          std::span<const uint8_t> body);

}  // namespace tagwerk

// A table of contents (CTOC) as a view: its flags, the element IDs of its
// entries and its embedded frames as views. The layout is described beside
// the chapter accessors of TID3v2Frame (ID3v2ChapterContent.cpp).
#pragma once

#include <vector>

#include "tagwerk/id3v2/ChapterFrameView.h"

namespace tagwerk {

class TTableOfContentsFrameView : public TFrameView {
 public:
  explicit TTableOfContentsFrameView(uint8_t version = 4, std::string elementID = "toc");
  TTableOfContentsFrameView(const TTableOfContentsFrameView& other);
  TTableOfContentsFrameView& operator=(const TTableOfContentsFrameView& other);
  TFrameViewKind Kind() const override { return TFrameViewKind::TableOfContents; }
  std::unique_ptr<TFrameView> Clone() const override;

  const std::string& ElementID() const { return fElementID; }
  void SetElementID(std::string value) { fElementID = std::move(value), Touch(); }
  bool TopLevel() const { return fTopLevel; }
  void SetTopLevel(bool value) { fTopLevel = value, Touch(); }
  bool Ordered() const { return fOrdered; }
  void SetOrdered(bool value) { fOrdered = value, Touch(); }
  // At most kMaxTableEntries are written.
  const std::vector<std::string>& ChildElementIDs() const { return fChildren; }
  void SetChildElementIDs(std::vector<std::string> value) { fChildren = std::move(value), Touch(); }
  const TFrameViewList& SubFrames() const { return fSubFrames; }
  void SetSubFrames(const TFrameViewList& frames);

 protected:
  bool Decode(std::span<const uint8_t> body) override;
  std::string Encode() const override;

 private:
  std::string fElementID;
  bool fTopLevel = false;
  bool fOrdered = false;
  std::vector<std::string> fChildren;
  TFrameViewList fSubFrames;
};

}  // namespace tagwerk

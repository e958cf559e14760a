/*
 * Creates the view class for a view kind and reads a frame through it. ReadFrameView first tries
 * the view that FrameViewKindOf picks for the frame's identifier and version. When that read gives
 * any error, it reads the frame with a raw view instead.
 */
#include "tagwerk/id3v2/FrameViewFactory.h"

#include "tagwerk/id3v2/ChapterFrameView.h"
#include "tagwerk/id3v2/CommentFrameView.h"
#include "tagwerk/id3v2/ID3v2Frame.h"
#include "tagwerk/id3v2/OwnedDataFrameView.h"
#include "tagwerk/id3v2/PictureFrameView.h"
#include "tagwerk/id3v2/PlayCounterFrameView.h"
#include "tagwerk/id3v2/PopularimeterFrameView.h"
#include "tagwerk/id3v2/RawFrameView.h"
#include "tagwerk/id3v2/TableOfContentsFrameView.h"
#include "tagwerk/id3v2/TextFrameView.h"
#include "tagwerk/id3v2/URLFrameView.h"
#include "tagwerk/id3v2/UserTextFrameView.h"
#include "tagwerk/id3v2/UserURLFrameView.h"

namespace tagwerk {

std::unique_ptr<TFrameView> NewFrameView(TFrameViewKind kind, const std::string& id, uint8_t version) {
  switch (kind) {
    case TFrameViewKind::Text: return std::make_unique<TTextFrameView>(id, version);
    case TFrameViewKind::UserText: return std::make_unique<TUserTextFrameView>(version);
    case TFrameViewKind::URL: return std::make_unique<TURLFrameView>(id, version);
    case TFrameViewKind::UserURL: return std::make_unique<TUserURLFrameView>(version);
    case TFrameViewKind::Comment:
    // Comments and lyrics share one layout and one view class, and the identifier passed in is the
    // one the view keeps.
    case TFrameViewKind::Lyrics: return std::make_unique<TCommentFrameView>(id, version);
    case TFrameViewKind::Picture: return std::make_unique<TPictureFrameView>(version);
    case TFrameViewKind::UniqueFileID:
    // UFID and PRIV bodies share the owner-and-data layout.
    case TFrameViewKind::Private: return std::make_unique<TOwnedDataFrameView>(id, version);
    case TFrameViewKind::Popularimeter: return std::make_unique<TPopularimeterFrameView>(version);
    case TFrameViewKind::PlayCounter: return std::make_unique<TPlayCounterFrameView>(version);
    case TFrameViewKind::Chapter: return std::make_unique<TChapterFrameView>(version);
    case TFrameViewKind::TableOfContents:
      return std::make_unique<TTableOfContentsFrameView>(version);
    // Raw, and any value outside the enumeration, falls through to the raw view.
    case TFrameViewKind::Raw: break;
  }
  return std::make_unique<TRawFrameView>(id, version);
}

std::unique_ptr<TFrameView> ReadFrameView(const TID3v2Frame& frame) {
  const std::string id = frame.FrameIDString();
  auto view = NewFrameView(FrameViewKindOf(id, frame.Version()), id, frame.Version());
  if (view->ReadFrom(frame) == TViewError::None) return view;
  // The raw view's ReadFrom skips the parsability check, so compressed or encrypted frames still
  // get a view.
  auto raw = std::make_unique<TRawFrameView>(id, frame.Version());
  raw->ReadFrom(frame);
  return raw;
}

}  // namespace tagwerk

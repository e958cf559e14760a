/*
 * Decides which view kind reads an identifier, and moves content between a frame and a view's
 * fields. ReadFrom checks the kind and whether the frame is parsable, lets Decode fill the fields
 * and keeps the body it read. Setters mark the view changed, and only then do Body and WriteTo
 * encode the fields instead of using the kept body.
 */
#include "tagwerk/id3v2/FrameView.h"

#include "tagwerk/id3v2/ID3v2Frame.h"

namespace tagwerk {

namespace {

// The largest body a frame size field of every version can declare.
constexpr size_t kMaxBodySize = 0x0FFFFFFF - 16;

bool IsV2(uint8_t version) { return version == 2; }

struct TKindOfID {
  const char* v2;
  const char* other;
  TFrameViewKind kind;
};

constexpr TKindOfID kKinds[] = {
    {"TXX", "TXXX", TFrameViewKind::UserText},     {"WXX", "WXXX", TFrameViewKind::UserURL},
    {"COM", "COMM", TFrameViewKind::Comment},      {"ULT", "USLT", TFrameViewKind::Lyrics},
    {"PIC", "APIC", TFrameViewKind::Picture},      {"UFI", "UFID", TFrameViewKind::UniqueFileID},
    {"POP", "POPM", TFrameViewKind::Popularimeter}, {"CNT", "PCNT", TFrameViewKind::PlayCounter},
    {"", "PRIV", TFrameViewKind::Private},         {"", "CHAP", TFrameViewKind::Chapter},
    {"", "CTOC", TFrameViewKind::TableOfContents},
};

}  // namespace

TFrameViewKind FrameViewKindOf(const std::string& id, uint8_t version) {
  // The listed identifiers are checked first, so TXXX is UserText rather than Text.
  for (const TKindOfID& each : kKinds)
    if (id == (IsV2(version) ? each.v2 : each.other)) return each.kind;
  // Only an identifier of the version's length counts: TT2 in a version 3 tag is Raw.
  if (id.size() == (IsV2(version) ? 3u : 4u)) {
    if (id[0] == 'T') return TFrameViewKind::Text;
    if (id[0] == 'W') return TFrameViewKind::URL;
  }
  return TFrameViewKind::Raw;
}

TFrameView::~TFrameView() = default;

void TFrameView::SetVersion(uint8_t version) {
  // An equal version leaves an unchanged view unchanged, so its kept body is still the one written
  // back.
  if (version == fVersion) return;
  fVersion = version;
  Touch();
}

TViewError TFrameView::ReadFrom(const TID3v2Frame& frame) {
  const std::string id = frame.FrameIDString();
  const TFrameViewKind kind = FrameViewKindOf(id, frame.Version());
  if (!Reads(kind)) return TViewError::WrongKind;
  // Raw views skip this check, so they read compressed or encrypted frames.
  if (Kind() != TFrameViewKind::Raw && !frame.Parsable()) return TViewError::Unparsable;
  const std::span<const uint8_t> body = frame.DataView();
  // The identifier and version are set before Decode, which may depend on the version, so the old
  // values are kept to be restored if the decode fails.
  const std::string oldID = fID;
  const uint8_t oldVersion = fVersion;
  fID = id;
  fVersion = frame.Version();
  if (!Decode(body)) {
    fID = oldID;
    fVersion = oldVersion;
    return TViewError::BadLayout;
  }
  fOriginal.assign(body.begin(), body.end());
  fChanged = false;
  return TViewError::None;
}

std::string TFrameView::Body() const { return fChanged ? Encode() : fOriginal; }

TViewError TFrameView::WriteTo(TID3v2Frame& frame) const {
  if (!fChanged) return TViewError::None;
  const std::string body = Encode();
  if (body.size() > kMaxBodySize) return TViewError::TooLarge;
  frame.ReplaceBody({reinterpret_cast<const uint8_t*>(body.data()), body.size()});
  return TViewError::None;
}

std::unique_ptr<TID3v2Frame> TFrameView::NewFrame() const {
  // Always encodes the fields, even for an unchanged view.
  const std::string body = Encode();
  if (body.size() > kMaxBodySize) return nullptr;
  auto frame = std::make_unique<TID3v2Frame>(fID, fVersion);
  frame->ReplaceBody({reinterpret_cast<const uint8_t*>(body.data()), body.size()});
  return frame;
}

}  // namespace tagwerk

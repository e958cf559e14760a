// A frame's content as typed fields, read from and written to its body
// without loss. A view keeps the body it was read from: as long as no
// field changes, that body is what it writes back, byte for byte, so frames
// another program wrote in a form of its own (a byte order mark on every
// value, a missing terminator) survive a read and a save. Only a changed
// view encodes its fields, in the canonical form of TFrameBodyWriter.
//
// Views never throw: reading gives a TViewError, and a view is bounded by
// what the body holds. A view is a value of its own, not tied to the frame
// it was read from; one object may be read from several threads, a change
// needs the caller's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace tagwerk {

class TID3v2Frame;

enum class TFrameViewKind : uint8_t {
  Text,             // T??? but TXXX: encoding, values
  UserText,         // TXXX: encoding, description, values
  URL,              // W??? but WXXX: URL
  UserURL,          // WXXX: encoding, description, URL
  Comment,          // COMM: encoding, language, description, text
  Lyrics,           // USLT: the same layout as a comment
  Picture,          // APIC: encoding, MIME type (image format in 2.2), type, description, data
  UniqueFileID,     // UFID: owner, identifier
  Popularimeter,    // POPM: e-mail, rating, optional counter
  Private,          // PRIV: owner, data
  PlayCounter,      // PCNT: counter
  Chapter,          // CHAP: element ID, times, offsets, embedded frames
  TableOfContents,  // CTOC: element ID, flags, child element IDs, embedded frames
  Raw,              // anything else: the body's bytes
};

enum class TViewError : uint8_t {
  None,
  WrongKind,    // the frame's identifier is not of the view's kind
  Unparsable,   // compressed or encrypted: only a raw view reads it
  BadLayout,    // the body is too short for its fields or names an unknown encoding
  TooLarge,     // the encoded body does not fit in a frame
};

// The kind of view that reads frames with this identifier in a tag of the
// given major version.
TFrameViewKind FrameViewKindOf(const std::string& id, uint8_t version);

class TFrameView {
 public:
  virtual ~TFrameView();
  virtual TFrameViewKind Kind() const = 0;
  virtual std::unique_ptr<TFrameView> Clone() const = 0;

  const std::string& ID() const { return fID; }
  uint8_t Version() const { return fVersion; }
  // The layout of some fields depends on the version (the picture's image
  // format in 2.2, the encodings 2 and 3 from 2.4 on).
  void SetVersion(uint8_t version);

  // Takes the frame's identifier, version and body; on failure the view
  // keeps what it held.
  TViewError ReadFrom(const TID3v2Frame& frame);
  // True once a field was set since the view was read (or for a new view).
  bool Changed() const { return fChanged; }
  // The body the view stands for: the one it was read from when unchanged.
  std::string Body() const;
  // Gives the frame this view's body, unless the view is unchanged, which
  // leaves the frame and its flags alone.
  TViewError WriteTo(TID3v2Frame& frame) const;
  // A new frame of the view's identifier and version holding its body;
  // nullptr when the body does not fit in a frame.
  std::unique_ptr<TID3v2Frame> NewFrame() const;

 protected:
  TFrameView(std::string id, uint8_t version) : fID(std::move(id)), fVersion(version) {}
  TFrameView(const TFrameView&) = default;
  TFrameView& operator=(const TFrameView&) = default;

  // Whether the view reads frames of this kind (its own, by default).
  virtual bool Reads(TFrameViewKind kind) const { return kind == Kind(); }
  // Fills the fields from a body; false when the layout does not fit.
  virtual bool Decode(std::span<const uint8_t> body) = 0;
  virtual std::string Encode() const = 0;
  // Every setter calls it.
  void Touch() { fChanged = true; }

 private:
  std::string fID;
  uint8_t fVersion;
  std::string fOriginal;
  bool fChanged = true;
};

}  // namespace tagwerk

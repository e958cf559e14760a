// Changes to the frames of a file's ID3v2 tag, made on the stored bytes
// (FrameCodec) so that every frame keeps what the user did not change.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tagwerk/audio/MP3File.h"
#include "tonleim-tag/Json.h"

namespace tagtool {

class TagEditor {
 public:
  // Decides whether a frame (its ID and decoded content) is the one meant.
  using FrameMatch = std::function<bool(const std::string& id, const Json& content)>;

  explicit TagEditor(tagwerk::TMP3File& file) : file_(file) {}

  // The major version the frames are written in: the tag's, 3 for a new tag.
  int Version() const;
  bool Changed() const { return changed_; }

  // The first frame `match` takes gets `content` (a frame `id` is added when
  // none matches); the other frames it takes go.
  std::optional<std::string> Put(const std::string& id, const Json& content,
                                 const FrameMatch& match);
  // Every frame `match` takes goes; gives how many went.
  int Remove(const FrameMatch& match);

  // Rewrites every frame for major version 2, 3 or 4: the encodings the
  // target lacks become UTF-16, the date moves between TYER/TDAT/TIME and
  // TDRC (TORY and TDOR likewise), and between 2.2 and the later versions
  // the frames take their other IDs and a picture's format its other name.
  // Gives the problem, with nothing changed, when a frame has no
  // counterpart in the target version.
  std::optional<std::string> ConvertTo(int major);
  // The tag becomes exactly these frames (the "frames" array of a report) in
  // this major version.
  std::optional<std::string> ReplaceFrames(int major, const Json& frames);

  static Json ContentOf(tagwerk::TID3v2Frame& frame);

  // What the user should know about a change beside its result (a tag
  // written in another version); one line each.
  void Note(const std::string& text) { notes_.push_back(text); }
  const std::vector<std::string>& Notes() const { return notes_; }

 private:
  // Every frame's ID and content as they are in version `major`.
  std::optional<std::string> FramesIn(int major, Json& frames);
  std::optional<std::string> MakeFrame(const std::string& id, int version, const Json& content,
                                       std::unique_ptr<tagwerk::TID3v2Frame>& frame) const;

  tagwerk::TMP3File& file_;
  bool changed_ = false;
  int chosenVersion_ = 0;  // set by ReplaceFrames, also for a tag still empty
  std::vector<std::string> notes_;
};

// The frame ID an ID3v2.3 or 2.4 tag accepts: four of A-Z and 0-9.
bool ValidFrameID(const std::string& id);

}  // namespace tagtool

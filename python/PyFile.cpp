/*
 * Keeps a list of views in tag order beside fTag, each with a pointer to the frame it was read
 * from. Add, RemoveAll and Remove change only that list, and fTag keeps the frames as read until
 * Save rebuilds its frame list from the views and writes it. The Origin pointers therefore stay
 * valid between saves. Info reads the audio properties once and caches them, and Save and Delete
 * drop that cache because the file's bytes change.
 */
#include "PyFile.h"

#include <algorithm>

#include "tagwerk/id3v2/FrameViewFactory.h"
#include "tagwerk/io/FileChange.h"
#include "tagwerk/platform/Text.h"

using namespace tagwerk;

namespace tagwerk_python {

namespace {

// The text is `what`, then ": reason" when the result has a reason, then a note naming the kept
// copy when there is one.
std::string ReasonOf(const TTagResult& result, const std::string& what) {
  std::string text = what;
  if (!result.Reason.empty()) text += ": " + platform::U16ToUtf8(result.Reason);
  if (!result.KeptCopy.empty()) text += " (audio kept in " + platform::U16ToUtf8(result.KeptCopy) + ")";
  return text;
}

}  // namespace

TPyFile::TPyFile(const std::string& path) : fPath(path) {
  // A save cut off by a kill or a crash is put back first, as the facade
  // does before it reads.
  TTagResult recovery;
  if (!RecoverBeforeUse(WidePath(), recovery))
    throw TPyError{ReasonOf(recovery, "cannot use " + path + " now")};
  const TMP3Error code = fTag.ReadFromFile(WidePath());
  // ID3ERR_NoTag is accepted, so a file without a tag still opens and frames can be added to it.
  if (code != MP3ERR_None && code != ID3ERR_NoTag)
    throw TPyError{ReasonOf(fTag.LastResult(), "cannot read the tag of " + path)};
  ReadViews();
}

std::u16string TPyFile::WidePath() const { return platform::Utf8ToU16(fPath); }

void TPyFile::ReadViews() {
  fEntries.clear();
  fEntries.reserve(fTag.FrameCount());
  // Origin points into fTag's own frame list, which Save looks up by pointer identity.
  for (const auto& frame : fTag.Frames()) fEntries.push_back({ReadFrameView(*frame), frame.get()});
}

std::vector<std::shared_ptr<TFrameView>> TPyFile::All(const std::string& id) const {
  std::vector<std::shared_ptr<TFrameView>> views;
  for (const auto& entry : fEntries)
    if (entry.View->ID() == id) views.push_back(entry.View);
  return views;
}

std::shared_ptr<TFrameView> TPyFile::First(const std::string& id) const {
  for (const auto& entry : fEntries)
    if (entry.View->ID() == id) return entry.View;
  return nullptr;
}

void TPyFile::Add(const std::shared_ptr<TFrameView>& view) {
  view->SetVersion(MajorVersion());
  // A null Origin makes Save build a new frame from this view.
  fEntries.push_back({view, nullptr});
}

size_t TPyFile::RemoveAll(const std::string& id) {
  const size_t before = fEntries.size();
  std::erase_if(fEntries, [&id](const TPyFrameEntry& entry) { return entry.View->ID() == id; });
  // Gives the number of entries erased, e.g. 5 before and 3 after gives 2.
  return before - fEntries.size();
}

void TPyFile::Remove(const std::shared_ptr<TFrameView>& view) {
  std::erase_if(fEntries, [&view](const TPyFrameEntry& entry) { return entry.View == view; });
}

void TPyFile::Save() {
  // The frames in the order of the views: a frame that was read keeps its
  // object (and with it its header flags); new views become new frames.
  TID3v2Tag::TFrameList old = std::move(fTag.Frames());
  TID3v2Tag::TFrameList frames;
  frames.reserve(fEntries.size());
  for (TPyFrameEntry& entry : fEntries) {
    auto found = std::find_if(old.begin(), old.end(),
                              [&entry](const auto& frame) { return frame && frame.get() == entry.Origin; });
    std::unique_ptr<TID3v2Frame> frame;
    // A view whose version no longer matches the tag's cannot write into the old frame, so it gets
    // a fresh frame in the tag's version.
    if (found != old.end() && entry.View->Version() == MajorVersion()) {
      frame = std::move(*found);
      // A failed WriteTo empties `frame`, which sends the loop to the error below.
      if (entry.View->WriteTo(*frame) != TViewError::None) frame.reset();
    } else {
      entry.View->SetVersion(MajorVersion());
      frame = entry.View->NewFrame();
    }
    if (!frame) {
      fTag.Frames() = std::move(old);
      throw TPyError{"the frame " + entry.View->ID() + " is too large for a tag"};
    }
    // Origin now points at the frame in the new list, so the next Save reuses it.
    entry.Origin = frame.get();
    frames.push_back(std::move(frame));
  }
  fTag.Frames() = std::move(frames);
  if (fTag.WriteToFile(WidePath()) != MP3ERR_None)
    throw TPyError{ReasonOf(fTag.LastResult(), "cannot save " + fPath)};
  // The views now stand for the bodies just written.
  for (TPyFrameEntry& entry : fEntries) entry.View->ReadFrom(*entry.Origin);
  fInfo.reset();
}

void TPyFile::Delete(bool v1) {
  // A file that has no ID3v2 tag is not an error here.
  if (fTag.RemoveFromFile(WidePath()) != MP3ERR_None && fTag.LastResult().Code != ID3ERR_NoTag)
    throw TPyError{ReasonOf(fTag.LastResult(), "cannot remove the tag of " + fPath)};
  if (v1) {
    TID3v1Tag tag;
    const TMP3Error code = tag.RemoveFromFile(WidePath());
    if (code != MP3ERR_None && code != ID3ERR_NoTag)
      throw TPyError{ReasonOf(tag.LastResult(), "cannot remove the ID3v1 tag of " + fPath)};
  }
  fTag.Clear();
  fEntries.clear();
  fInfo.reset();
}

const TMP3File& TPyFile::Info() {
  if (!fInfo) {
    auto info = std::make_unique<TMP3File>();
    // A read that reports a nonzero code is still kept when the resulting object is Valid().
    if (info->ReadFromFile(WidePath()) != 0 && !info->Valid())
      throw TPyError{ReasonOf(info->LastResult(), "cannot read the audio of " + fPath)};
    fInfo = std::move(info);
  }
  return *fInfo;
}

}  // namespace tagwerk_python

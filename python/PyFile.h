// What the Python module's File object holds: one MP3 file's ID3v2 tag with
// its frames as views, in tag order. A view keeps the frame it was read
// from, so that saving leaves every unchanged frame as it was read and
// writes only what changed; the MPEG properties are read on first use.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tagwerk/audio/MP3File.h"
#include "tagwerk/id3v2/Chapter.h"
#include "tagwerk/id3v2/FrameView.h"
#include "tagwerk/id3v2/ID3v2Tag.h"

namespace tagwerk_python {

struct TPyFrameEntry {
  std::shared_ptr<tagwerk::TFrameView> View;
  const tagwerk::TID3v2Frame* Origin = nullptr;  // the tag's frame it was read from
};

// A failure with the library's reason, raised to Python as tagwerk.Error.
struct TPyError {
  std::string Message;
};

class TPyFile {
 public:
  // Reads the file's ID3v2 tag; TPyError when it cannot.
  explicit TPyFile(const std::string& path);

  const std::string& Path() const { return fPath; }
  bool HasTag() const { return fTag.Exists(); }
  uint8_t MajorVersion() const { return fTag.Version().Major; }

  const std::vector<TPyFrameEntry>& Entries() const { return fEntries; }
  std::vector<std::shared_ptr<tagwerk::TFrameView>> All(const std::string& id) const;
  std::shared_ptr<tagwerk::TFrameView> First(const std::string& id) const;  // nullptr: none
  // The view takes the tag's version.
  void Add(const std::shared_ptr<tagwerk::TFrameView>& view);
  // Gives how many views went.
  size_t RemoveAll(const std::string& id);
  void Remove(const std::shared_ptr<tagwerk::TFrameView>& view);

  // Writes the tag through the library's write transaction.
  void Save();
  // Takes the ID3v2 tag and, with v1, the ID3v1 tag off the file.
  void Delete(bool v1);

  const tagwerk::TMP3File& Info();
  std::vector<tagwerk::TChapter> Chapters() const { return fTag.GetChapters(); }

 private:
  void ReadViews();
  std::u16string WidePath() const;

  std::string fPath;
  tagwerk::TID3v2Tag fTag;
  std::vector<TPyFrameEntry> fEntries;
  std::unique_ptr<tagwerk::TMP3File> fInfo;
};

}  // namespace tagwerk_python

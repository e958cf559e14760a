// Checks shared by the commands that change a file.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "tagwerk/audio/MP3File.h"
#include "tonleim-tag/TagEditor.h"
#include "tonleim-tag/TagTool.h"

namespace tagtool {

// Reads the file a command is about to change. Gives the problem when the
// file must not be changed: it cannot be read, holds no MPEG audio, or
// carries an ID3v2 tag the library cannot read completely (rewriting it
// would lose its frames).
std::optional<std::string> ReadForChange(tagwerk::TMP3File& file, const std::string& path,
                                         const LibraryMessages& messages);

// What every change of a file begins with: the file read (ReadForChange),
// what the library did beside the read reported on io.err, an editor on
// its tags. `work` gets them; its problem, or the read's, comes back.
using ReadFileWork = std::function<std::optional<std::string>(
    tagwerk::TMP3File&, TagEditor&, const LibraryMessages& messages)>;
std::optional<std::string> WithFileToChange(const std::string& path, ToolOutput& io,
                                            const ReadFileWork& work);

// The tags a change writes, and those it removes from the file.
struct TagWrites {
  bool v1 = false;
  bool v2 = false;
  bool removeV1 = false;
  bool removeV2 = false;
};

using TagChange = std::function<std::optional<std::string>(tagwerk::TMP3File&, TagEditor&,
                                                           TagWrites&)>;

// Reads the file, lets `change` work on its tags and writes what it asks
// for; with dryRun prints the differences on `io.out` instead ("PATH:" and one
// line per change). Gives the problem when the file was not changed.
std::optional<std::string> ChangeFile(const std::string& path, bool dryRun, ToolOutput& io,
                                      const TagChange& change);

// True when both names lead to the same file (a link, another spelling).
bool SameFile(const std::string& a, const std::string& b);

// The MIME type of an image by its first bytes: JPEG, PNG or GIF; empty
// for anything else.
std::string ImageMimeType(const std::string& firstBytes);

// A year the tag library stores as it is given: 1 to 9999, or empty.
bool ValidYear(const std::string& text);
// A track number: digits, optionally "/" and more digits, or empty.
bool ValidTrack(const std::string& text);
// A picture type: 0 to 20.
std::optional<int> PictureType(const std::string& text);

}  // namespace tagtool

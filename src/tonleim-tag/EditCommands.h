// Checks shared by the commands that change a file.
#pragma once

#include <optional>
#include <string>

#include "tagwerk/audio/MP3File.h"
#include "tonleim-tag/TagTool.h"

namespace tagtool {

// Reads the file a command is about to change. Gives the problem when the
// file must not be changed: it cannot be read, holds no MPEG audio, or
// carries an ID3v2 tag the library cannot read completely (rewriting it
// would lose its frames).
std::optional<std::string> ReadForChange(tagwerk::TMP3File& file, const std::string& path,
                                         const LibraryMessages& messages);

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

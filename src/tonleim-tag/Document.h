// Tags taken from a document as `show --json` prints it: for
// `set --from-json` and `copy`.
#pragma once

#include <optional>
#include <string>

#include "tagwerk/audio/MP3File.h"
#include "tonleim-tag/EditCommands.h"
#include "tonleim-tag/Json.h"
#include "tonleim-tag/TagEditor.h"

namespace tagtool {

// The report of the one file in a document read from a file, or from
// standard input for "-". A document for several files is refused: which of
// them would a target get?
std::optional<std::string> ReadDocument(const std::string& source, Json& fileReport);
std::optional<std::string> ParseDocument(const std::string& text, Json& fileReport);

// The file's tags become those of the report: its ID3v2 frames and version,
// and its ID3v1 tag; a tag the report does not have is removed.
std::optional<std::string> ImportDocument(tagwerk::TMP3File& file, TagEditor& editor,
                                          const Json& fileReport, TagWrites& writes);

}  // namespace tagtool

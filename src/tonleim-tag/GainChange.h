// Moves the global_gain fields of every Layer III frame of a file by whole
// steps, and writes the file's ID3v2 tag, as one change under the library's
// recovery record: the audio bytes are saved beside the file before the
// first of them changes, so a change cut off by a crash is put back by the
// next open. The LAME header's music CRC follows the new audio.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "tagwerk/audio/MP3File.h"
#include "tonleim-tag/TagEditor.h"
#include "tonleim-tag/TagTool.h"

namespace tagtool {

// Changes the tag the file's audio will carry, before anything is written.
using GainTagChange = std::function<std::optional<std::string>(tagwerk::TMP3File&, TagEditor&)>;

// Gives the problem when the file was not changed.
std::optional<std::string> ChangeAudioGain(const std::string& path, int steps, ToolOutput& io,
                                           const GainTagChange& tagChange);

}  // namespace tagtool

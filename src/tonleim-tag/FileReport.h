// What the tool knows about one MP3 file after TMP3File has read it, as a
// JSON value with stable keys (documented in the README). The readable
// report is rendered from the same value, so both outputs always agree.
#pragma once

#include <string>

#include "tagwerk/audio/MP3File.h"
#include "tonleim-tag/Json.h"

namespace tagtool {

// `file` has just been read from `path` with result `readResult`.
Json ReportFile(tagwerk::TMP3File& file, const std::string& path, tagwerk::TAudioError readResult);

Json ReportID3v1(const tagwerk::TID3v1Tag& tag);
Json ReportID3v2(tagwerk::TID3v2Tag& tag, tagwerk::TAudioError readResult);
Json ReportFrame(tagwerk::TID3v2Frame& frame);
Json ReportMpeg(const tagwerk::TMpegInfo& info);
Json ReportFields(const tagwerk::TMP3File& file);

// Names of the library's frame kinds and channel modes in the reports.
std::string KindName(tagwerk::TID3v2FrameTypes kind);
std::string ChannelModeName(uint8_t channelMode);

}  // namespace tagtool

// What the tool knows about one MP3 file after TMP3File has read it, as a
// JSON value with stable keys (documented in the README). The readable
// report is rendered from the same value, so both outputs always agree.
#pragma once

#include <ostream>
#include <string>

#include "tagwerk/audio/MP3File.h"
#include "tonleim-tag/Json.h"

namespace tagtool {

class JsonWriter;

// `file` has just been read from `path` with result `readResult`. Without
// `withFrames` the frame list stays empty, for a caller that reports the
// frames one at a time (ReportFrame) so that a tag of many frames never has
// all its reports in memory at once.
Json ReportFile(tagwerk::TMP3File& file, const std::string& path, tagwerk::TAudioError readResult,
                bool withFrames = true);

Json ReportID3v1(const tagwerk::TID3v1Tag& tag);
Json ReportID3v2(tagwerk::TID3v2Tag& tag, tagwerk::TAudioError readResult, bool withFrames);
Json ReportFrame(tagwerk::TID3v2Frame& frame);
// ReportFrame's object written as the frame is decoded, its flags and its
// content each on one line.
void WriteFrameReport(JsonWriter& json, tagwerk::TID3v2Frame& frame);
// audioBytes: the file between the first audio frame and the trailing tag;
// layout: where the file's first frame lies and what its header holds.
Json ReportMpeg(const tagwerk::TMpegInfo& info, const tagwerk::TAudioLayout& layout,
                int64_t audioBytes);
// The chapters in playing order (TID3v2Tag::GetChapters): an array of
// {"element_id", "start_ms", "end_ms", "start_offset", "end_offset", "title"};
// the offsets are null where the tag marks them unused.
Json ReportChapters(const tagwerk::TID3v2Tag& tag);
// The playing time in seconds of the frames counted (or of the summary an
// encoder wrote), else from the bytes and the rate.
double AudioDuration(const tagwerk::TMpegInfo& info, int64_t audioBytes);
// The same for a file just read, in whole milliseconds.
uint32_t AudioDurationMs(const tagwerk::TMP3File& file);
// The file between the first audio frame and the trailing ID3v1 tag.
int64_t AudioBytes(const tagwerk::TMP3File& file);

// The everyday fields from the reports of both tags: the ID3v2 value, else
// the ID3v1 value; null where neither tag holds one.
Json ReportFields(const Json& id3v1, const Json& id3v2);
// {"path": PATH}, or {"path": null, "path_hex": BYTES} for a name that is no
// valid UTF-8 (JSON cannot hold it, and a replaced name opens nothing).
Json ReportPath(const std::string& path);

// Names of the library's frame kinds and channel modes in the reports.
std::string KindName(tagwerk::TID3v2FrameTypes kind);
std::string ChannelModeName(uint8_t channelMode);

}  // namespace tagtool

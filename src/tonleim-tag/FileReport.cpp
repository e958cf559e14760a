#include "tonleim-tag/FileReport.h"

#include <vector>

#include "tonleim-tag/FrameContent.h"

using namespace tagwerk;

namespace tagtool {
namespace {

std::string VersionName(int32_t version) {
  switch (version) {
    case 1: return "1";
    case 2: return "2";
    case 3: return "2.5";
    default: return "";
  }
}

// How the ID3v2 part of a read went, from the facade's result (which
// reports the ID3v2 tag alone).
std::string ID3v2Status(TAudioError readResult) {
  switch (readResult) {
    case FileErr_None: return "ok";
    case Mp3ERR_NoTag: return "none";
    case MP3ERR_Invalid_Header: return "unsupported version";
    case Mp3ERR_Compression: return "compressed";
    case MP3ERR_StreamRead: return "cut short";
    default: return "unreadable";
  }
}

// Names of the flag bits set in the frame header.
Json FrameFlags(const TID3v2Frame& frame) {
  const std::vector<std::pair<const char*, bool>> flags = {
      // The header bits ask to discard the frame; the getters say "keep".
      {"discard_on_tag_alter", !frame.GetFlagTagAlterPreservation()},
      {"discard_on_file_alter", !frame.GetFlagFileAlterPreservation()},
      {"read_only", frame.GetFlagReadOnly()},
      {"compression", frame.GetFlagCompression()},
      {"encryption", frame.GetFlagEncryption()},
      {"grouping_identity", frame.GetFlagGroupingIndentity()},
      {"unsynchronisation", frame.GetFlagUnsynchronisation()},
      {"data_length_indicator", frame.GetFlagDataLengthIndicator()},
      {"unknown_status", frame.GetFlagUnknownStatus()},
      {"unknown_encoding", frame.GetFlagUnknownEncoding()},
  };
  Json set = Json::array();
  for (const auto& [name, on] : flags)
    if (on) set.push_back(name);
  return set;
}

Json TagFlags(const TID3v2Tag& tag) {
  const std::vector<std::pair<const char*, bool>> flags = {
      {"unsynchronisation", tag.FlgUnsynch()},   {"compression", tag.FlgCompression()},
      {"extended_header", tag.FlgExtended()},    {"experimental", tag.FlgExperimental()},
      {"footer", tag.FlgFooterPresent()},        {"unknown", tag.FlgUnknown()},
  };
  Json set = Json::array();
  for (const auto& [name, on] : flags)
    if (on) set.push_back(name);
  return set;
}

}  // namespace

std::string KindName(TID3v2FrameTypes kind) {
  switch (kind) {
    case FT_INVALID: return "invalid";
    case FT_UNKNOWN: return "unknown";
    case FT_TextFrame: return "text";
    case FT_CommentFrame: return "comment";
    case FT_LyricFrame: return "lyrics";
    case FT_UserDefinedURLFrame: return "user_url";
    case FT_PictureFrame: return "picture";
    case FT_PopularimeterFrame: return "popularimeter";
    case FT_URLFrame: return "url";
    case FT_UserTextFrame: return "user_text";
  }
  return "unknown";
}

std::string ChannelModeName(uint8_t channelMode) {
  switch (channelMode) {
    case 0: return "stereo";
    case 1: return "joint stereo";
    case 2: return "dual channel";
    case 3: return "single channel";
    default: return "unknown";
  }
}

Json ReportID3v1(const TID3v1Tag& tag) {
  Json out;
  out["exists"] = tag.Exists();
  if (!tag.Exists()) return out;
  out["version"] = tag.Version() == 1 ? "1.1" : "1.0";
  out["title"] = Utf8(tag.Title());
  out["artist"] = Utf8(tag.Artist());
  out["album"] = Utf8(tag.Album());
  // The four year bytes as held; zero bytes pad a shorter year.
  const std::string year = tag.Year();
  out["year"] = Latin1ToUtf8(year.substr(0, year.find('\0')));
  out["comment"] = Utf8(tag.Comment());
  const std::u16string track = tag.Track();
  const int number = track.empty() ? 0 : std::stoi(Utf8(track));
  out["track"] = number == 0 ? Json(nullptr) : Json(number);
  out["genre"] = Utf8(tag.Genre());
  return out;
}

Json ReportFrame(TID3v2Frame& frame) {
  Json out;
  out["id"] = Latin1ToUtf8(frame.FrameIDString());
  out["kind"] = KindName(frame.FrameType());
  out["description"] = Utf8(frame.FrameTypeDescription());
  out["flags"] = FrameFlags(frame);
  out["data_size"] = frame.DataSize();
  out["content"] = FrameContent(frame);
  return out;
}

Json ReportID3v2(TID3v2Tag& tag, TAudioError readResult) {
  Json out;
  out["exists"] = tag.Exists();
  out["status"] = ID3v2Status(readResult);
  if (!tag.Exists()) return out;
  const TID3Version version = tag.Version();
  out["version"] = "2." + std::to_string(version.Major) + "." + std::to_string(version.Minor);
  out["flags"] = TagFlags(tag);
  out["size"] = tag.Size();
  out["padding"] = tag.PaddingSize();
  Json frames = Json::array();
  for (auto& frame : tag.Frames()) frames.push_back(ReportFrame(*frame));
  out["frames"] = std::move(frames);
  return out;
}

Json ReportMpeg(const TMpegInfo& info) {
  Json out;
  out["valid"] = info.Valid();
  if (!info.Valid()) return out;
  out["version"] = VersionName(info.Version());
  out["layer"] = info.Layer();
  out["bitrate"] = info.Bitrate();
  out["samplerate"] = info.Samplerate();
  out["channel_mode"] = ChannelModeName(info.Channelmode());
  out["frames"] = info.Frames();
  out["duration"] = info.Duration();
  out["vbr"] = info.Vbr();
  out["first_header_position"] = info.FirstHeaderPosition();
  return out;
}

Json ReportFields(const TMP3File& file) {
  Json out;
  out["title"] = Utf8(file.Title());
  out["artist"] = Utf8(file.Artist());
  out["album"] = Utf8(file.Album());
  out["year"] = Utf8(file.Year());
  out["track"] = Utf8(file.Track());
  out["genre"] = Utf8(file.Genre());
  out["comment"] = Utf8(file.Comment());
  return out;
}

Json ReportFile(TMP3File& file, const std::string& path, TAudioError readResult) {
  Json out;
  out["path"] = path;
  out["size"] = file.FileSize();
  out["id3v1"] = ReportID3v1(file.ID3v1Tag());
  out["id3v2"] = ReportID3v2(file.ID3v2Tag(), readResult);
  out["mpeg"] = ReportMpeg(file.MpegInfo());
  if (file.Valid()) out["mpeg"]["channels"] = file.Channels();
  out["fields"] = ReportFields(file);
  return out;
}

}  // namespace tagtool

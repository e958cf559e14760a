#include "tonleim-tag/FileReport.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tagwerk/id3v1/GenreList.h"
#include "tagwerk/platform/Text.h"
#include "tonleim-tag/FrameCodec.h"
#include "tonleim-tag/JsonWriter.h"

namespace {
// Between the values of a multi-value frame in the one-string fields.
const std::string kValueSeparator(1, '\0');
}  // namespace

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
std::vector<const char*> FrameFlagNames(const TID3v2Frame& frame) {
  const std::pair<const char*, bool> flags[] = {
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
  std::vector<const char*> set;
  for (const auto& [name, on] : flags)
    if (on) set.push_back(name);
  return set;
}

Json FrameFlags(const TID3v2Frame& frame) {
  Json set = Json::array();
  for (const char* name : FrameFlagNames(frame)) set.push_back(name);
  return set;
}

// The library's English name of the frame, looked up once per ID and
// version on each thread: a search of its catalogue for every frame of
// thousands of files costs more than the frame's report.
const std::string& FrameDescription(const TID3v2Frame& frame) {
  thread_local std::unordered_map<std::string, std::string> known;
  const std::string key = frame.FrameIDString() + static_cast<char>('0' + frame.Version());
  auto found = known.find(key);
  if (found == known.end()) found = known.emplace(key, Utf8(frame.FrameTypeDescription())).first;
  return found->second;
}

Json FrameContent(const TID3v2Frame& frame) { return DecodeFrameBody(frame); }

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
  // Byte 255 and the numbers without a name mean "no genre".
  const std::string genre = Utf8(tag.Genre());
  out["genre"] = genre.empty() ? Json(nullptr) : Json(genre);
  return out;
}

Json ReportFrame(TID3v2Frame& frame) {
  Json out;
  const std::string id = frame.FrameIDString();
  out["id"] = Latin1ToUtf8(id);
  out["kind"] = FrameKindOf(id);
  out["description"] = FrameDescription(frame);
  out["flags"] = FrameFlags(frame);
  out["data_size"] = frame.DataSize();
  out["content"] = FrameContent(frame);
  return out;
}

void WriteFrameReport(JsonWriter& json, TID3v2Frame& frame) {
  // The keys of ReportFrame, written without building the object: a show
  // of thousands of files spends most of its time on its frames.
  const std::string id = frame.FrameIDString();
  json.BeginObject(JsonWriter::Layout::Indented);
  json.Key("id").String(Latin1ToUtf8(id));
  json.Key("kind").String(FrameKindOf(id));
  json.Key("description").String(FrameDescription(frame));
  json.Key("flags").BeginArray(JsonWriter::Layout::OneLine);
  for (const char* name : FrameFlagNames(frame)) json.String(name);
  json.EndArray();
  json.Key("data_size").Number(frame.DataSize());
  json.Key("content");
  WriteFrameContent(json, frame);
  json.EndObject();
}

Json ReportID3v2(TID3v2Tag& tag, TAudioError readResult, bool withFrames) {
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
  if (withFrames)
    for (auto& frame : tag.Frames()) frames.push_back(ReportFrame(*frame));
  out["frames"] = std::move(frames);
  return out;
}

namespace {

// The library gives a constant rate with a summary frame as its average over
// the bytes behind that frame, trailing tags included (97 for a 96 kbit/s
// file with ID3v1); every audio frame header of such a stream holds the true
// rate, so the first one's is taken when it is of the stream's format. The
// summary frame itself may carry another rate (ffmpeg picks the smallest
// that holds the summary).
int64_t ConstantBitrate(const TMpegInfo& info, const TAudioLayout& layout) {
  const TMpegFrameHeaderInfo& first =
      layout.HasSummary() && layout.nextHeader.valid ? layout.nextHeader : layout.header;
  const bool sameFormat = layout.hasFrame && first.valid && first.version == info.Version() &&
                          first.layer == info.Layer() && first.samplerate == info.Samplerate();
  return int64_t{sameFormat ? first.bitrate : info.Bitrate()} * 1000;
}

int SamplesPerFrame(const TMpegInfo& info) {
  if (info.Layer() == 1) return 384;
  if (info.Layer() == 3 && info.Version() != 1) return 576;
  return 1152;
}

}  // namespace

double AudioDuration(const TMpegInfo& info, int64_t audioBytes) {
  if (info.Frames() > 0 && info.Samplerate() > 0)
    return static_cast<double>(info.Frames()) * SamplesPerFrame(info) / info.Samplerate();
  if (info.Bitrate() > 0) return static_cast<double>(audioBytes) * 8 / (info.Bitrate() * 1000.0);
  return 0;
}

int64_t AudioBytes(const TMP3File& file) {
  return file.FileSize() - file.MpegInfo().FirstHeaderPosition() - file.ID3v1TagSize();
}

uint32_t AudioDurationMs(const TMP3File& file) {
  if (!file.MpegInfo().Valid()) return 0;
  const double ms = AudioDuration(file.MpegInfo(), AudioBytes(file)) * 1000 + 0.5;
  return ms >= static_cast<double>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(ms);
}

Json ReportMpeg(const TMpegInfo& info, const TAudioLayout& layout, int64_t audioBytes) {
  Json out;
  out["valid"] = info.Valid();
  if (!info.Valid()) return out;
  out["version"] = VersionName(info.Version());
  out["layer"] = info.Layer();
  // For a variable rate the bit rate is the average over the playing time.
  const double duration = AudioDuration(info, audioBytes);
  int64_t bitrate = ConstantBitrate(info, layout);
  if (info.Vbr() && duration > 0)
    bitrate = static_cast<int64_t>(static_cast<double>(audioBytes) * 8 / duration + 0.5);
  out["bitrate"] = bitrate;
  out["samplerate"] = info.Samplerate();
  out["channel_mode"] = ChannelModeName(info.Channelmode());
  out["frames"] = info.Frames();
  out["duration"] = static_cast<double>(static_cast<int64_t>(duration * 1000 + 0.5)) / 1000;
  out["vbr"] = info.Vbr();
  out["first_header_position"] = info.FirstHeaderPosition();
  return out;
}

namespace {

// "(17)", "17" and "(17)(18)Eurorock" name genres by number; each becomes
// its name, the text after the references a genre of its own.
std::vector<std::string> GenreNames(const std::string& value) {
  std::vector<std::string> names;
  auto name = [](const std::string& digits) -> std::string {
    const int number = std::stoi(digits);
    return number < GenreList::Count() ? Utf8(GenreList::Name(number)) : digits;
  };
  auto allDigits = [](const std::string& text) {
    return !text.empty() && text.size() <= 3 &&
           text.find_first_not_of("0123456789") == std::string::npos;
  };
  if (allDigits(value)) return {name(value)};
  size_t position = 0;
  while (position < value.size() && value[position] == '(') {
    const size_t close = value.find(')', position);
    if (close == std::string::npos) break;
    const std::string inside = value.substr(position + 1, close - position - 1);
    if (allDigits(inside)) names.push_back(name(inside));
    else if (inside == "RX") names.push_back("Remix");
    else if (inside == "CR") names.push_back("Cover");
    else break;
    position = close + 1;
  }
  std::string rest = value.substr(position);
  if (rest.rfind("((", 0) == 0) rest.erase(0, 1);  // "((" escapes a text that begins with "("
  if (!rest.empty() && (names.empty() || names.back() != rest)) names.push_back(rest);
  return names;
}

const Json* FirstContent(const Json& frames, const std::vector<std::string>& ids) {
  for (const auto& frame : frames)
    for (const auto& id : ids)
      if (frame["id"] == id && frame["content"].contains("text")) return &frame["content"];
  return nullptr;
}

std::string Joined(const Json& values, const std::string& separator) {
  if (values.is_string()) return values.get<std::string>();
  std::string out;
  for (const auto& value : values) out += (out.empty() ? "" : separator) + value.get<std::string>();
  return out;
}

// A comment without description (the one players show), else the first.
const Json* MainComment(const Json& frames) {
  const Json* first = nullptr;
  for (const auto& frame : frames) {
    if (frame["kind"] != "comment" || !frame["content"].contains("text")) continue;
    if (frame["content"]["description"] == "") return &frame["content"];
    if (!first) first = &frame["content"];
  }
  return first;
}

// ID3v2.3 keeps the date in TYER (YYYY), TDAT (DDMM) and TIME (HHMM).
std::string DateOfVersion3(const Json& frames) {
  const Json* year = FirstContent(frames, {"TYER", "TYE"});
  if (!year) return {};
  std::string date = Joined(year->at("text"), "/");
  const Json* day = FirstContent(frames, {"TDAT", "TDA"});
  const std::string ddmm = day ? Joined(day->at("text"), "") : "";
  if (date.size() != 4 || ddmm.size() != 4) return date;
  date.append("-").append(ddmm, 2, 2).append("-").append(ddmm, 0, 2);
  const Json* time = FirstContent(frames, {"TIME", "TIM"});
  const std::string hhmm = time ? Joined(time->at("text"), "") : "";
  if (hhmm.size() == 4) date.append("T").append(hhmm, 0, 2).append(":").append(hhmm, 2, 2);
  return date;
}

}  // namespace

Json ReportFields(const Json& id3v1, const Json& id3v2) {
  const Json frames = id3v2.contains("frames") ? id3v2["frames"] : Json::array();
  const bool v1 = id3v1["exists"].get<bool>();
  auto v1Text = [&](const char* key) -> Json {
    if (!v1 || id3v1[key].is_null() || id3v1[key] == "") return nullptr;
    return id3v1[key];
  };
  auto text = [&](std::vector<std::string> ids, const char* v1Key) -> Json {
    if (const Json* content = FirstContent(frames, ids)) return Joined(content->at("text"), kValueSeparator);
    return v1Text(v1Key);
  };
  Json out;
  out["title"] = text({"TIT2", "TT2"}, "title");
  out["artist"] = text({"TPE1", "TP1"}, "artist");
  out["album"] = text({"TALB", "TAL"}, "album");
  const Json* date = FirstContent(frames, {"TDRC"});
  const std::string v3Date = DateOfVersion3(frames);
  out["year"] = date ? Json(Joined(date->at("text"), kValueSeparator))
                     : !v3Date.empty() ? Json(v3Date) : v1Text("year");
  const Json* track = FirstContent(frames, {"TRCK", "TRK"});
  out["track"] = track ? Json(Joined(track->at("text"), kValueSeparator))
                       : v1 && id3v1["track"].is_number() ? Json(std::to_string(id3v1["track"].get<int>()))
                                                         : Json(nullptr);
  if (const Json* genre = FirstContent(frames, {"TCON", "TCO"})) {
    std::vector<std::string> names;
    for (const auto& value : genre->at("text"))
      for (auto& name : GenreNames(value.get<std::string>())) names.push_back(name);
    out["genre"] = names.empty() ? Json(nullptr) : Json(Joined(Json(names), kValueSeparator));
  } else {
    out["genre"] = v1Text("genre");
  }
  const Json* comment = MainComment(frames);
  out["comment"] = comment ? comment->at("text") : v1Text("comment");
  return out;
}

Json ReportChapters(const TID3v2Tag& tag) {
  Json out = Json::array();
  if (!tag.Exists() || tag.Version().Major < 3) return out;  // ID3v2.2 has no chapters
  auto offset = [](uint32_t value) {
    return value == kChapterOffsetUnused ? Json(nullptr) : Json(value);
  };
  for (const TChapter& chapter : tag.GetChapters()) {
    out.push_back(Json{{"element_id", Latin1ToUtf8(chapter.ElementID)},
                       {"start_ms", chapter.StartTime},
                       {"end_ms", chapter.EndTime},
                       {"start_offset", offset(chapter.StartOffset)},
                       {"end_offset", offset(chapter.EndOffset)},
                       {"title", Utf8(chapter.Title)}});
  }
  return out;
}

Json ReportPath(const std::string& path) {
  Json out;
  if (platform::IsValidUtf8(path)) {
    out["path"] = path;
  } else {
    out["path"] = nullptr;
    out["path_hex"] = ToHex(path);
  }
  return out;
}

namespace {

// The frames the everyday fields are taken from: the first of each ID and
// the first comment without description; a tag of many frames costs no
// more than one of few.
Json FieldFrames(TID3v2Tag& tag) {
  static const std::vector<std::string> kFieldIDs = {
      "TIT2", "TT2", "TPE1", "TP1", "TALB", "TAL", "TDRC", "TYER", "TYE", "TDAT",
      "TDA",  "TIME", "TIM", "TRCK", "TRK", "TCON", "TCO", "COMM", "COM"};
  Json frames = Json::array();
  std::vector<std::string> seen;
  bool plainComment = false;
  for (auto& frame : tag.Frames()) {
    const std::string id = frame->FrameIDString();
    // Only these are decoded: a cover is most of a tag and no field.
    if (std::find(kFieldIDs.begin(), kFieldIDs.end(), id) == kFieldIDs.end()) continue;
    const bool first = std::find(seen.begin(), seen.end(), id) == seen.end();
    if (!first && FrameKindOf(id) != "comment") continue;
    if (!first && plainComment) continue;
    Json report = {{"id", Latin1ToUtf8(id)}, {"kind", FrameKindOf(id)},
                   {"content", FrameContent(*frame)}};
    if (!first && report["content"].value("description", "x") != "") continue;
    if (FrameKindOf(id) == "comment" && report["content"].value("description", "x") == "")
      plainComment = true;
    if (first) seen.push_back(id);
    frames.push_back(std::move(report));
  }
  return frames;
}

}  // namespace

Json ReportFile(TMP3File& file, const std::string& path, TAudioError readResult,
                bool withFrames) {
  Json out = ReportPath(path);
  out["size"] = file.FileSize();
  out["id3v1"] = ReportID3v1(file.ID3v1Tag());
  out["id3v2"] = ReportID3v2(file.ID3v2Tag(), readResult, withFrames);
  const TMpegInfo& info = file.MpegInfo();
  out["mpeg"] = ReportMpeg(info, file.Layout(), AudioBytes(file));
  if (file.Valid()) out["mpeg"]["channels"] = file.Channels();
  out["chapters"] = ReportChapters(file.ID3v2Tag());
  out["fields"] = ReportFields(out["id3v1"], Json{{"frames", FieldFrames(file.ID3v2Tag())}});
  return out;
}

}  // namespace tagtool

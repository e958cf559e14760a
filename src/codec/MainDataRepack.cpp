#include "codec/MainDataRepack.h"

#include <algorithm>
#include <cstdint>

#include "codec/LayerIIISideInfo.h"
#include "tagwerk/mpeg/MpegFrameHeader.h"

namespace codec {

namespace {

constexpr int kHighestBitrateIndex = 14;

struct TFrameParts {
  std::string head;  // header, CRC and side information
  std::string data;  // the frame's own main data
  int bitrateIndex = 0;
  int maxBegin = 0;
};

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

int AreaSize(const TFrameParts& frame) {
  std::string header = frame.head.substr(0, 4);
  const tagwerk::TMpegFrameHeaderInfo info = tagwerk::ParseMpegHeader(Bytes(header));
  const int length = tagwerk::MpegFrameLengthFor(info, frame.bitrateIndex) + (info.padding ? 1 : 0);  // a Layer III padding slot is one byte
  return length - static_cast<int>(frame.head.size());
}

// Splits the encoder's frames into heads and main data, following each
// frame's main_data_begin through the stream of all frames' main data.
bool Split(const std::vector<std::string>& frames, size_t firstKept, std::vector<TFrameParts>& parts) {
  std::string stream;
  for (size_t i = 0; i < frames.size(); ++i) {
    TLayerIIISideInfo side;
    if (!side.Parse(Bytes(frames[i]), frames[i].size())) return false;
    const size_t areaStart = stream.size();
    stream.append(frames[i], static_cast<size_t>(side.MainDataOffset()), std::string::npos);
    if (i < firstKept) continue;
    const int64_t begin = static_cast<int64_t>(areaStart) - side.MainDataBegin();
    if (begin < 0 || begin + side.MainDataBytes() > static_cast<int64_t>(stream.size())) return false;
    TFrameParts part;
    part.head = frames[i].substr(0, static_cast<size_t>(side.MainDataOffset()));
    part.data = stream.substr(static_cast<size_t>(begin), static_cast<size_t>(side.MainDataBytes()));
    part.bitrateIndex = (Bytes(frames[i])[2] >> 4) & 0x0F;
    part.maxBegin = side.MaxMainDataBegin();
    parts.push_back(std::move(part));
  }
  return !parts.empty();
}

// Earliest placement: each frame's data as far forward as main_data_begin
// allows, which leaves the most room at the end. Returns the index of a
// frame that lacks room (parts.size() for the carry), or -1 when it fits.
int Layout(const std::vector<TFrameParts>& parts, size_t carry, std::vector<int64_t>& starts) {
  starts.assign(parts.size(), 0);
  int64_t next = 0;  // first free byte of the stream of areas
  int64_t areaStart = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const int64_t areaEnd = areaStart + AreaSize(parts[i]);
    const int64_t start = std::max(next, areaStart - parts[i].maxBegin);
    if (start + static_cast<int64_t>(parts[i].data.size()) > areaEnd) return static_cast<int>(i);
    starts[i] = start;
    next = start + static_cast<int64_t>(parts[i].data.size());
    areaStart = areaEnd;
  }
  if (next + static_cast<int64_t>(carry) > areaStart) return static_cast<int>(parts.size());
  return -1;
}

// One bit rate up for the frame that lacks room, or (for the carry) for
// the last frame that can still grow.
bool Raise(std::vector<TFrameParts>& parts, int lacking) {
  for (int i = std::min<int>(lacking, static_cast<int>(parts.size()) - 1); i >= 0; --i) {
    if (parts[static_cast<size_t>(i)].bitrateIndex < kHighestBitrateIndex) {
      ++parts[static_cast<size_t>(i)].bitrateIndex;
      return true;
    }
    if (i == lacking) return false;  // the frame's own data does not fit
  }
  return false;
}

}  // namespace

bool RepackMainData(const std::vector<std::string>& frames, size_t firstKept, const std::string& carry,
                    std::vector<std::string>& out) {
  std::vector<TFrameParts> parts;
  if (firstKept >= frames.size() || !Split(frames, firstKept, parts)) return false;
  if (carry.size() > static_cast<size_t>(parts.back().maxBegin)) return false;
  std::vector<int64_t> starts;
  for (int lacking = Layout(parts, carry.size(), starts); lacking >= 0;
       lacking = Layout(parts, carry.size(), starts))
    if (!Raise(parts, lacking)) return false;
  std::string stream;
  for (const auto& part : parts) stream.append(static_cast<size_t>(AreaSize(part)), '\0');
  for (size_t i = 0; i < parts.size(); ++i) stream.replace(static_cast<size_t>(starts[i]), parts[i].data.size(), parts[i].data);
  stream.replace(stream.size() - carry.size(), carry.size(), carry);
  out.clear();
  size_t areaStart = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string frame = parts[i].head;
    frame[2] = static_cast<char>((Bytes(frame)[2] & 0x0F) | (parts[i].bitrateIndex << 4));
    const size_t area = static_cast<size_t>(AreaSize(parts[i]));
    frame.append(stream, areaStart, area);
    TLayerIIISideInfo::WriteMainDataBegin(frame, static_cast<int>(static_cast<int64_t>(areaStart) - starts[i]));
    areaStart += area;
    out.push_back(std::move(frame));
  }
  return true;
}

}  // namespace codec

/*
 * Changes the global_gain of every valid Layer III frame of an MP3 in place, then refreshes the
 * LAME music CRC and rewrites the ID3v2 tag, all inside one ChangeFileSafely call. ChangeAudioGain
 * opens the file and runs the caller's tag change first; ChangeGainAndTag then saves the audio
 * range to the journal before ChangeFrames edits it, and saves the summary frame before
 * UpdateMusicCrc rewrites it. FrameWriter merges adjacent edited frames into larger writes. A
 * returned string is the problem, and nullopt means the file was changed.
 */
#include "tonleim-tag/GainChange.h"

#include <algorithm>
#include <vector>

#include "codec/LayerIIIGranules.h"
#include "codec/MpegFrameReader.h"
#include "tagwerk/audio/AudioLayout.h"
#include "tagwerk/io/FileChange.h"
#include "tagwerk/mpeg/Crc16.h"
#include "tagwerk/platform/Text.h"
#include "tagwerk/support/TagResult.h"
#include "tonleim-tag/Json.h"
#include "tonleim-tag/EditCommands.h"

using namespace tagwerk;

namespace tagtool {
namespace {

// Changed frames lie side by side; they go back in runs of about this size.
constexpr size_t kRunBytes = 256 * 1024;

// Buffers the bytes of frames that follow one another, so each flush is one seek and one write;
// Flush must be called at the end or the last run is lost.
class FrameWriter {
 public:
  explicit FrameWriter(TStream& stream) : stream_(stream) {}
  void Put(int64_t position, const uint8_t* bytes, size_t size) {
    // A new frame starts a new run when it does not begin where the run ends, or when the run
    // already holds kRunBytes. For example, frames at 1000 (417 bytes) and 1417 join one run, but
    // one at 2000 starts another. A run can therefore pass kRunBytes by up to one frame.
    if (!run_.empty() && (position != start_ + static_cast<int64_t>(run_.size()) || run_.size() >= kRunBytes))
      Flush();
    if (run_.empty()) start_ = position;
    run_.append(reinterpret_cast<const char*>(bytes), size);
  }
  void Flush() {
    if (run_.empty()) return;
    // The reader has moved the stream since the bytes were buffered, so the position is set again
    // before writing.
    stream_.SetPosition(start_);
    stream_.WriteBuffer(run_.data(), static_cast<int64_t>(run_.size()));
    run_.clear();
  }

 private:
  TStream& stream_;
  int64_t start_ = 0;
  std::string run_;
};

// The CRC of the audio behind the summary frame, as the LAME header keeps it.
uint16_t MusicCrc(TStream& stream, int64_t start, int64_t end) {
  // Reads in chunks of kRunBytes and feeds the CRC step by step from 0; a range with start at or
  // past end gives 0.
  std::vector<uint8_t> buffer(kRunBytes);
  uint16_t crc = 0;
  stream.SetPosition(start);
  for (int64_t at = start; at < end;) {
    const int64_t count = std::min<int64_t>(static_cast<int64_t>(buffer.size()), end - at);
    stream.ReadBuffer(buffer.data(), count);
    crc = Crc16Update(crc, buffer.data(), static_cast<size_t>(count));
    at += count;
  }
  return crc;
}

void UpdateMusicCrc(TStream& stream, const TAudioLayout& layout) {
  if (!layout.MusicCrcHolds()) return;
  std::vector<uint8_t> summary(static_cast<size_t>(layout.header.frameLength));
  // Computed after ChangeFrames, so the CRC covers the new audio from CopyStart to audioEnd.
  const uint16_t crc = MusicCrc(stream, layout.CopyStart(), layout.audioEnd);
  stream.SetPosition(layout.firstFrame);
  stream.ReadBuffer(summary.data(), static_cast<int64_t>(summary.size()));
  // When the summary frame cannot take the CRC, nothing is written back.
  if (!SetLameMusicCrc(layout.header, summary.data(), summary.size(), crc)) return;
  stream.SetPosition(layout.firstFrame);
  stream.WriteBuffer(summary.data(), static_cast<int64_t>(summary.size()));
}

// Every Layer III frame in the audio gets `steps` more global_gain.
void ChangeFrames(TStream& stream, int64_t start, int64_t end, int steps) {
  codec::TMpegFrameReader reader(stream, start, end);
  FrameWriter writer(stream);
  codec::TMpegFrame frame;
  while (reader.Next(frame)) {
    codec::TLayerIIIGranules granules(frame.bytes, frame.size, frame.header);
    // Frames whose granules do not read as valid are skipped and never written.
    if (!granules.Valid()) continue;
    granules.ChangeGain(steps);
    writer.Put(frame.position, frame.bytes, static_cast<size_t>(frame.size));
  }
  // Writes the run still held after the last frame.
  writer.Flush();
}

// The audio's gain and the file's ID3v2 tag changed under one record.
std::optional<std::string> ChangeGainAndTag(const std::string& path, int steps, TMP3File& file) {
  std::string refusal;
  TTagResult result;
  const TMP3Error code = ChangeFileSafely(
      platform::Utf8ToU16(path), result, [&](TFileStream& stream, TChangeJournal& journal) {
        // Without an active journal nothing is touched. The refusal text is then returned in place
        // of the general message.
        if (!journal.Active()) {
          refusal = "no recovery record can be kept beside the file, so its audio was not changed";
          return MP3ERR_FOpenRW;
        }
        try {
          const TAudioLayout layout = ReadAudioLayout(stream);
          const int64_t start = layout.hasFrame ? layout.CopyStart() : layout.audioStart;
          if (steps != 0) {
            // The range is saved before the first byte changes, so recovery can put back the
            // original audio; a negative result means the save failed.
            if (journal.SaveRange(start, layout.audioEnd - start) < 0) return MP3ERR_SWrite;
            ChangeFrames(stream, start, layout.audioEnd, steps);
            // The summary frame is saved separately because UpdateMusicCrc rewrites it after the
            // audio range.
            if (layout.HasSummary() &&
                journal.SaveRange(layout.firstFrame, layout.header.frameLength) < 0)
              return MP3ERR_SWrite;
            UpdateMusicCrc(stream, layout);
          }
        } catch (const std::exception& error) {
          result.Reason = FailureReason(error);
          return MP3ERR_SWrite;
        }
        // The tag goes through the same stream and journal, so audio and tag form one change.
        const TMP3Error written = file.ID3v2Tag().WriteToJournaledFile(stream, journal);
        if (written != MP3ERR_None) result.Reason = file.ID3v2Tag().LastResult().Reason;
        return written;
      });
  if (code == MP3ERR_None) return std::nullopt;
  if (!refusal.empty()) return refusal;
  std::string problem = "the file could not be changed";
  if (!result.Reason.empty()) problem += " (" + Utf8(result.Reason) + ")";
  return WithWhatWasKept(problem, result);
}

}  // namespace

std::optional<std::string> ChangeAudioGain(const std::string& path, int steps, ToolOutput& io,
                                           const GainTagChange& tagChange) {
  return WithFileToChange(path, io, [&](TMP3File& file, TagEditor& editor, const LibraryMessages&) {
    // A problem with the tag change stops the command before ChangeGainAndTag writes anything.
    if (auto problem = tagChange(file, editor)) return problem;
    return ChangeGainAndTag(path, steps, file);
  });
}

}  // namespace tagtool

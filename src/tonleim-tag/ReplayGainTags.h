// The ReplayGain values of a file's ID3v2 tag, as TXXX frames with the
// descriptions and spellings players read ("-6.52 dB", "0.988312"), and
// the record of a gain applied to the audio (TONLEIM_GAIN_UNDO).
#pragma once

#include <optional>
#include <string>

#include "services/ReplayGainText.h"
#include "tagwerk/audio/MP3File.h"
#include "tonleim-tag/TagEditor.h"

namespace tagtool {

inline constexpr const char* kTrackGain = services::kTrackGainDescription;
inline constexpr const char* kTrackPeak = services::kTrackPeakDescription;
inline constexpr const char* kAlbumGain = services::kAlbumGainDescription;
inline constexpr const char* kAlbumPeak = services::kAlbumPeakDescription;
inline constexpr char kGainUndo[] = "TONLEIM_GAIN_UNDO";

class ReplayGainTags {
 public:
  ReplayGainTags(tagwerk::TMP3File& file, TagEditor& editor) : file_(file), editor_(editor) {}

  // The text of the TXXX frame with this description (in any case).
  std::optional<std::string> Text(const std::string& description) const;
  // The number a gain or peak text begins with.
  std::optional<double> Number(const std::string& description) const;
  // The frame of this description (in any case) gets the text.
  std::optional<std::string> Put(const std::string& description, const std::string& text);
  void Remove(const std::string& description);

  static std::string GainText(double gainDb) { return services::ReplayGainText(gainDb); }
  static std::string PeakText(double peak) { return services::ReplayPeakText(peak); }

 private:
  tagwerk::TMP3File& file_;
  TagEditor& editor_;
};

}  // namespace tagtool

// The ReplayGain values as both programs write them into a tag: TXXX
// frames with the descriptions and the spellings players read
// ("-6.52 dB", "0.988312", as loudgain writes them), after ReplayGain 2.0
// (EBU R128 loudness against a reference of -18 LUFS, true peak linear).
#pragma once

#include <string>

namespace services {

inline constexpr double kReplayGainReference = -18.0;  // LUFS

inline constexpr char kTrackGainDescription[] = "REPLAYGAIN_TRACK_GAIN";
inline constexpr char kTrackPeakDescription[] = "REPLAYGAIN_TRACK_PEAK";
inline constexpr char kAlbumGainDescription[] = "REPLAYGAIN_ALBUM_GAIN";
inline constexpr char kAlbumPeakDescription[] = "REPLAYGAIN_ALBUM_PEAK";

std::string ReplayGainText(double gainDb);  // "-6.52 dB"
std::string ReplayPeakText(double peak);    // "0.988312"

}  // namespace services

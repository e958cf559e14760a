/*
 * Spells a gain with two decimals plus " dB" (-6.524 gives "-6.52 dB") and a peak with six
 * decimals.
 */
#include "services/ReplayGainText.h"

#include <cstdio>

namespace services {

std::string ReplayGainText(double gainDb) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f dB", gainDb);
  return text;
}

std::string ReplayPeakText(double peak) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", peak);
  return text;
}

}  // namespace services

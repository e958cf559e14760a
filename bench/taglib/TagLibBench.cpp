// Reads the tags and audio properties of every file in a folder with the
// TagWerk facade and with TagLib (average audio properties), in one run:
// the two readers take turns, pass after pass, and the medians are compared.
// The machine is shared, so only the ratio within one run means anything.
//
// Usage: taglib_bench FOLDER [PASSES]
#include <taglib/fileref.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tagwerk/audio/MP3File.h"
#include "tagwerk/platform/Text.h"

using namespace tagwerk;

namespace {

namespace fs = std::filesystem;

// What one pass read, so neither reader's work can be optimised away and
// the two can be checked against each other.
struct PassResult {
  double seconds = 0;
  long long bitrates = 0;
  long long samplerates = 0;
  long long titleLength = 0;
};

using Clock = std::chrono::steady_clock;

PassResult TagWerkPass(const std::vector<std::string>& files) {
  PassResult result;
  const auto start = Clock::now();
  for (const auto& name : files) {
    TMP3File file;
    file.ReadFromFile(platform::Utf8ToU16(name));
    result.bitrates += file.Bitrate();
    result.samplerates += file.Samplerate();
    result.titleLength += static_cast<long long>(file.Title().size()) + file.Channels() +
                          file.Duration() * 0;
  }
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return result;
}

PassResult TagLibPass(const std::vector<std::string>& files) {
  PassResult result;
  const auto start = Clock::now();
  for (const auto& name : files) {
    TagLib::MPEG::File file(name.c_str(), true, TagLib::AudioProperties::Average);
    const TagLib::AudioProperties* properties = file.audioProperties();
    if (properties) {
      result.bitrates += properties->bitrate();
      result.samplerates += properties->sampleRate();
      result.titleLength += properties->channels() + properties->lengthInSeconds() * 0;
    }
    if (file.tag()) result.titleLength += static_cast<long long>(file.tag()->title().size());
  }
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return result;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [PASSES]\n", argv[0]);
    return 2;
  }
  const int passes = argc > 2 ? std::atoi(argv[2]) : 7;
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(argv[1]))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "no files in %s\n", argv[1]);
    return 1;
  }

  // One untimed pass each fills the page cache for both.
  const PassResult warmTagWerk = TagWerkPass(files);
  const PassResult warmTagLib = TagLibPass(files);
  std::printf("%zu files; sums TagWerk: bit rates %lld, sample rates %lld; "
              "TagLib: bit rates %lld, sample rates %lld\n",
              files.size(), warmTagWerk.bitrates, warmTagWerk.samplerates, warmTagLib.bitrates,
              warmTagLib.samplerates);

  std::vector<double> tagwerkRates, taglibRates, ratios;
  for (int pass = 0; pass < passes; ++pass) {
    // Alternate which reader goes first, so neither always meets a warmer
    // or colder machine.
    PassResult a, b;
    if (pass % 2 == 0) {
      a = TagWerkPass(files);
      b = TagLibPass(files);
    } else {
      b = TagLibPass(files);
      a = TagWerkPass(files);
    }
    const double tagwerk = static_cast<double>(files.size()) / a.seconds;
    const double taglib = static_cast<double>(files.size()) / b.seconds;
    tagwerkRates.push_back(tagwerk);
    taglibRates.push_back(taglib);
    ratios.push_back(tagwerk / taglib);
    std::printf("pass %d: TagWerk %8.0f files/s, TagLib %8.0f files/s, ratio %.2f\n", pass + 1,
                tagwerk, taglib, tagwerk / taglib);
  }
  std::printf("median: TagWerk %.0f files/s, TagLib %.0f files/s, ratio %.2f (goal >= 2)\n",
              Median(tagwerkRates), Median(taglibRates), Median(ratios));
  return 0;
}

// One library read of one file, for bench/hostile: prints the time it took,
// the rate and the process's peak resident memory. One read per process, so
// the peak belongs to that read alone.
//
//   HostileRead mpeg  FILE   TMpegInfo::LoadFromStream from byte 0
//   HostileRead tag   FILE   TID3v2Tag::ReadFromFile (frames built)
//   HostileRead sizes FILE   TID3v2TagSizes::ReadFromFile (sizes only)
//   HostileRead file  FILE   TMP3File::ReadFromFile (both tags and the scan)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "tagwerk/audio/MP3File.h"
#include "tagwerk/platform/Text.h"
#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/id3v2/ID3v2TagSizes.h"
#include "tagwerk/mpeg/MpegInfo.h"
#include "tagwerk/io/Streams.h"

using namespace tagwerk;

namespace {

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// What the read found, so a figure is never the speed of a read that failed
// differently than expected.
std::string ReadOnce(const std::string& mode, const std::u16string& name) {
  if (mode == "mpeg") {
    TMpegInfo info;
    TFileStream stream(name, TFileMode::ReadShareDenyWrite);
    const TMP3Error result = info.LoadFromStream(stream);
    return "result " + std::to_string(result) + ", first frame " +
           std::to_string(info.FirstHeaderPosition());
  }
  if (mode == "tag") {
    TID3v2Tag tag;
    const TMP3Error result = tag.ReadFromFile(name);
    return "result " + std::to_string(result) + ", size " + std::to_string(tag.Size()) +
           ", frames " + std::to_string(tag.FrameCount());
  }
  if (mode == "sizes") {
    TID3v2TagSizes sizes;
    const TMP3Error result = sizes.ReadFromFile(name);
    return "result " + std::to_string(result) + ", size " + std::to_string(sizes.Size()) +
           ", frames " + std::to_string(sizes.FrameCount());
  }
  if (mode == "file") {
    TMP3File file;
    const TAudioError result = file.ReadFromFile(name);
    return "result " + std::to_string(result) + ", ID3v2 " +
           std::to_string(file.ID3v2TagSize()) + ", valid " + std::to_string(file.Valid());
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: HostileRead mpeg|tag|sizes|file FILE\n");
    return 2;
  }
  const std::string mode = argv[1];
  const std::u16string name = platform::Utf8ToU16(argv[2]);
  const auto t0 = std::chrono::steady_clock::now();
  const std::string found = ReadOnce(mode, name);
  const auto t1 = std::chrono::steady_clock::now();
  if (found.empty()) {
    std::fprintf(stderr, "HostileRead: unknown mode %s\n", argv[1]);
    return 2;
  }
  const double seconds = std::chrono::duration<double>(t1 - t0).count();
  TFileStream stream(name, TFileMode::ReadShareDenyWrite);
  const double megabytes = static_cast<double>(stream.Size()) / 1e6;
  std::printf("%.3f s  %.1f MB/s  peak %ld KiB  (%s)\n", seconds, megabytes / seconds,
              PeakRssKiB(), found.c_str());
  return 0;
}

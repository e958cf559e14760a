// How fast the facade reads tags and MPEG information: a folder of ordinary
// tagged MP3 files, and one large file without a single audio frame (the
// scan then reads it to its end).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "tagwerk/audio/MP3File.h"
#include "tagwerk/platform/Text.h"
#include "test_util/MpegFrames.h"

using namespace tagwerk;

namespace {

namespace fs = std::filesystem;

// 200 files of about 1 MB of audio plus a tag make a folder of roughly 200 MB, read whole in every
// iteration.
constexpr int kFolderFiles = 200;
constexpr int kFramesPerFile = 2400;  // 417 bytes each: about 1 MB of audio
// 100 MB in decimal units, matching the MB/s counter's divisor.
constexpr int64_t kLargeFileSize = 100 * 1000 * 1000;

// A title frame and 4 KiB of padding, so tags are not trivially small.
std::string ID3v2Tag(int number) {
  return test_util::ID3v2TitleTag("Titel " + std::to_string(number), 4096);
}

void WriteWhole(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Random bytes: about one position in a few thousand parses as a frame
// header, none of them starts an accepted chain (checked by the benchmark).
void WriteFrameless(const fs::path& path, int64_t size) {
  // A fixed seed gives the frameless file the same bytes on every run, so the check in its
  // benchmark holds run after run.
  std::mt19937_64 random(20240601);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string chunk(1 << 20, '\0');
  for (int64_t written = 0; written < size;) {
    // Each 64-bit draw fills eight bytes, lowest byte first; the 1 MiB chunk is a multiple of
    // eight, so i + k stays inside it.
    for (size_t i = 0; i < chunk.size(); i += 8) {
      const uint64_t r = random();
      for (size_t k = 0; k < 8; ++k) chunk[i + k] = static_cast<char>(r >> (8 * k));
    }
    // The last write is cut to what is left, so the file is exactly size bytes long.
    const int64_t n = std::min<int64_t>(size - written, static_cast<int64_t>(chunk.size()));
    out.write(chunk.data(), n);
    written += n;
  }
}

// Builds the test files in a fresh temporary directory and removes the whole directory on
// destruction; the error_code overload keeps a failed removal from throwing.
class Fixtures {
 public:
  Fixtures() {
    std::random_device seed;
    // The random suffix keeps separate runs from sharing a directory.
    root_ = fs::temp_directory_path() / ("tonleim-bench-" + std::to_string(seed()));
    fs::create_directories(root_);
    // Every folder file shares this audio and ID3v1 tag and differs only in its ID3v2 tag.
    const std::string audio =
        test_util::MpegFrames(test_util::Cbr128(), test_util::kCbr128Length, kFramesPerFile) +
        test_util::ID3v1Tag("Titel");
    for (int i = 0; i < kFolderFiles; ++i) {
      const fs::path path = root_ / ("file" + std::to_string(i) + ".mp3");
      WriteWhole(path, ID3v2Tag(i) + audio);
      folder_.push_back(platform::Utf8ToU16(path.string()));
      // Actual sizes on disk, summed for the throughput counters.
      folderBytes_ += static_cast<int64_t>(fs::file_size(path));
    }
    large_ = platform::Utf8ToU16((root_ / "frameless.bin").string());
    WriteFrameless(root_ / "frameless.bin", kLargeFileSize);
  }
  ~Fixtures() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  const std::vector<std::u16string>& Folder() const { return folder_; }
  int64_t FolderBytes() const { return folderBytes_; }
  const std::u16string& Large() const { return large_; }

 private:
  fs::path root_;
  std::vector<std::u16string> folder_;
  int64_t folderBytes_ = 0;
  std::u16string large_;
};

// Built on first use by either benchmark and shared by both, so the files are written once per
// process and deleted at exit.
Fixtures& TheFixtures() {
  static Fixtures fixtures;
  return fixtures;
}

void BM_ReadFolder(benchmark::State& state) {
  const Fixtures& f = TheFixtures();
  int64_t files = 0;
  for (auto _ : state) {
    for (const std::u16string& name : f.Folder()) {
      TMP3File file;
      const TAudioError result = file.ReadFromFile(name);
      // Every folder file carries an ID3v2 tag and audio, so anything but FileErr_None with a
      // valid scan means the read went wrong.
      if (result != FileErr_None || !file.Valid()) {
        state.SkipWithError("a folder file was not read as tagged audio");
        return;
      }
      benchmark::DoNotOptimize(file.Duration());
      ++files;
    }
  }
  state.SetBytesProcessed(f.FolderBytes() * state.iterations());
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsRate);
  state.counters["MB/s"] = benchmark::Counter(
      static_cast<double>(f.FolderBytes()) * static_cast<double>(state.iterations()) / 1e6,
      benchmark::Counter::kIsRate);
}
// Wall-clock time, since the reads wait on the file system.
BENCHMARK(BM_ReadFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadFramelessFile(benchmark::State& state) {
  const Fixtures& f = TheFixtures();
  for (auto _ : state) {
    TMP3File file;
    const TAudioError result = file.ReadFromFile(f.Large());
    // ReadFromFile returns the ID3v2 result, so random bytes with no tag header give Mp3ERR_NoTag;
    // the scan must also find no accepted frame chain.
    if (result != Mp3ERR_NoTag || file.Valid()) {
      state.SkipWithError("the frameless file was not read as untagged and frameless");
      return;
    }
  }
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
  state.counters["MB/s"] = benchmark::Counter(
      static_cast<double>(kLargeFileSize) * static_cast<double>(state.iterations()) / 1e6,
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadFramelessFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

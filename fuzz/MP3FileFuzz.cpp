// Reads the input as an MP3 file through the facade, which opens it as a
// file stream, and compares what it found with the readers run on a memory
// stream of the same bytes: the buffered file reads must not change a thing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "FuzzSupport.h"
#include "tagwerk/audio/MP3File.h"
#include "tagwerk/platform/Text.h"
#include "tagwerk/support/Exceptions.h"

using namespace tagwerk;

namespace {

// One scratch file for the whole run, named at random so that several
// fuzzer processes can share the temporary directory.
const std::filesystem::path& ScratchFile() {
  static const std::filesystem::path path = [] {
    std::random_device random;
    return std::filesystem::temp_directory_path() /
           ("tonleim-fuzz-" + std::to_string(random()) + ".mp3");
  }();
  return path;
}

void WriteScratch(const uint8_t* data, size_t size) {
  std::ofstream out(ScratchFile(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  fuzz::Check(static_cast<bool>(out), "the scratch file is written");
}

void RemoveScratch() {
  std::error_code ignored;
  std::filesystem::remove(ScratchFile(), ignored);
}

struct TMemoryReading {
  TID3v1Tag id3v1;
  TID3v2Tag id3v2;
  TMpegInfo mpeg;
  TMP3Error id3v2Result = MP3ERR_None;
  bool cutShort = false;  // the ID3v2 read raised its read error
};

// What the facade does, on a memory stream.
void ReadFromMemory(const uint8_t* data, size_t size, TMemoryReading& reading) {
  TMemoryStream stream;
  fuzz::FillStream(stream, data, size);
  reading.id3v1.ReadFromStream(stream);
  try {
    reading.id3v2Result = reading.id3v2.ReadFromStream(stream);
  } catch (const EReadError&) {
    reading.cutShort = true;
    return;
  }
  stream.SetPosition(reading.id3v2.Exists() ? reading.id3v2.Size() : 0);
  reading.mpeg.LoadFromStream(stream);
}

void CompareTags(TMP3File& file, TMemoryReading& memory) {
  fuzz::Check(file.ID3v1Tag().Exists() == memory.id3v1.Exists(), "same ID3v1 presence");
  fuzz::Check(file.ID3v1Tag().Title() == memory.id3v1.Title(), "same ID3v1 title");
  const TID3v2Tag& a = file.ID3v2Tag();
  const TID3v2Tag& b = memory.id3v2;
  fuzz::Check(a.Exists() == b.Exists() && a.Size() == b.Size(), "same ID3v2 tag size");
  fuzz::Check(a.FrameCount() == b.FrameCount(), "same number of frames");
  for (size_t i = 0; i < a.FrameCount(); ++i) {
    fuzz::Check(a.Frame(i).Data() == b.Frame(i).Data(), "same frame bodies");
  }
  fuzz::Check(a.PaddingSize() == b.PaddingSize(), "same padding");
}

void CompareAudio(TMP3File& file, TMemoryReading& memory) {
  const TMpegInfo& mpeg = memory.mpeg;
  fuzz::Check(file.Valid() == mpeg.Valid(), "same audio verdict");
  fuzz::Check(file.MpegInfo().FirstHeaderPosition() == mpeg.FirstHeaderPosition(),
              "same first frame");
  if (!mpeg.Valid()) return;
  fuzz::Check(file.Duration() == mpeg.Duration() && file.Bitrate() == mpeg.Bitrate() &&
                  file.Samplerate() == mpeg.Samplerate(),
              "same audio properties");
}

// The sizes-only read must place the audio where the full read does, in
// memory that does not grow with the tags.
void CompareSizesOnly(TMP3File& file, TAudioError result) {
  TMP3File sizes;
  TAudioError sizesResult;
  {
    const fuzz::TPeakMeter meter;
    sizesResult = sizes.ReadTagSizesFromFile(platform::Utf8ToU16(ScratchFile().string()));
    fuzz::CheckPeak(meter, 0, fuzz::kProportionalPeak, "the sizes-only facade read");
  }
  fuzz::Check(sizesResult == result, "the sizes-only read gives the full read's result");
  fuzz::Check(sizes.ID3v2TagSize() == file.ID3v2TagSize() &&
                  sizes.ID3v1TagSize() == file.ID3v1TagSize() &&
                  sizes.FileSize() == file.FileSize(),
              "the sizes-only read gives the full read's sizes");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialise();
  // The name is made before the removal is registered, so that it is still
  // there when the removal runs at exit.
  ScratchFile();
  std::atexit(RemoveScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::TInputScope scope;
  WriteScratch(data, size);
  TMP3File file;
  TAudioError result;
  {
    const fuzz::TPeakMeter meter;
    result = file.ReadFromFile(platform::Utf8ToU16(ScratchFile().string()));
    fuzz::CheckPeak(meter, size, fuzz::kFullReadPeak, "the facade read");
  }
  CompareSizesOnly(file, result);

  TMemoryReading memory;
  ReadFromMemory(data, size, memory);
  fuzz::Check(file.FileSize() == static_cast<int64_t>(size), "FileSize is the file's size");
  CompareTags(file, memory);
  if (memory.cutShort) {
    // The facade reports a tag the file cuts short as a read error, not as
    // a file that cannot be opened.
    fuzz::Check(result == MP3ERR_StreamRead, "a cut-off tag body fails the read as a read error");
    return 0;
  }
  fuzz::Check(result == MapMp3Error(memory.id3v2Result), "the result is the ID3v2 tag's");
  CompareAudio(file, memory);
  return 0;
}

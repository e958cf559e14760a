// Reads the input as a file that starts with an ID3v2 tag, writes the tag
// back over the same bytes and reads it again: the second read must find
// what the first did, but for what writing changes on purpose, and the
// bytes behind the old tag must follow the new one unchanged.
//
// The last input byte also picks the write options: bit 0 flips
// unsynchronisation, bit 1 switches padding off, bit 2 asks for Unicode
// text (it matters only for the blank title an empty tag receives).
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "tagwerk/support/Exceptions.h"
#include "tagwerk/id3v2/ID3v2Tag.h"

using namespace tagwerk;

namespace {

// Frame format-flag bits a write sets or clears by its own rules.
constexpr uint8_t kV4Unsync = 0x02;
constexpr uint8_t kV4DataLength = 0x01;
constexpr size_t kV3FormatFlagsOffset = 9;

struct TFrameSnapshot {
  std::string id;
  TBuffer data;
  TBuffer header;
  bool parsable;
  uint8_t group;
};

std::vector<TFrameSnapshot> Snapshot(const TID3v2Tag& tag) {
  std::vector<TFrameSnapshot> frames;
  for (const auto& frame : tag.Frames())
    frames.push_back({frame->FrameIDString(), frame->Data(), frame->Header(), frame->Parsable(),
                      frame->GroupID()});
  return frames;
}

// The flag bytes of a header with the bits a write decides masked off.
uint8_t KeptFormatFlags(const TFrameSnapshot& frame, uint8_t version) {
  if (version != 4) return frame.header[kV3FormatFlagsOffset];
  uint8_t mask = kV4Unsync;
  if (frame.parsable) mask |= kV4DataLength;
  return static_cast<uint8_t>(frame.header[kV3FormatFlagsOffset] & ~mask);
}

void CompareFrames(const std::vector<TFrameSnapshot>& before, const TID3v2Tag& again,
                   uint8_t version) {
  const std::vector<TFrameSnapshot> after = Snapshot(again);
  fuzz::Check(after.size() == before.size(), "the same number of frames");
  for (size_t i = 0; i < before.size(); ++i) {
    fuzz::Check(after[i].id == before[i].id, "the same frame identifiers");
    fuzz::Check(after[i].data == before[i].data, "the same frame bodies");
    fuzz::Check(after[i].parsable == before[i].parsable, "the same parsable frames");
    if (version == 2) continue;  // no flags
    fuzz::Check(after[i].header[8] == before[i].header[8], "the same status flags");
    fuzz::Check(KeptFormatFlags(after[i], version) == KeptFormatFlags(before[i], version),
                "the same format flags but unsynchronisation and data length");
    if (before[i].parsable) fuzz::Check(after[i].group == before[i].group, "the same group");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialise();
  // Temporary files of the writer go to a folder of their own.
  static std::string folder = "/tmp/tonleim-fuzz-write-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) std::abort();
  setenv("TMPDIR", folder.c_str(), 1);
  std::atexit([] { rmdir(folder.c_str()); });  // empty: every write cleans up
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::TInputScope scope;
  if (size == 0) return 0;
  TMemoryStream input;
  fuzz::FillStream(input, data, size);
  TID3v2Tag tag;
  try {
    if (tag.ReadFromStream(input) != MP3ERR_None) return 0;
  } catch (const EReadError&) {
    return 0;
  }
  const uint8_t options = data[size - 1];
  if (options & 1) tag.SetFlgUnsynch(!tag.FlgUnsynch());
  if (options & 2) tag.SetUsePadding(false);
  tag.SetAlwaysWriteUnicode((options & 4) != 0);
  tag.SetUseClusteredPadding(false);

  const uint8_t version = tag.Version().Major;
  const int64_t oldSize = tag.Size();
  const bool wasEmpty = tag.FrameCount() == 0;
  std::vector<TFrameSnapshot> before = Snapshot(tag);

  TMemoryStream target;
  fuzz::FillStream(target, data, size);
  const TMP3Error written = tag.WriteToStream(target);
  if (written != MP3ERR_None) {
    fuzz::Check(written == ID3ERR_TagTooLarge, "only a tag too large fails in memory");
    fuzz::Check(target.Bytes() == input.Bytes(), "a refused tag changes nothing");
    return 0;
  }
  if (wasEmpty) {
    fuzz::Check(tag.FrameCount() == 1, "an empty tag receives one frame");
    before = Snapshot(tag);
  }

  // The bytes behind the old tag now follow the new one.
  const int64_t restStart = oldSize < static_cast<int64_t>(size) ? oldSize : size;
  const int64_t rest = static_cast<int64_t>(size) - restStart;
  fuzz::Check(target.Size() == int64_t{tag.Size()} + rest, "new tag plus the old rest");
  fuzz::Check(std::equal(input.Bytes().begin() + restStart, input.Bytes().end(),
                         target.Bytes().begin() + tag.Size()),
              "the rest unchanged");
  fuzz::Check(tag.Size() == tag.DataSize() + tag.PaddingSize(), "size is data plus padding");
  if (!tag.UsePadding()) fuzz::Check(tag.PaddingSize() == 0, "no padding when none is wanted");

  TID3v2Tag again;
  try {
    fuzz::Check(again.ReadFromStream(target) == MP3ERR_None, "a written tag reads");
  } catch (const EReadError&) {
    fuzz::Check(false, "a written tag is never cut short");
  }
  fuzz::Check(again.Version().Major == version, "the same version");
  fuzz::Check(again.FlgUnsynch() == tag.FlgUnsynch(), "the same unsynchronisation");
  fuzz::Check(!again.FlgExtended() && !again.FlgFooterPresent() && !again.FlgExperimental(),
              "no extended header, footer or experimental flag");
  fuzz::Check(again.Size() == tag.Size(), "the same tag size");
  fuzz::Check(again.PaddingSize() == tag.PaddingSize(), "the same padding");
  CompareFrames(before, again, version);
  return 0;
}

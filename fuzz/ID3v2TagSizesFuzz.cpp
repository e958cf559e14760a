// Reads the input as a file that starts with an ID3v2 tag, once fully
// (TID3v2Tag) and once for its sizes alone (TID3v2TagSizes): both must give
// the same result, sizes, version, flags, frame count and error boxes, and
// the sizes alone must come in memory that does not grow with the tag.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "tagwerk/support/Exceptions.h"
#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/id3v2/ID3v2TagSizes.h"
#include "tagwerk/support/ErrorBox.h"

using namespace tagwerk;

namespace {

// The sizes reader's chunk and what surrounds it.
constexpr fuzz::TPeakBound kSizesPeak{0, 256 << 10};

std::u16string gErrorBoxes;

struct TOutcome {
  TMP3Error result = MP3ERR_None;
  bool raised = false;
  std::u16string errorBoxes;
};

template <typename Reader>
TOutcome Read(Reader& reader, const uint8_t* data, size_t size) {
  TMemoryStream stream;
  fuzz::FillStream(stream, data, size);
  stream.SetPosition(static_cast<int64_t>(size));  // the tag is looked for at 0 all the same
  TOutcome outcome;
  gErrorBoxes.clear();
  try {
    outcome.result = reader.ReadFromStream(stream);
  } catch (const EReadError&) {
    outcome.raised = true;
  }
  outcome.errorBoxes = gErrorBoxes;
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialise();
  SetErrorBoxHandler([](const std::u16string& caption, const std::u16string& message) {
    gErrorBoxes += caption + u": " + message + u"\n";
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::TInputScope scope;
  TID3v2Tag tag;
  const TOutcome full = Read(tag, data, size);

  TID3v2TagSizes sizes;
  TMemoryStream stream;
  fuzz::FillStream(stream, data, size);
  TOutcome only;
  {
    const fuzz::TPeakMeter meter;
    gErrorBoxes.clear();
    try {
      only.result = sizes.ReadFromStream(stream);
    } catch (const EReadError&) {
      only.raised = true;
    }
    only.errorBoxes = gErrorBoxes;
    fuzz::CheckPeak(meter, size, kSizesPeak, "the sizes reader");
  }

  fuzz::Check(only.result == full.result, "same result");
  fuzz::Check(only.raised == full.raised, "same read error raised");
  fuzz::Check(only.errorBoxes == full.errorBoxes, "same error boxes");
  fuzz::Check(sizes.Exists() == tag.Exists(), "same Exists");
  fuzz::Check(sizes.Size() == tag.Size(), "same tag size");
  fuzz::Check(sizes.PaddingSize() == tag.PaddingSize(), "same padding size");
  fuzz::Check(sizes.UsePadding() == tag.UsePadding(), "same padding policy");
  fuzz::Check(sizes.FrameCount() == tag.FrameCount(), "same frame count");
  fuzz::Check(sizes.Version().Major == tag.Version().Major &&
                  sizes.Version().Minor == tag.Version().Minor,
              "same version");
  fuzz::Check(sizes.FlgUnsynch() == tag.FlgUnsynch() &&
                  sizes.FlgCompression() == tag.FlgCompression() &&
                  sizes.FlgExtended() == tag.FlgExtended() &&
                  sizes.FlgExperimental() == tag.FlgExperimental() &&
                  sizes.FlgFooterPresent() == tag.FlgFooterPresent() &&
                  sizes.FlgUnknown() == tag.FlgUnknown(),
              "same header flags");
  return 0;
}

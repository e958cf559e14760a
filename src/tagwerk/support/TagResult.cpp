/*
 * Turns a failure into what a caller reads in a TTagResult: a cause from the result code and
 * reason text, and a reason text from a caught exception.
 */
#include "tagwerk/support/TagResult.h"

#include "tagwerk/platform/Files.h"
#include "tagwerk/platform/Text.h"
#include "tagwerk/support/Exceptions.h"

namespace tagwerk {

TTagCause CauseOfFailure(TMP3Error code, const std::u16string& reason) {
  if (code == ID3ERR_TagTooLarge) return TTagCause::TagTooLarge;
  // Success and ID3ERR_NoTag are never classed as DiskFull, whatever the reason says; TagTooLarge
  // is tested first, so it wins over any reason.
  if (code != MP3ERR_None && code != ID3ERR_NoTag && platform::IsOutOfSpaceText(reason))
    return TTagCause::DiskFull;
  return TTagCause::None;
}

std::u16string FailureReason(const std::exception& error) {
  const auto* ours = dynamic_cast<const Exception*>(&error);
  // An Exception's separate system reason is preferred; any other exception, or one with an empty
  // reason, gives its what() text.
  if (ours != nullptr && !ours->Reason().empty()) return platform::Utf8ToU16(ours->Reason());
  return platform::Utf8ToU16(error.what());
}

}  // namespace tagwerk

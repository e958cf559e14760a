/*
 * Chooses the words to show for a failed stream transfer, in the order the header gives.
 */
#include "tagwerk/io/StreamFailure.h"

#include "tagwerk/support/Exceptions.h"
#include "tagwerk/support/TagResult.h"

namespace tagwerk {

std::u16string ReasonOf(const TStream& stream, const std::exception& error) {
  // The cast gives null for any exception not derived from the library's Exception, so those skip
  // straight to the stream's own text.
  const auto* ours = dynamic_cast<const Exception*>(&error);
  if (ours != nullptr && !ours->Reason().empty()) return FailureReason(error);
  const std::u16string systemText = stream.LastErrorText();
  return systemText.empty() ? FailureReason(error) : systemText;
}

}  // namespace tagwerk

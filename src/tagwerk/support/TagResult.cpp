#include "tagwerk/support/TagResult.h"

#include "tagwerk/platform/Text.h"
#include "tagwerk/support/Exceptions.h"

namespace tagwerk {

std::u16string FailureReason(const std::exception& error) {
  const auto* ours = dynamic_cast<const Exception*>(&error);
  if (ours != nullptr && !ours->Reason().empty()) return platform::Utf8ToU16(ours->Reason());
  return platform::Utf8ToU16(error.what());
}

}  // namespace tagwerk

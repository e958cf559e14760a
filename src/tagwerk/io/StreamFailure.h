// Why a transfer with a stream failed, in words a user can be shown.
#pragma once

#include <exception>
#include <string>

#include "tagwerk/io/Streams.h"

namespace tagwerk {

// The failure's own reason when it carries one (it names this failure),
// else the system's words for the stream's last failure, else the
// failure's text. The stream's words come second because they may be
// left from an earlier failure that was tolerated.
std::u16string ReasonOf(const TStream& stream, const std::exception& error);

}  // namespace tagwerk

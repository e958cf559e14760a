// What a name stands for, before a program changes it: the join creates,
// changes or deletes only ordinary files, never a named pipe, a device, a
// directory or a link that leads nowhere but round in a circle.
#pragma once

#include <string>

namespace services {

enum class TFileKind {
  Missing,   // nothing of that name (a dangling link counts as missing)
  Regular,   // an ordinary file (a link counts by its target)
  Other,     // a directory, named pipe, device, socket or link loop
  Unknown,   // the system would not say (no permission to look)
};

TFileKind KindOfFile(const std::u16string& name);

}  // namespace services

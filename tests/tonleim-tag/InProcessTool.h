// Runs tonleim-tag in the test's own process and keeps what it printed.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tonleim-tag/TagTool.h"

namespace tagtool {

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

inline ToolRun Tool(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  const int status = RunTagTool(arguments, out, err);
  return {status, out.str(), err.str()};
}

}  // namespace tagtool

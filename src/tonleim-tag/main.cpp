#include <iostream>
#include <string>
#include <vector>

#include "tagwerk/platform/Locale.h"
#include "tonleim-tag/TagTool.h"

using namespace tagwerk;

int main(int argc, char** argv) {
  platform::InitLocale();
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return tagtool::RunTagTool(arguments, std::cout, std::cerr);
}

#include <iostream>
#include <string>
#include <vector>

#include "services/Locale.h"
#include "tonleim-tag/TagTool.h"

using namespace tagwerk;

int main(int argc, char** argv) {
  services::InitLocale();
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return tagtool::RunTagTool(arguments, std::cout, std::cerr);
}

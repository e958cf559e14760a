#include <iostream>
#include <string>
#include <vector>

#include "services/Console.h"
#include "services/Locale.h"
#include "services/Process.h"
#include "tagwerk/platform/Text.h"
#include "tonleim-tag/TagTool.h"

int main(int argc, char** argv) {
  services::InitMessageLocale();
  std::ios::sync_with_stdio(false);
  // The arguments as the program's text: on Windows from the wide command
  // line (argv is in the ANSI code page), on POSIX the bytes as given (names
  // that are no UTF-8 survive the round trip).
  services::SetProgramArguments(argc, argv);
  std::vector<std::string> arguments;
  for (const auto& argument : services::ProgramArguments())
    arguments.push_back(tagwerk::platform::U16ToUtf8(argument));
  return tagtool::RunTagTool(arguments, std::cout, std::cerr, services::StderrIsTerminal());
}

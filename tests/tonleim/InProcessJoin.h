// Runs a join in the test's own process, as main does, in a given working
// directory, answering the overwrite question with "F" (go on, append).
#pragma once

#include <string>
#include <vector>

#include "services/Process.h"
#include "test_util/RunTool.h"
#include "test_util/ScriptedConsole.h"
#include "tonleim/Run.h"
#include "tonleim/Tonleim.h"

namespace test_util {

struct JoinRun {
  int status = 2;
  std::string shown;  // what the console showed
};

inline JoinRun JoinInProcess(const std::string& directory, const std::vector<std::string>& arguments) {
  WorkingDirectory here(directory);
  ScriptedConsole console("F\r");
  services::SetProgramArguments(arguments);
  TOptions options;
  JoinRun run;
  if (ParseCommandLine(options) == TCommandLine::Join) run.status = ExitStatusOf(options, ::Run(options));
  run.shown = console.Output();
  services::SetProgramArguments(std::vector<std::string>{});
  return run;
}

}  // namespace test_util

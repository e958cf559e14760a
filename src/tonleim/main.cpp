#include <cstdlib>
#include <exception>

#include "tonleim/ErrorTrap.h"
#include "tonleim/Run.h"
#include "tonleim/Tonleim.h"
#include "services/Locale.h"
#include "services/Process.h"

int main(int argc, char** argv) {
  services::InitLocale();
  services::SetProgramArguments(argc, argv);
  services::IgnoreBrokenPipe();
  try {
    // No system dialog for a drive that is not ready, for the whole run.
    SavedErrorMode = services::SetErrorMode(services::kFailCriticalErrors);
    std::atexit(ExitProcedure);
    StartUp();
    if (ParseCommandLine()) Run();
  } catch (const std::exception& error) {
    ReportError(error);
  } catch (...) {
    ReportUnknownError();
  }
  // Every outcome the program reaches itself ends with exit code 0.
  return 0;
}

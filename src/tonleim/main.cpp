#include <cstdint>
#include <exception>

#include "services/Interruptions.h"
#include "services/Locale.h"
#include "services/Process.h"
#include "tonleim/ErrorTrap.h"
#include "tonleim/Preview.h"
#include "tonleim/Run.h"
#include "tonleim/Tonleim.h"

namespace {

// Exit status of a run that was refused or failed before any input was joined.
constexpr int kNothingDone = 2;

// No system dialog for a drive that is not ready, for the whole run; the
// mode found at start comes back at the end.
class TErrorModeScope {
 public:
  TErrorModeScope() : saved_(services::SetErrorMode(services::kFailCriticalErrors)) {}
  ~TErrorModeScope() { services::SetErrorMode(saved_); }
  TErrorModeScope(const TErrorModeScope&) = delete;
  TErrorModeScope& operator=(const TErrorModeScope&) = delete;

 private:
  uint32_t saved_;
};

// The run from the banner to the closing message; its exit status, or the
// interruption that ended it in *interruption.
int RunProgram(int* interruption) {
  TErrorModeScope errorMode;
  StartUp();
  TOptions options;
  switch (ParseCommandLine(options)) {
    case TCommandLine::Done: return 0;
    case TCommandLine::Refused: return kNothingDone;
    case TCommandLine::Join: break;
  }
  const TRunOutcome outcome = options.Preview ? Preview(options) : Run(options);
  *interruption = outcome.Interruption;
  return ExitStatusOf(options, outcome);
}

}  // namespace

int main(int argc, char** argv) {
  services::InitLocale();
  services::SetProgramArguments(argc, argv);
  services::IgnoreBrokenPipe();
  services::EndInterruptionsWithExitCode2();
  int status = kNothingDone;
  int interruption = 0;
  try {
    status = RunProgram(&interruption);
  } catch (const std::exception& error) {
    ReportError(error);
  } catch (...) {
    ReportUnknownError();
  }
  if (interruption != 0) services::EndByInterruption(interruption);
  return status;
}

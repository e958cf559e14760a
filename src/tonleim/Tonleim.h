// The main unit up to the start of the join: start-up, the command line,
// the input list, the question about an existing output and the help
// screen. Run (app/Run.h) reads the state below once ParseCommandLine has
// returned true.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One input to join.
struct TInputFile {
  std::u16string Name;      // absolute, upper case: shown, compared and sorted
  std::u16string DiskName;  // absolute, letter case as found on disk: opened
};

// The output name from the command line, ".mp3" added when it had no
// extension; neither absolute nor upper-cased.
extern std::u16string OutputFileName;
// In joining order; the same file may occur more than once.
extern std::vector<TInputFile> InputFiles;
extern bool InsertAtFront;  // /V
extern bool SortInputs;     // /S
extern uint32_t SavedErrorMode;

inline constexpr char16_t kYears[] = u"2008-2020";
inline constexpr char16_t kVersion[] = u"V" TONLEIM_VERSION;

// Empty input list and output name, both flags off, then an empty line,
// the banner and another empty line.
void StartUp();
// Restores the error mode and frees the input list; registered at start.
void ExitProcedure();

// True when the join may run; false when the program is to end (help
// shown, error reported or user abort).
bool ParseCommandLine();
// Expands one name or wildcard pattern into InputFiles.
void AddInputFile(const std::u16string& name);
// Drops the output itself and every name without the extension ".mp3".
void FinishInputList(const std::u16string& upperOutputName);

// The help screen, paged to the console window's height.
void ShowHelp(bool withBeep);
// Prints one help text, pausing first when it would no longer fit.
void HelpLine(const std::u16string& text);

// File-name helpers in the manner of the Windows path functions: the
// extension starts at the last dot of the last component (a name ending in
// a dot has the extension "."), the path part ends with the separator.
std::u16string ExtractFileExt(const std::u16string& name);
std::u16string ExtractFilePath(const std::u16string& name);
std::u16string ExtractFileName(const std::u16string& name);

// The main unit up to the start of the join: start-up, the command line,
// the input list, the question about an existing output and the help
// screen. ParseCommandLine fills one TOptions value; Run (tonleim/Run.h)
// takes it. There is no program-wide state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One input to join.
struct TInputFile {
  std::u16string Name;      // absolute, upper case: shown, compared and sorted
  std::u16string DiskName;  // absolute, letter case as found on disk: opened
  // Named but not there; only a preview (/P) keeps such a name, to list it.
  bool Missing = false;
};

// What the command line asks for.
struct TOptions {
  // The output name from the command line, ".mp3" added when it had no
  // extension; neither absolute nor upper-cased.
  std::u16string OutputFileName;
  // In joining order; the same file may occur more than once.
  std::vector<TInputFile> InputFiles;
  bool InsertAtFront = false;  // /V
  bool SortInputs = false;     // /S
  bool SortByNumbers = false;  // /Z: like /S, digits by their value; wins over /S
  bool WithChapters = false;   // /K: one chapter per joined input
  bool TakeOverTags = false;   // /T: a new output takes the first input's tags
  bool Gapless = false;        // /G: seams re-encoded so that the parts play without a pause
  bool EvenLoudness = false;   // /A: the parts' loudness is evened out losslessly
  bool ConvertFormats = false; // /U: parts of another format are converted, not left out
  bool Preview = false;        // /P: list the inputs as they would be joined, change nothing
  // Inputs named (directly or in the list file) that do not exist: they
  // are left out, and the exit status says so.
  int MissingInputs = 0;
};

// How the command line ended.
enum class TCommandLine {
  Join,     // the join may run
  Done,     // the help or the version was shown: all that was asked is done
  Refused,  // an error was reported or the user cancelled
};

inline constexpr char16_t kYears[] = u"2008-2020";
inline constexpr char16_t kVersion[] = u"V" TONLEIM_VERSION;

// An empty line, the banner and another empty line.
void StartUp();

// Fills options from the program's arguments (options starts empty).
TCommandLine ParseCommandLine(TOptions& options);
// Expands one name or wildcard pattern into options.InputFiles.
void AddInputFile(TOptions& options, const std::u16string& name);
// Drops the output itself and every name without the extension ".mp3".
void FinishInputList(TOptions& options, const std::u16string& upperOutputName);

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

/*
 * Turns the program's arguments into one TOptions value and decides whether the join may run.
 * ParseCommandLine resets the options and sets each table switch's flag through its entry. It
 * stops early for help or the version, takes /L, and refuses /A or /U when they cannot be served.
 * It then uses the first file name as the output and expands the others, followed by the list
 * file's lines, through AddInputFile. FinishInputList drops the output and any non-.mp3 names; the
 * output is then checked, recovered and possibly confirmed, and the inputs are sorted last.
 * ShowHelp and HelpLine share helpLineCounter to page the help to the window height.
 */
#include "tonleim/Tonleim.h"

#include "tonleim/GainCopy.h"
#include "tonleim/PartConversion.h"

#include <algorithm>
#include <tuple>

#include "tonleim/ListFile.h"
#include "tonleim/Preview.h"
#include "tonleim/Switches.h"
#include "tonleim/Run.h"
#include "services/Directory.h"
#include "services/FileKind.h"
#include "tagwerk/platform/Files.h"
#include "services/Collation.h"
#include "services/Locale.h"
#include "services/Process.h"
#include "tonleim/Format.h"
#include "tonleim/VzKonsole.h"
#include "tonleim/VzParameter.h"
#include "tonleim/VzSound.h"

using namespace tagwerk;

namespace {

constexpr char kSwitchCharacter = '/';
constexpr char16_t kShortHelp[] = u"-h";
constexpr char16_t kLongHelp[] = u"--help";
constexpr char16_t kVersionSwitch[] = u"--version";
constexpr char16_t kMp3Extension[] = u".mp3";
constexpr char16_t kListExtension[] = u".txt";
constexpr char16_t kEscape = 27;

// The help starts counting as if the banner's lines were already there.
constexpr int kHelpCounterStart = 4;
// Lines kept free below the help when it pauses.
constexpr int kHelpLinesKeptFree = 2;
// Screen rows used since the last pause. ShowHelp resets it, and HelpLine adds each text's rows.
int helpLineCounter = kHelpCounterStart;

std::u16string AbsoluteName(const std::u16string& name) {
  return platform::AbsolutePath(name);
}

bool FileExists(const std::u16string& name) { return platform::FileExists(name); }

std::u16string WithExtension(const std::u16string& name, const char16_t* extension) {
  // Only a name with no extension at all gets one: "Lied" becomes "Lied.mp3", while "Lied.txt" and
  // "Lied." (extension ".") stay unchanged.
  return ExtractFileExt(name).empty() ? name + extension : name;
}

bool HasWildcards(const std::u16string& name) {
  return name.find_first_of(u"*?") != std::u16string::npos;
}

// Case of ASCII letters only, as the extension filter wants.
bool SameAsciiText(const std::u16string& a, const std::u16string& b) {
  // Only A to Z are folded, so ".MP3" equals ".mp3", but no other letters are equated.
  const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) {
           return lower(x) == lower(y);
         });
}

void AddEntry(TOptions& options, const std::u16string& diskName) {
  // Name is upper-cased for comparing and sorting, while DiskName keeps the spelling that is
  // opened.
  options.InputFiles.push_back({services::UpperCase(diskName), diskName});
}

// "/L", "/L:name" or "/Lname": the list file must exist when the switch is met.
bool TakeListSwitch(const std::u16string& listSwitch, std::u16string& listFileName) {
  // Dropping the first two characters leaves ":name", "name" or nothing for "/L:name", "/Lname" or
  // "/L".
  std::u16string name = listSwitch.substr(2);
  if (!name.empty() && name.front() == u':') name.erase(0, 1);
  // The extension is added before the existence check, so "/L:liste" looks for "liste.txt".
  if (!name.empty()) name = WithExtension(name, kListExtension);
  // A named pipe or a device counts too: the list is read to its end.
  if (!name.empty() && platform::ExistsAsNonDirectory(name)) {
    listFileName = name;
    return true;
  }
  // Both failures return false, which makes ParseCommandLine refuse the whole command line.
  Beep();
  if (!name.empty())
    WriteLine(Format(u"Die Listendatei \"%s\" existiert nicht!", {name}));
  else
    WriteLine(Format(u"Es wurde keine Listendatei mit dem Parameter %s angegeben!", {u"/L:"}));
  return false;
}

bool AddListFileInputs(TOptions& options, const std::u16string& listFileName) {
  try {
    // Each line is trimmed and blank lines are skipped. Every name goes through AddInputFile, so
    // wildcards and missing files are handled as on the command line. Names added before a failure
    // stay in place, but the caller refuses anyway.
    for (const std::u16string& line : ReadListFileLines(listFileName)) {
      const std::u16string name = TrimBlanks(line);
      if (!name.empty()) AddInputFile(options, name);
    }
    return true;
  } catch (const std::exception&) {
    Beep();
    WriteLine(Format(u"Die Listendatei \"%s\" konnte nicht eingelesen werden!", {listFileName}));
    return false;
  }
}

// The join changes, creates or deletes nothing but an ordinary file: a
// named pipe, a device, a directory or a link loop as the output is
// refused before anything is asked or touched.
bool OutputIsOrdinaryOrNew(const TOptions& options) {
  // Any kind except Other passes.
  if (services::KindOfFile(options.OutputFileName) != services::TFileKind::Other) return true;
  Beep();
  WriteLine(Format(u"Die Outdatei \"%s\" ist keine gewöhnliche Datei!", {options.OutputFileName}));
  return false;
}

// The output exists: ask whether to delete it, change it or stop.
bool ConfirmExistingOutput(const TOptions& options) {
  const std::u16string& output = options.OutputFileName;
  PlayQuestionSound();
  WriteText(Format(u"Die Outdatei \"%s\" ist bereits vorhanden!\r\n"
                   u"(L)öschen und fortfahren; (F)ortfahren und %s; (A)bbrechen? ",
                   {output, options.InsertAtFront ? u"einfügen" : u"anhängen"}));
  // AskChoice returns upper case. Escape yields kEscape, which matches neither letter and so
  // reaches the cancel branch below, as "A" does.
  const char16_t answer = AskChoice(u"afl", u' ', kEscape);
  WriteLine();
  if (answer == u'F') return true;
  if (answer == u'L') {
    // If the delete fails, the run is refused rather than joining into the old file.
    if (!platform::RemoveFile(output)) {
      Beep();
      WriteLine(Format(u"Die Outdatei \"%s\" konnte nicht gelöscht werden!", {output}));
      return false;
    }
    WriteLine(Format(u"Die Outdatei \"%s\" wurde gelöscht!", {output}));
    return true;
  }
  WriteLine(u"Es wurde durch den Benutzer abgebrochen!");
  return false;
}

// /Z wins over /S; without either the order stays as named.
void SortInputFiles(TOptions& options) {
  if (!options.SortByNumbers && !options.SortInputs) return;
  // stable_sort keeps names that compare equal, such as the same file given twice, in the order
  // they were named.
  const auto compare = options.SortByNumbers ? services::CompareTextByNumbers : services::CompareText;
  std::stable_sort(options.InputFiles.begin(), options.InputFiles.end(),
                   [&](const TInputFile& a, const TInputFile& b) { return compare(a.Name, b.Name) < 0; });
}

// The rows a text takes on the screen: each of its lines, and one more for
// every time a line longer than the window wraps.
int ScreenRows(const std::u16string& text) {
  int rows = 0;
  // Splits at each "\r\n". An empty line, or any line when WindowWidth is 0, counts as one row. In
  // an 80-column window a 100-character line takes (100+79)/80 = 2 rows.
  for (size_t start = 0;;) {
    const size_t end = text.find(u"\r\n", start);
    const size_t length = (end == std::u16string::npos ? text.size() : end) - start;
    rows += WindowWidth > 0 && length > 0 ? static_cast<int>((length + WindowWidth - 1) / WindowWidth) : 1;
    if (end == std::u16string::npos) return rows;
    // Skips both characters of the separator.
    start = end + 2;
  }
}

}  // namespace

std::u16string ExtractFileName(const std::u16string& name) {
  const size_t separator = name.find_last_of(platform::kPathDelimiters);
  return separator == std::u16string::npos ? name : name.substr(separator + 1);
}

std::u16string ExtractFilePath(const std::u16string& name) {
  const size_t separator = name.find_last_of(platform::kPathDelimiters);
  return separator == std::u16string::npos ? std::u16string() : name.substr(0, separator + 1);
}

std::u16string ExtractFileExt(const std::u16string& name) {
  const std::u16string fileName = ExtractFileName(name);
  const size_t dot = fileName.find_last_of(u'.');
  // The dot is looked for only in the last component, so "a.b\c" has no extension.
  return dot == std::u16string::npos ? std::u16string() : fileName.substr(dot);
}

void StartUp() {
  WriteLine();
  ShowBanner(kYears, kVersion);
  WriteLine();
}

TCommandLine ParseCommandLine(TOptions& options) {
  // Starts from defaults, so nothing from an earlier call survives.
  options = TOptions{};
  TCharSet switchCharacters;
  // Only '/' marks a switch.
  switchCharacters.set(static_cast<unsigned char>(kSwitchCharacter));
  // The switches below, so that the slashes of POSIX paths are no switches.
  const TSwitchSyntax syntax{SwitchLetters() + u"H?", u'L', {kShortHelp, kLongHelp, kVersionSwitch}};
  const TParamClass parameters({}, switchCharacters, true, &syntax);
  std::u16string listFileName;

  for (int i = 1; i <= parameters.ParameterCount(); ++i) {
    const std::u16string option = parameters.Parameter(i);
    if (const TSwitchEntry* known = FindSwitch(option)) {
      // Sets the flag through its pointer-to-member, so a new table entry needs no code here;
      // repeating a switch is harmless.
      options.*(known->Flag) = true;
    } else if (option == u"/?" || option == u"/H") {
      // The first help switch ends parsing, and later parameters are not examined.
      ShowHelp(false);
      return TCommandLine::Done;
    } else if (option == kShortHelp || option == kLongHelp) {
      ShowHelp(false);
      return TCommandLine::Done;
    } else if (option == kVersionSwitch) {
      return TCommandLine::Done;  // the banner is all there is to show
    } else if (option.compare(0, 2, u"/L") == 0) {
      if (!TakeListSwitch(option, listFileName)) return TCommandLine::Refused;
    } else {
      ShowHelp(true);
      WriteLine(Format(u"Der Parameter \"%s\" existiert nicht!", {option}));
      return TCommandLine::Refused;
    }
  }

  // Each switch that is asked for but cannot be served refuses the run, naming that switch.
  for (const auto& [wanted, available, name] : {std::tuple{options.EvenLoudness, EvenLoudnessAvailable(), u"/A"},
                                                 std::tuple{options.ConvertFormats, PartConversionAvailable(), u"/U"}}) {
    if (!wanted || available) continue;
    Beep();
    WriteLine(Format(u"Der Parameter \"%s\" ist in dieser Fassung nicht verfügbar: ihr fehlt der Decoder!",
                     {name}));
    return TCommandLine::Refused;
  }
  // The non-switch parameters: the first one is the output, and the rest are inputs.
  if (parameters.DateienCount() == 0) {
    ShowHelp(true);
    WriteLine(u"Es wurde keine Outdatei angegeben!");
    return TCommandLine::Refused;
  }
  options.OutputFileName = WithExtension(parameters.Dateien(1), kMp3Extension);
  // Command-line inputs come before the list file's inputs, in the order they were given.
  for (int i = 2; i <= parameters.DateienCount(); ++i) AddInputFile(options, parameters.Dateien(i));
  if (!listFileName.empty() && !AddListFileInputs(options, listFileName)) return TCommandLine::Refused;

  // The output name is upper-cased to match the Name field of the entries.
  FinishInputList(options, services::UpperCase(options.OutputFileName));
  // The list can be empty after filtering even when names were given, for example when all were
  // missing or none ended in ".mp3".
  if (options.InputFiles.empty()) {
    ShowHelp(true);
    WriteLine(u"Es wurden keine Indateien angegeben!");
    return TCommandLine::Refused;
  }
  // This check runs before recovery and before the question, so a refused output is never touched.
  if (!OutputIsOrdinaryOrNew(options)) return TCommandLine::Refused;
  if (options.Preview) {
    NamePendingRecovery(options.OutputFileName);  // a preview asks nothing and puts nothing back
  } else {
    // Before the question: it is about the output as it was before the cut-off run.
    if (!RecoverOutput(options.OutputFileName)) return TCommandLine::Refused;
    // The question is asked only after recovery, and only about an output that still exists.
    if (FileExists(options.OutputFileName) && !ConfirmExistingOutput(options)) return TCommandLine::Refused;
  }
  // Sorting comes last, so it also covers the list file's inputs.
  SortInputFiles(options);
  return TCommandLine::Join;
}

void AddInputFile(TOptions& options, const std::u16string& name) {
  // The directory is taken from the absolute form, so relative names and patterns resolve against
  // the current directory; it ends with a separator.
  const std::u16string directory = ExtractFilePath(AbsoluteName(name));
  if (HasWildcards(name)) {
    const std::u16string pattern = ExtractFileName(name);
    for (const std::u16string& found : services::MatchingFiles(directory, pattern))
      AddEntry(options, directory + WithExtension(found, kMp3Extension));
    return;
  }
  const std::u16string fullName = directory + ExtractFileName(WithExtension(name, kMp3Extension));
  if (FileExists(fullName)) {
    AddEntry(options, fullName);
    return;
  }
  if (options.Preview) {
    // Listed in its place, without a key to wait for.
    AddEntry(options, fullName);
    options.InputFiles.back().Missing = true;
    return;
  }
  // Counted for the exit status. The key wait means every missing input pauses the run.
  ++options.MissingInputs;
  Beep();
  WriteText(Format(u"Die Indatei \"%s\" existiert nicht, (Taste)...", {fullName}));
  ReadKey();
  WriteLine();
}

void FinishInputList(TOptions& options, const std::u16string& upperOutputName) {
  std::vector<TInputFile>& inputs = options.InputFiles;
  const std::u16string output = AbsoluteName(upperOutputName);
  // Every entry equal to the output is removed, including repeats.
  std::erase_if(inputs, [&](const TInputFile& entry) { return services::SameText(entry.Name, output); });
  // Walks backwards, so each erase shifts only indices already visited.
  for (size_t i = inputs.size(); i-- > 0;)
    if (!SameAsciiText(ExtractFileExt(inputs[i].Name), kMp3Extension))
      inputs.erase(inputs.begin() + static_cast<std::ptrdiff_t>(i));
}

void HelpLine(const std::u16string& text) {
  const int lines = ScreenRows(text);
  // The counter includes this text before the check. With WindowHeight 25, a counter at 22 and a
  // 2-row text, 24 >= 23 pauses, and the counter restarts at 2 for the text printed on the fresh
  // page.
  helpLineCounter += lines;
  // Without a console window the help never pauses.
  if (!NoConsoleWindow && helpLineCounter >= WindowHeight - kHelpLinesKeptFree) {
    WriteText(u"Taste drücken zum Fortsetzen...");
    ReadKey();
    WriteLine();
    helpLineCounter = lines;
  }
  WriteLine(text);
}

void ShowHelp(bool withBeep) {
  if (withBeep) Beep();
  // Starts counting as if the banner's lines were already on screen.
  helpLineCounter = kHelpCounterStart;
  const std::u16string program = services::ProgramFileName();
  HelpLine(u"Mit diesem Programm kann man Mp3-Dateien zusammenfügen.");
  HelpLine(u"");
  HelpLine(SyntaxText(program));
  HelpLine(u"");
  HelpLine(u"Outdatei    =  Zu erstellende oder verändernde Ausgabedatei. Existiert\r\n"
           u"               diese bereits, kann sie gelöscht oder verändert werden.");
  HelpLine(u"Indatei     =  Einzufügende MP3-Dateien. Es können auch Wildcards (*?) angegeben werden.");
  HelpLine(Format(u"%s          =  Die Datei enthält Indatei-Dateinamen. Es können auch\r\n"
                  u"               Wildcards (*?) in der Datei angegeben werden.",
                  {u"/L"}));
  for (const TSwitchEntry& entry : kSwitches) HelpLine(SwitchHelpText(entry));
  HelpLine(Format(u"%s oder %s  =  Zeigt diese Hilfe.", {u"/?", u"/H"}));
  HelpLine(u"");
  HelpLine(Format(u"Beispiel1: %s %s %s %s", {program, u"a:\\Lied.mp3", u"*.mp3", u"/S"}));
  HelpLine(Format(u"Beispiel2: %s %s %s %s %s %s",
                  {program, u"Test.mp3", u"Lied1.mp3", u"Lied3.mp3", u"Lied2.mp3", u"/V"}));
  HelpLine(Format(u"Beispiel3: %s %s %s", {program, u"Songs.mp3", u"/L:Dateinamen.txt"}));
  HelpLine(Format(u"Beispiel4: %s %s %s %s %s %s",
                  {program, u"CD.mp3", u"c:\\CD1\\*.mp3", u"c:\\CD2\\*.mp3", u"/L:d:\\Ordner\\Liste.txt",
                   u"/S"}));
}

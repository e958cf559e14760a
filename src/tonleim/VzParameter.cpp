/*
 * Splits the program arguments, or a given list of items, into file names and switches. The
 * arguments before the first "--" are trimmed, joined with "|" and split at "|" again into items.
 * Each item is cut either at every switch character (SplitItem) or, given a TSwitchSyntax, only
 * where the program's own switches end it (SplitItemBySyntax). FinishToken trims each piece and
 * files it into FDateien or FParameter; the arguments after "--" are added to FDateien last.
 */
#include "tonleim/VzParameter.h"

#include <algorithm>

#include "services/Locale.h"
#include "services/Process.h"

namespace {

constexpr char16_t kFieldSeparator = u'|';

// The program arguments, split at the first "--".
void ProgramArgumentsAround(TStringArray* before, TStringArray* after) {
  // Only the first "--" ends the switches; a later "--" is kept as an ordinary argument of after.
  bool switchesEnded = false;
  for (const std::u16string& argument : services::ProgramArguments()) {
    if (!switchesEnded && argument == kEndOfSwitches) {
      switchesEnded = true;
      continue;
    }
    TStringArray* target = switchesEnded ? after : before;
    if (target) target->push_back(argument);
  }
}

bool IsSwitchCharacter(char16_t c, const TCharSet& switchCharacters) {
  // The bitset holds 256 characters, so any character from 256 up is never a switch character and
  // is never passed to test.
  return c < switchCharacters.size() && switchCharacters.test(c);
}

// The first switch character at or after from; npos when there is none.
size_t NextSwitchCharacter(const std::u16string& item, size_t from, const TCharSet& switchCharacters) {
  for (size_t i = from; i < item.size(); ++i)
    if (IsSwitchCharacter(item[i], switchCharacters)) return i;
  return std::u16string::npos;
}

bool SameLetter(char16_t a, char16_t b) { return services::UpperChar(a) == services::UpperChar(b); }

// The name switch with its colon at `at`: "/L:" or "/l:".
bool StartsNameWithColon(const std::u16string& item, size_t at, const TSwitchSyntax& syntax) {
  // Needs three characters from at: the switch character, the name letter and the colon. In
  // "x.mp3/l:liste", at 5 gives 'l' at 6 and ':' at 7, so the result is true. A NameSwitch of 0
  // matches nothing.
  return syntax.NameSwitch != 0 && item.size() >= at + 3 && SameLetter(item[at + 1], syntax.NameSwitch) &&
         item[at + 2] == u':';
}

// A one-letter switch or the name switch without a name ("V", "l").
bool IsLetterSwitch(const std::u16string& word, const TSwitchSyntax& syntax) {
  if (word.size() != 1) return false;
  if (syntax.NameSwitch != 0 && SameLetter(word[0], syntax.NameSwitch)) return true;
  return std::any_of(syntax.Letters.begin(), syntax.Letters.end(),
                     [&](char16_t letter) { return SameLetter(word[0], letter); });
}

// The piece from the switch character at `at` to the next one (or the end).
std::u16string SwitchWord(const std::u16string& item, size_t at, size_t next) {
  const size_t end = next == std::u16string::npos ? item.size() : next;
  return TrimBlanks(item.substr(at + 1, end - at - 1));
}

// Whether everything from the switch character at `at` to the item's end
// is the program's switches.
bool IsSwitchEnding(const std::u16string& item, size_t at, const TCharSet& switchCharacters,
                    const TSwitchSyntax& syntax) {
  // A name switch with its colon takes the rest and ends the check as true; every other piece must
  // be one known letter. With letters "VSH?" and name switch 'L', "x.mp3/v/l:liste" from 5 passes
  // "v", then "/l:" at 7 ends it.
  for (;;) {
    if (StartsNameWithColon(item, at, syntax)) return true;
    const size_t next = NextSwitchCharacter(item, at + 1, switchCharacters);
    if (!IsLetterSwitch(SwitchWord(item, at, next), syntax)) return false;
    if (next == std::u16string::npos) return true;
    at = next;
  }
}

// Where the switch ending of an item begins; npos when it has none.
size_t SwitchEndingStart(const std::u16string& item, const TCharSet& switchCharacters,
                         const TSwitchSyntax& syntax) {
  // The first switch character that begins a valid ending wins, so the cut is as far left as
  // possible. For "/music/cd1/a.mp3" none of "music", "cd1" or "a.mp3" is a letter switch, so the
  // result is npos.
  size_t at = NextSwitchCharacter(item, 0, switchCharacters);
  while (at != std::u16string::npos && !IsSwitchEnding(item, at, switchCharacters, syntax))
    at = NextSwitchCharacter(item, at + 1, switchCharacters);
  return at;
}

}  // namespace

std::u16string TrimBlanks(const std::u16string& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && text[first] <= u' ') ++first;
  while (last > first && text[last - 1] <= u' ') --last;
  return text.substr(first, last - first);
}

std::u16string GetParameterString(const std::u16string& argText) {
  if (!argText.empty()) return argText;
  TStringArray arguments;
  ProgramArgumentsAround(&arguments, nullptr);
  std::u16string result;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::u16string trimmed = TrimBlanks(arguments[i]);
    if (trimmed.empty()) continue;
    result += trimmed;
    // The separator follows the position among all arguments, not the kept ones, so blank
    // arguments can leave empty fields; SplitParameterString skips them.
    if (i + 1 < arguments.size()) result += kFieldSeparator;
  }
  return result;
}

TStringArray SplitParameterString(const std::u16string& argText) {
  const std::u16string text = GetParameterString(argText);
  TStringArray fields;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(kFieldSeparator, start);
    if (end == std::u16string::npos) end = text.size();
    if (end > start) fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

TStringArray ArgumentsAfterEndOfSwitches() {
  TStringArray after;
  ProgramArgumentsAround(nullptr, &after);
  TStringArray names;
  for (const std::u16string& argument : after) {
    const std::u16string trimmed = TrimBlanks(argument);
    if (!trimmed.empty()) names.push_back(trimmed);
  }
  return names;
}

TParamClass::TParamClass(const TStringArray& parameters, const TCharSet& parameterzeichen,
                         bool parameterInGbS, const TSwitchSyntax* syntax) {
  // An empty list means the program's own arguments; a caller's list is used as given, with no
  // "--" handling.
  const bool fromProgram = parameters.empty();
  const TStringArray items = fromProgram ? SplitParameterString(std::u16string()) : parameters;
  for (const std::u16string& item : items) {
    if (syntax)
      SplitItemBySyntax(item, parameterzeichen, parameterInGbS, *syntax);
    else
      SplitItem(item, parameterzeichen, parameterInGbS);
  }
  // Names after "--" are never searched for switch characters.
  if (fromProgram)
    for (const std::u16string& name : ArgumentsAfterEndOfSwitches()) FDateien.push_back(name);
}

TParamClass::~TParamClass() {
  FDateien.clear();
  FParameter.clear();
}

std::u16string TParamClass::GetDateien(int index) const {
  if (index < 1 || index > DateienCount()) return std::u16string();
  return FDateien[static_cast<size_t>(index - 1)];
}

std::u16string TParamClass::GetParameter(int index) const {
  if (index < 1 || index > ParameterCount()) return std::u16string();
  return FParameter[static_cast<size_t>(index - 1)];
}

void TParamClass::SplitItem(const std::u16string& item, const TCharSet& parameterzeichen,
                            bool parameterInGbS) {
  std::u16string token;
  // Only the piece before the first switch character can be a file name. "x.mp3/v/l:liste" gives
  // "x.mp3", "/v" and "/l:liste"; for "/v" the empty leading token is dropped by FinishToken.
  bool switchMode = false;
  for (const char16_t c : item) {
    if (c < parameterzeichen.size() && parameterzeichen.test(c)) {
      FinishToken(token, switchMode, parameterInGbS);
      switchMode = true;
    }
    token.push_back(c);
  }
  FinishToken(token, switchMode, parameterInGbS);
}

void TParamClass::SplitItemBySyntax(const std::u16string& item, const TCharSet& parameterzeichen,
                                    bool parameterInGbS, const TSwitchSyntax& syntax) {
  const std::u16string trimmed = TrimBlanks(item);
  const auto& words = syntax.WholeWords;
  if (!trimmed.empty() && std::find(words.begin(), words.end(), trimmed) != words.end()) {
    FParameter.push_back(trimmed);
    return;
  }
  if (!trimmed.empty() && IsSwitchCharacter(trimmed.front(), parameterzeichen) &&
      NextSwitchCharacter(trimmed, 1, parameterzeichen) == std::u16string::npos) {
    SplitItem(trimmed, parameterzeichen, parameterInGbS);
    return;
  }
  // Without an ending, cut is npos, substr keeps the whole item and the loop below does not run,
  // so the item stays one file name. The name is trimmed later by FinishToken.
  const size_t cut = SwitchEndingStart(item, parameterzeichen, syntax);
  std::u16string name = item.substr(0, cut);
  FinishToken(name, false, parameterInGbS);
  // The switches of the ending, one from each switch character; the name
  // switch with its colon takes the rest.
  for (size_t at = cut; at != std::u16string::npos;) {
    // The name of a name switch with its colon runs to the end, so "/l:dir/list" stays one switch.
    const size_t next = StartsNameWithColon(item, at, syntax)
                            ? std::u16string::npos
                            : NextSwitchCharacter(item, at + 1, parameterzeichen);
    std::u16string token = item.substr(at, next == std::u16string::npos ? std::u16string::npos : next - at);
    FinishToken(token, true, parameterInGbS);
    at = next;
  }
}

void TParamClass::FinishToken(std::u16string& token, bool switchMode, bool parameterInGbS) {
  std::u16string trimmed = TrimBlanks(token);
  token.clear();
  if (trimmed.empty()) return;
  if (!switchMode) {
    FDateien.push_back(trimmed);
    return;
  }
  // Only the character after the switch character is upper-cased, so "/v" becomes "/V"; a lone "/"
  // stays as it is.
  if (parameterInGbS && trimmed.size() > 1) trimmed[1] = services::UpperChar(trimmed[1]);
  FParameter.push_back(trimmed);
}

/*
 * Splits the program arguments, given as UTF-8, into file names and switches. Everything before
 * the first "--" is trimmed, joined with "|" and split at "|" again. Every switch character in an
 * item then starts a new switch. FinishToken files each trimmed piece, and the arguments after
 * "--" are appended to the file names unsplit.
 */
#include "support/VzParameter.h"

#include "platform/Locale.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace {

constexpr char16_t kFieldSeparator = u'|';

// The program arguments, split at the first "--".
void ProgramArgumentsAround(TStringArray* before, TStringArray* after) {
  bool switchesEnded = false;
  for (const std::string& argument : platform::ProgramArguments()) {
    if (!switchesEnded && argument == kEndOfSwitches) {
      switchesEnded = true;
      continue;
    }
    TStringArray* target = switchesEnded ? after : before;
    // Arguments arrive as UTF-8 and are stored as UTF-16, like every other string here.
    if (target) target->push_back(platform::Utf8ToU16(argument));
  }
}

}  // namespace

// Every character up to and including the blank, control characters too, counts as blank.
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
    // The separator follows the position among all arguments, so a blank argument can leave an
    // empty field, which SplitParameterString drops.
    if (i + 1 < arguments.size()) result += kFieldSeparator;
  }
  return result;
}

TStringArray SplitParameterString(const std::u16string& argText) {
  const std::u16string text = GetParameterString(argText);
  TStringArray fields;
  size_t start = 0;
  // The end > start check skips empty fields from "||", a leading "|" or a trailing one; the
  // fields are not trimmed here.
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
                         bool parameterInGbS) {
  const bool fromProgram = parameters.empty();
  // An empty list means the program's own arguments; only then are the names after "--" added.
  const TStringArray items = fromProgram ? SplitParameterString(std::u16string()) : parameters;
  for (const std::u16string& item : items) SplitItem(item, parameterzeichen, parameterInGbS);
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
  bool switchMode = false;
  for (const char16_t c : item) {
    // A switch character closes the current token and then opens the next one. "x.mp3/v/l:liste"
    // gives the name "x.mp3" and the switches "/v" and "/l:liste".
    if (c < parameterzeichen.size() && parameterzeichen.test(c)) {
      FinishToken(token, switchMode, parameterInGbS);
      switchMode = true;
    }
    token.push_back(c);
  }
  FinishToken(token, switchMode, parameterInGbS);
}

void TParamClass::FinishToken(std::u16string& token, bool switchMode, bool parameterInGbS) {
  std::u16string trimmed = TrimBlanks(token);
  token.clear();
  if (trimmed.empty()) return;
  if (!switchMode) {
    FDateien.push_back(trimmed);
    return;
  }
  // With parameterInGbS set, "/v" is stored as "/V".
  if (parameterInGbS && trimmed.size() > 1) trimmed[1] = platform::UpperChar(trimmed[1]);
  FParameter.push_back(trimmed);
}

/*
 * Turns the kSwitches table into the texts the command line and the help screen need: each entry's
 * "/x" spelling, the lookup from a typed switch back to its entry, the letters for the splitter,
 * the two-line syntax text and each entry's filled help text. Every function walks kSwitches in
 * table order, so the syntax brackets and the help lines follow that order.
 */
#include "tonleim/Switches.h"

#include "tonleim/Format.h"

namespace {

constexpr char16_t kSwitchCharacter = u'/';
// The second line of the syntax starts under the first one's "<Outdatei>".
constexpr char16_t kSecondLineIndent[] = u"\r\n        ";

std::u16string Bracket(const std::u16string& inside) { return u"[" + inside + u"]"; }

// The ordering switches in one bracket, "/S|/Z".
std::u16string OrderingAlternatives() {
  std::u16string text;
  for (const TSwitchEntry& entry : kSwitches) {
    if (entry.Place != TSyntaxPlace::Ordering) continue;
    if (!text.empty()) text += u'|';
    text += SwitchText(entry);
  }
  return text;
}

}  // namespace

// The slash and the entry's letter, which is upper case, so u'S' gives "/S".
std::u16string SwitchText(const TSwitchEntry& entry) { return {kSwitchCharacter, entry.Letter}; }

const TSwitchEntry* FindSwitch(const std::u16string& option) {
  for (const TSwitchEntry& entry : kSwitches)
    if (option == SwitchText(entry)) return &entry;
  return nullptr;
}

std::u16string SwitchLetters() {
  std::u16string letters;
  for (const TSwitchEntry& entry : kSwitches) letters += entry.Letter;
  return letters;
}

std::u16string SyntaxText(const std::u16string& program) {
  std::u16string text = Format(u"Syntax: %s <Outdatei> [Indatei ...] [%s:Listendatei]", {program, u"/L"});
  const std::u16string ordering = OrderingAlternatives();
  // With no ordering entries, the first line gets no empty bracket.
  if (!ordering.empty()) text += u" " + Bracket(ordering);
  text += kSecondLineIndent;
  for (const TSwitchEntry& entry : kSwitches)
    if (entry.Place == TSyntaxPlace::SecondLine) text += Bracket(SwitchText(entry)) + u" ";
  return text + Format(u"[%s|%s]", {u"/?", u"/H"});
}

std::u16string SwitchHelpText(const TSwitchEntry& entry) {
  // The only text that names another switch: /Z's refers to /S.
  return Format(entry.HelpText, {SwitchText(entry), u"/S"});
}

// The joiner's one-letter switches that only turn something on, in the
// order the help screen lists them. Everything about such a switch is in its
// entry: the flag it sets, where the syntax line names it, its help text,
// and the splitter's letter (so that a POSIX path never starts it). A new
// switch of this kind is one entry of kSwitches and one flag in TOptions.
#pragma once

#include <string>

#include "tonleim/Tonleim.h"

// Where the syntax line names a switch: in the bracket of the ordering
// switches on the first line ("[/S|/Z]"), or in a bracket of its own on the
// second.
enum class TSyntaxPlace { Ordering, SecondLine };

struct TSwitchEntry {
  char16_t Letter;          // upper case; typed as "/x" or "/X"
  bool TOptions::*Flag;     // set when the switch is given
  TSyntaxPlace Place;
  const char16_t* HelpText;  // "%s" takes the switch
};

inline constexpr TSwitchEntry kSwitches[] = {
    {u'S', &TOptions::SortInputs, TSyntaxPlace::Ordering,
     u"%s          =  Es werden die Indatei-Dateinamen alphabetisch sortiert\r\n"
     u"               und dann eingelesen."},
    {u'Z', &TOptions::SortByNumbers, TSyntaxPlace::Ordering,
     u"%s          =  Wie %s, doch Zahlen in den Namen zählen nach ihrem Wert\r\n"
     u"               (Teil 2 vor Teil 10)."},
    {u'V', &TOptions::InsertAtFront, TSyntaxPlace::SecondLine,
     u"%s          =  Es werden die Indateien am Anfang der Outdatei eingefügt.\r\n"
     u"               Ansonsten werden sie angehängt."},
    {u'K', &TOptions::WithChapters, TSyntaxPlace::SecondLine,
     u"%s          =  Für jede Indatei wird ein Kapitel mit ihrem Titel eingetragen."},
    {u'T', &TOptions::TakeOverTags, TSyntaxPlace::SecondLine,
     u"%s          =  Eine neue Outdatei erhält die Tags der ersten Indatei."},
    {u'G', &TOptions::Gapless, TSyntaxPlace::SecondLine,
     u"%s          =  Die Indateien werden ohne Pause aneinandergefügt; dafür\r\n"
     u"               werden nur die Frames an den Übergängen neu kodiert."},
    {u'A', &TOptions::EvenLoudness, TSyntaxPlace::SecondLine,
     u"%s          =  Die Lautstärke der Indateien wird verlustfrei angeglichen\r\n"
     u"               (in Schritten von 1,5 dB)."},
    {u'U', &TOptions::ConvertFormats, TSyntaxPlace::SecondLine,
     u"%s          =  Indateien in einem anderen Format werden umgewandelt statt\r\n"
     u"               übersprungen."},
    {u'P', &TOptions::Preview, TSyntaxPlace::SecondLine,
     u"%s          =  Zeigt die Indateien in ihrer Reihenfolge mit Format und Dauer\r\n"
     u"               und verändert nichts."},
};

// "/S" for the entry of S.
std::u16string SwitchText(const TSwitchEntry& entry);
// The entry of a switch as the splitter hands it over ("/S"); nullptr for
// any other switch.
const TSwitchEntry* FindSwitch(const std::u16string& option);
// The letters of every entry, for the splitter.
std::u16string SwitchLetters();
// The syntax text of the help screen (two lines), for the program file.
std::u16string SyntaxText(const std::u16string& program);
// The help text of one entry, its placeholders filled.
std::u16string SwitchHelpText(const TSwitchEntry& entry);

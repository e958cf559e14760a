// Splits the command line into file names and switches.
//
// A switch is a piece of an argument that begins with one of the switch
// characters; everything else is a file name. Within one argument
// everything before the first switch character is one file name, and every
// piece from one switch character to the next is one switch, so switches
// may be glued to a name or to each other ("x.mp3/v/l:liste").
//
// The program arguments are joined with "|" and split at "|" again, so a
// "|" inside an argument separates two items. An argument that is exactly
// "--" ends the switches: every later argument is a file name as it stands
// (only blanks and control characters at its ends are removed), which lets
// POSIX paths beginning with "/" be named.
//
// Given the program's switch syntax (TSwitchSyntax), the splitter also reads
// POSIX paths without "--": a "/" then starts a switch only where the
// program's own switches begin, so "/music/cd1/a.mp3" and "cd1/a.mp3" stay
// whole (see TParamClass).
#pragma once

#include <bitset>
#include <string>
#include <vector>

using TCharSet = std::bitset<256>;
using TStringArray = std::vector<std::u16string>;

// The marker that ends the switches.
inline constexpr char16_t kEndOfSwitches[] = u"--";

// What a program's switches look like, so that the splitter can tell them
// from the slashes of a path.
struct TSwitchSyntax {
  // One-letter switches, compared ignoring case ("VSH?").
  std::u16string Letters;
  // The switch that takes a name: alone, or with ":" and the name ("L").
  char16_t NameSwitch = 0;
  // Items that are a switch as they stand, kept as typed ("--help").
  TStringArray WholeWords;
};

class TParamClass {
 public:
  // Empty parameters: the program arguments (see SplitParameterString).
  // parameterInGbS upper-cases the second character of every switch.
  //
  // Without a syntax every switch character starts a switch. With one, each
  // item is read by these rules, first match:
  //  1. an item equal to one of the whole words is that switch;
  //  2. an item that begins with a switch character and holds no other one
  //     is a switch, known or not ("/S", "/Lliste", "/sort");
  //  3. otherwise switches may only form the item's end: the item is cut at
  //     the first switch character from which the rest consists of
  //     one-letter switches and the name switch alone, each running to the
  //     next switch character, optionally ended by the name switch with ":",
  //     whose name runs to the item's end, slashes included. What stands
  //     before the cut is one file name; an item without such an end is
  //     one file name as a whole.
  TParamClass(const TStringArray& parameters, const TCharSet& parameterzeichen,
              bool parameterInGbS, const TSwitchSyntax* syntax = nullptr);
  virtual ~TParamClass();

  // Index counts from 1; outside 1..count the result is empty.
  std::u16string GetDateien(int index) const;
  std::u16string GetParameter(int index) const;
  std::u16string Dateien(int index) const { return GetDateien(index); }
  std::u16string Parameter(int index) const { return GetParameter(index); }
  int DateienCount() const { return static_cast<int>(FDateien.size()); }
  int ParameterCount() const { return static_cast<int>(FParameter.size()); }

 private:
  void SplitItem(const std::u16string& item, const TCharSet& parameterzeichen, bool parameterInGbS);
  void SplitItemBySyntax(const std::u16string& item, const TCharSet& parameterzeichen,
                         bool parameterInGbS, const TSwitchSyntax& syntax);
  void FinishToken(std::u16string& token, bool switchMode, bool parameterInGbS);

  TStringArray FDateien;
  TStringArray FParameter;
};

// argText when it is not empty; otherwise the program arguments before
// "--", each trimmed, blank ones left out, joined with "|".
std::u16string GetParameterString(const std::u16string& argText);
// The "|"-separated, non-empty fields of GetParameterString(argText).
TStringArray SplitParameterString(const std::u16string& argText);
// The program arguments after "--", trimmed, blank ones left out.
TStringArray ArgumentsAfterEndOfSwitches();

// Removes blanks and control characters (everything up to the blank) at
// both ends.
std::u16string TrimBlanks(const std::u16string& text);

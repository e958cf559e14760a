// The command line of one tagtool command, read the GNU way: long options
// with "--name value" or "--name=value", options and operands in any order,
// and "--" ending the options.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tagtool {

struct OptionRule {
  std::string name;  // without the leading "--"
  bool takesValue = false;
  bool repeatable = false;  // may be given more than once; every value is kept
};

struct ParsedCommandLine {
  std::map<std::string, std::string> values;  // value options (the last one); flags map to ""
  std::vector<std::string> order;             // option names in the order given
  // Every option with its value, in the order given (repeated ones too).
  std::vector<std::pair<std::string, std::string>> given;
  std::vector<std::string> operands;
  std::optional<std::string> error;           // the first problem found

  bool Has(const std::string& name) const { return values.count(name) != 0; }
  const std::string& Value(const std::string& name) const { return values.at(name); }
  std::vector<std::string> All(const std::string& name) const;
};

// "-h" is a second name of "--help" wherever "help" is among the options,
// "-r" of "--recursive". A value given as the next argument must not begin
// with "--": "--title --artist x" forgot the title, so it is refused (a
// value that begins with "--" is given as "--title=--x").
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                                   const std::vector<OptionRule>& options);

}  // namespace tagtool

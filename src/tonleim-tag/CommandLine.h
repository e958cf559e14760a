// The command line of one tagtool command, read the GNU way: long options
// with "--name value" or "--name=value", options and operands in any order,
// and "--" ending the options.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tagtool {

struct OptionRule {
  std::string name;  // without the leading "--"
  bool takesValue = false;
};

struct ParsedCommandLine {
  std::map<std::string, std::string> values;  // value options; flags map to ""
  std::vector<std::string> order;             // option names in the order given
  std::vector<std::string> operands;
  std::optional<std::string> error;           // the first problem found

  bool Has(const std::string& name) const { return values.count(name) != 0; }
  const std::string& Value(const std::string& name) const { return values.at(name); }
};

// "-h" is a second name of "--help" wherever "help" is among the options.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                                   const std::vector<OptionRule>& options);

}  // namespace tagtool

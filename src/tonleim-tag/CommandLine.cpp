/*
 * Splits arguments into operands and options by a table of OptionRule entries, recording each
 * accepted option in values, order and given. Only the first error is kept, but parsing goes on
 * past it, so later operands are still collected.
 */
#include "tonleim-tag/CommandLine.h"

#include <algorithm>

namespace tagtool {
namespace {

const OptionRule* FindOption(const std::vector<OptionRule>& options, const std::string& name) {
  auto it = std::find_if(options.begin(), options.end(),
                         [&](const OptionRule& rule) { return rule.name == name; });
  return it == options.end() ? nullptr : &*it;
}

// A lone "-" is an operand, which lets it stand for standard input.
bool IsOption(const std::string& argument) {
  return argument.size() > 1 && argument[0] == '-';
}

}  // namespace

std::vector<std::string> ParsedCommandLine::All(const std::string& name) const {
  std::vector<std::string> all;
  for (const auto& [option, value] : given)
    if (option == name) all.push_back(value);
  return all;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                                   const std::vector<OptionRule>& options) {
  ParsedCommandLine result;
  auto fail = [&](const std::string& message) {
    if (!result.error) result.error = message;
  };
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (optionsEnded || !IsOption(argument)) {
      result.operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name;
    std::optional<std::string> inlineValue;
    // Short forms exist only for -h and -r, and only when the table holds help or recursive; any
    // other single-dash argument is an error.
    if (argument == "-h" && FindOption(options, "help")) {
      name = "help";
    } else if (argument == "-r" && FindOption(options, "recursive")) {
      name = "recursive";
    } else if (argument.rfind("--", 0) == 0) {
      const size_t equals = argument.find('=');
      // "--import=list.txt" gives the name "import" and the value "list.txt"; "--import=" gives an
      // empty inline value.
      name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      if (equals != std::string::npos) inlineValue = argument.substr(equals + 1);
    } else {
      fail("unknown option '" + argument + "'");
      continue;
    }
    const OptionRule* rule = FindOption(options, name);
    if (!rule) {
      fail("unknown option '--" + name + "'");
      continue;
    }
    std::string value;
    if (rule->takesValue) {
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < arguments.size() && arguments[i + 1].rfind("--", 0) != 0) {
        value = arguments[++i];
      } else {
        fail("option '--" + name + "' needs a value");
        continue;
      }
    } else if (inlineValue) {
      fail("option '--" + name + "' takes no value");
      continue;
    }
    // For a repeatable option, values keeps only the last value, while given keeps every one for
    // All.
    if (result.Has(name) && !rule->repeatable) {
      fail("option '--" + name + "' given twice");
      continue;
    }
    result.values[name] = value;
    result.order.push_back(name);
    result.given.emplace_back(name, value);
  }
  return result;
}

}  // namespace tagtool

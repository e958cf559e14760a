// Directory enumeration with the wildcards * and ?.
#pragma once

#include <string>
#include <vector>

namespace services {

// True when the text holds a wildcard character (* or ?).
bool HasWildcards(const std::u16string& text);

// Case-insensitive match of a whole name against a pattern: * stands for
// any run of characters (also none), ? for exactly one. A pattern ending in
// ".*" also matches a name without any dot, so "*.*" takes every name.
bool MatchesPattern(const std::u16string& name, const std::u16string& pattern);

// The names (without directory) of the regular files in directory that
// match pattern, in the order the file system returns them. A symbolic link
// counts when its target is a regular file; directories never match. An
// unreadable or missing directory gives no names. On Windows the system
// matches (FindFirstFileW), with its own rules for short names and "*.*".
std::vector<std::u16string> MatchingFiles(const std::u16string& directory,
                                          const std::u16string& pattern);

}  // namespace services

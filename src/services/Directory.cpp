/*
 * Matches names against * and ? patterns: MatchesPattern upper-cases both sides and hands them to
 * MatchesUpperPattern, which runs the backtracking Match and then retries a pattern ending in ".*"
 * without that ending.
 */
#include "services/Directory.h"

#include "services/Locale.h"
#include "services/WildcardMatch.h"

namespace services {

namespace {

// Backtracking match over UTF-16 units, both sides already upper-cased.
bool Match(const std::u16string& name, const std::u16string& pattern) {
  size_t n = 0;
  size_t p = 0;
  size_t starPattern = std::u16string::npos;
  size_t starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starPattern = p++;
      starName = n;
    } else if (starPattern != std::u16string::npos) {
      p = starPattern + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace

bool MatchesUpperPattern(const std::u16string& upperName, const std::u16string& upperPattern) {
  if (Match(upperName, upperPattern)) return true;
  // "name.*" also takes "name" itself, as the Windows shell's patterns do.
  const bool endsInDotStar = upperPattern.size() >= 2 &&
                             upperPattern.compare(upperPattern.size() - 2, 2, u".*") == 0;
  return endsInDotStar && upperName.find(u'.') == std::u16string::npos &&
         Match(upperName, upperPattern.substr(0, upperPattern.size() - 2));
}

bool HasWildcards(const std::u16string& text) {
  return text.find_first_of(u"*?") != std::u16string::npos;
}

bool MatchesPattern(const std::u16string& name, const std::u16string& pattern) {
  return MatchesUpperPattern(UpperCase(name), UpperCase(pattern));
}

}  // namespace services

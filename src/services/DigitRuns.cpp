#include "services/DigitRuns.h"

#include <algorithm>

namespace services {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The piece that starts at `at`: a digit run or a run of anything else.
std::u16string PieceAt(const std::u16string& text, size_t at) {
  const bool digits = IsDigit(text[at]);
  size_t end = at;
  while (end < text.size() && IsDigit(text[end]) == digits) ++end;
  return text.substr(at, end - at);
}

// Two digit runs by value, of any length: without leading zeros the longer
// run is the larger number, and runs of one length compare digit by digit.
int CompareValues(const std::u16string& a, const std::u16string& b) {
  const std::u16string va = a.substr(std::min(a.find_first_not_of(u'0'), a.size()));
  const std::u16string vb = b.substr(std::min(b.find_first_not_of(u'0'), b.size()));
  if (va.size() != vb.size()) return va.size() < vb.size() ? -1 : 1;
  return va.compare(vb) < 0 ? -1 : va == vb ? 0 : 1;
}

}  // namespace

int CompareByDigitRuns(const std::u16string& a, const std::u16string& b, TTextOrder textOrder) {
  size_t ia = 0;
  size_t ib = 0;
  while (ia < a.size() && ib < b.size()) {
    const std::u16string pa = PieceAt(a, ia);
    const std::u16string pb = PieceAt(b, ib);
    // A digit run against other text: the collation puts digits first.
    const bool numbers = IsDigit(pa.front()) && IsDigit(pb.front());
    const int order = numbers ? CompareValues(pa, pb) : textOrder(pa, pb);
    if (order != 0) return order;
    ia += pa.size();
    ib += pb.size();
  }
  if (ia < a.size()) return 1;
  if (ib < b.size()) return -1;
  return 0;
}

}  // namespace services

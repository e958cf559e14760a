#include "tonleim/JoinProgress.h"

#include <algorithm>
#include <chrono>

#include "tagwerk/io/Streams.h"
#include "tonleim/Format.h"

using namespace tagwerk;

namespace {

// The join must have run this long before its progress shows, and the
// line changes at most this often.
constexpr int64_t kFirstShowMs = 1000;
constexpr int64_t kShowEveryMs = 250;
constexpr int64_t kBytesPerMegabyte = 1000 * 1000;

TJoinProgress* current = nullptr;

std::u16string TwoDigits(int64_t value) {
  return std::u16string{static_cast<char16_t>(u'0' + value / 10 % 10), static_cast<char16_t>(u'0' + value % 10)};
}

// "0:42", "12:05", "1:02:03".
std::u16string RemainingTime(int64_t seconds) {
  const std::u16string minutesAndSeconds = TwoDigits(seconds / 60 % 60) + u":" + TwoDigits(seconds % 60);
  if (seconds >= 3600) return IntToStr(seconds / 3600) + u":" + minutesAndSeconds;
  return IntToStr(seconds / 60) + u":" + TwoDigits(seconds % 60);
}

// "12,3" megabytes a second, with the decimal comma.
std::u16string Rate(int64_t bytesPerSecond) {
  const int64_t tenths = (bytesPerSecond * 10 + kBytesPerMegabyte / 2) / kBytesPerMegabyte;
  return IntToStr(tenths / 10) + u"," + IntToStr(tenths % 10);
}

int64_t FileSizeOf(const std::u16string& name) {
  try {
    return TFileStream(name, TFileMode::ReadShareDenyWrite).Size();
  } catch (const EStreamError&) {
    return 0;  // the join reports it in its turn
  }
}

}  // namespace

int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TJoinProgress::TJoinProgress(std::u16string line, int64_t totalBytes, int width, TMillisecondClock clock)
    : total_(totalBytes), clock_(std::move(clock)), start_(clock_()) {
  // The cursor stands behind the line's last character; at the right edge
  // of the terminal it waits to wrap, and nothing may follow it there.
  const int column = width > 0 ? static_cast<int>(line.size() % static_cast<size_t>(width)) : 0;
  room_ = width > 0 && !(column == 0 && !line.empty()) ? width - 1 - column : 0;
  ended_ = room_ <= 0;
  current = this;
  if (!ended_) SetLineDecoration(this);
}

TJoinProgress::~TJoinProgress() {
  Withdraw();
  if (current == this) current = nullptr;
}

void TJoinProgress::Advance(int64_t bytes) {
  done_ += bytes;
  if (ended_) return;
  const int64_t now = clock_();
  if (now - start_ < kFirstShowMs || (lastShown_ >= 0 && now - lastShown_ < kShowEveryMs)) return;
  lastShown_ = now;
  Show(Suffix(now));
}

std::u16string TJoinProgress::Suffix(int64_t now) const {
  const int64_t done = std::min(done_, total_);
  const int64_t percent = total_ > 0 ? std::min<int64_t>(99, done * 100 / total_) : 0;
  const int64_t elapsed = std::max<int64_t>(1, now - start_);
  const int64_t bytesPerSecond = done * 1000 / elapsed;
  const int64_t remaining = bytesPerSecond > 0 ? (total_ - done + bytesPerSecond - 1) / bytesPerSecond : 0;
  return Format(u" %d %% (%s MB/s, noch %s)", {IntToStr(percent), Rate(bytesPerSecond), RemainingTime(remaining)})
      .substr(0, static_cast<size_t>(room_));
}

// Over the suffix on the screen: back to the line's end, the new text, and
// blanks over what is left of the old one.
void TJoinProgress::Show(const std::u16string& suffix) {
  std::u16string text(shown_, u'\b');
  text += suffix;
  if (suffix.size() < shown_) {
    const size_t rest = shown_ - suffix.size();
    text += std::u16string(rest, u' ') + std::u16string(rest, u'\b');
  }
  shown_ = suffix.size();
  SetLineDecoration(nullptr);
  WriteText(text);
  SetLineDecoration(this);
}

void TJoinProgress::Withdraw() {
  if (ended_) return;
  ended_ = true;
  SetLineDecoration(nullptr);
  if (shown_ > 0) WriteText(std::u16string(shown_, u'\b') + std::u16string(shown_, u' ') + std::u16string(shown_, u'\b'));
  shown_ = 0;
}

void ReportJoinedBytes(int64_t bytes) {
  if (current) current->Advance(bytes);
}

int64_t BytesToJoin(const TOptions& options) {
  int64_t total = options.InsertAtFront ? FileSizeOf(options.OutputFileName) : 0;
  for (const TInputFile& input : options.InputFiles) total += FileSizeOf(input.DiskName);
  return total;
}

TJoinProgress JoinProgressOnConsole(const std::u16string& line, const TOptions& options) {
  if (NoConsoleWindow) return TJoinProgress(line, 0, 0, SteadyMilliseconds);
  return TJoinProgress(line, BytesToJoin(options), WindowWidth, SteadyMilliseconds);
}

#include "tonleim-tag/FileChanges.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <utility>

#include "services/Interruptions.h"
#include "tagwerk/platform/Files.h"
#include "tagwerk/platform/Text.h"
#include "tonleim-tag/FileProgress.h"
#include "tonleim-tag/OrderedWork.h"

namespace tagtool {
namespace {

// What one change wrote on both streams, in the order it wrote it, so that
// it can be played back at the file's turn as if written then.
class RecordedOutput {
 public:
  RecordedOutput() : outBuffer_(*this, 0), errBuffer_(*this, 1), out_(&outBuffer_), err_(&errBuffer_) {}
  RecordedOutput(const RecordedOutput&) = delete;
  RecordedOutput& operator=(const RecordedOutput&) = delete;

  ToolOutput& Output() { return output_; }
  std::vector<std::pair<int, std::string>> Take() { return std::move(pieces_); }

 private:
  class Buffer : public std::streambuf {
   public:
    Buffer(RecordedOutput& owner, int stream) : owner_(owner), stream_(stream) {}

   protected:
    int_type overflow(int_type c) override {
      if (c != traits_type::eof()) owner_.Append(stream_, std::string(1, traits_type::to_char_type(c)));
      return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
      owner_.Append(stream_, std::string(text, static_cast<size_t>(count)));
      return count;
    }

   private:
    RecordedOutput& owner_;
    int stream_;
  };

  void Append(int stream, std::string text) {
    if (!pieces_.empty() && pieces_.back().first == stream) pieces_.back().second += text;
    else pieces_.emplace_back(stream, std::move(text));
  }

  std::vector<std::pair<int, std::string>> pieces_;
  Buffer outBuffer_;
  Buffer errBuffer_;
  std::ostream out_;
  std::ostream err_;
  ToolOutput output_{out_, err_};
};

struct ChangedFile {
  std::vector<std::pair<int, std::string>> output;  // stream 0 out, 1 err
  std::optional<std::string> problem;
};

// Lets a change begin only once the change of the same file before it has
// ended. Changes are begun in the files' order (OrderedWork claims them so),
// so the earlier one has always begun on some thread: waiting cannot stall.
class SameFileTurns {
 public:
  explicit SameFileTurns(size_t count) : ended_(count, false) {}
  void AwaitEnd(ptrdiff_t index) {
    if (index < 0) return;
    std::unique_lock<std::mutex> lock(mutex_);
    ended_changed_.wait(lock, [&] { return ended_[static_cast<size_t>(index)]; });
  }
  void End(size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_[index] = true;
    ended_changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_changed_;
  std::vector<bool> ended_;
};

// Ends the turn of a file however its change ends.
class TurnEnd {
 public:
  TurnEnd(SameFileTurns& turns, size_t index) : turns_(turns), index_(index) {}
  ~TurnEnd() { turns_.End(index_); }
  TurnEnd(const TurnEnd&) = delete;
  TurnEnd& operator=(const TurnEnd&) = delete;

 private:
  SameFileTurns& turns_;
  size_t index_;
};

}  // namespace

FileChanges::FileChanges(std::vector<std::string> paths)
    : paths_(std::move(paths)), earlier_(paths_.size(), -1) {
  // A file that cannot be asked (missing, no permission) is known by its
  // name as given.
  std::map<std::pair<uint64_t, uint64_t>, size_t> byIdentity;
  std::map<std::string, size_t> byName;
  for (size_t i = 0; i < paths_.size(); ++i) {
    uint64_t device = 0, index = 0;
    if (tagwerk::platform::IdentityOfName(tagwerk::platform::Utf8ToU16(paths_[i]), device, index)) {
      const auto [found, added] = byIdentity.try_emplace({device, index}, i);
      if (!added) earlier_[i] = static_cast<ptrdiff_t>(std::exchange(found->second, i));
    } else {
      const auto [found, added] = byName.try_emplace(paths_[i], i);
      if (!added) earlier_[i] = static_cast<ptrdiff_t>(std::exchange(found->second, i));
    }
  }
}

int FileChanges::Run(ToolOutput& io, const ChangeOneFile& change, bool progress) {
  // One hold for the whole run: each change's own hold lies inside it, so
  // threads take and leave theirs without touching the signal handling.
  services::TInterruptionHold hold;
  std::optional<FileProgress> counter;
  if (progress) counter.emplace(io, paths_.size());
  ToolOutput& shown = counter ? counter->Output() : io;
  // One collector for the whole run keeps the library's message handler in
  // place while the threads come and go.
  LibraryMessages whileChanging;
  SameFileTurns turns(paths_.size());
  int status = kExitSuccess;
  size_t next = 0;
  // A change waits on its flushes far more than it computes: more changes
  // at once than cores let the file system commit their flushes together.
  constexpr size_t kChangesAtOnce = 8;
  const size_t threads = std::max(ReadingThreads(paths_.size()), std::min(paths_.size(), kChangesAtOnce));
  OrderedWork<ChangedFile>::Run(
      paths_.size(), threads, 4 * threads,
      [&](size_t index) {
        ChangedFile changed;
        TurnEnd turnEnd(turns, index);
        turns.AwaitEnd(earlier_[index]);
        // After Ctrl+C no further file is begun.
        if (services::Interrupted()) return changed;
        RecordedOutput recorded;
        changed.problem = change(index, recorded.Output());
        changed.output = recorded.Take();
        return changed;
      },
      [&](ChangedFile& changed) {
        const std::string& path = paths_[next++];
        if (counter) counter->Next();
        for (const auto& [stream, text] : changed.output) (stream == 0 ? shown.out : shown.err) << text;
        if (changed.problem) status = FileError(shown, path, *changed.problem);
      });
  return status;
}

int ChangeListedFiles(
    ToolOutput& io, const std::vector<FileListEntry>& entries,
    const std::function<std::optional<std::string>(const std::string& path, ToolOutput& io)>& change,
    bool progress) {
  std::vector<std::string> paths;
  paths.reserve(entries.size());
  for (const auto& entry : entries) paths.push_back(entry.path);
  return FileChanges(std::move(paths)).Run(io, [&](size_t index, ToolOutput& shown) {
    const FileListEntry& entry = entries[index];
    if (!entry.problem.empty()) return std::optional<std::string>(entry.problem);
    return change(entry.path, shown);
  }, progress);
}

}  // namespace tagtool

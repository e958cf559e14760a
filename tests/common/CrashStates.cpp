/*
 * Enumerates the distinct file-system states a crash could leave behind a recorded sequence of
 * operations. For each crash point, Split divides the operations issued so far into those a later
 * flush made durable and those still pending. AddChoices turns the pending ones into candidate
 * subsets, each a sorted list of codes. Build replays a subset over the starting names and data,
 * and Fingerprint drops states that look alike; a code holds an operation index and whether only
 * half of a write landed.
 */
#include "test_util/CrashStates.h"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace test_util {

namespace {

using tagwerk::platform::OperationKind;
using tagwerk::platform::RecordedOperation;

// An applied operation: its index times two, plus one for the first half
// of a write only.
using Applied = std::vector<int>;

// Whole and Torn codes sort by index, so replaying a sorted list applies operations in issue
// order.
int Whole(int index) { return index * 2; }
int Torn(int index) { return index * 2 + 1; }

void ApplyData(std::string& bytes, const RecordedOperation& operation, bool torn) {
  const auto offset = static_cast<size_t>(operation.Offset);
  switch (operation.Kind) {
    case OperationKind::Write: {
      // A torn write lands only its first half: 10 bytes give 5, and a one-byte write gives none.
      const size_t length = torn ? operation.Bytes.size() / 2 : operation.Bytes.size();
      if (bytes.size() < offset + length) bytes.resize(offset + length, '\0');
      bytes.replace(offset, length, operation.Bytes, 0, length);
      break;
    }
    // Resize uses Offset as the new length, either cutting the file or zero-extending it.
    case OperationKind::Resize: bytes.resize(offset, '\0'); break;
    // Ranges starting past the end are ignored; a collapse running past the end stops there.
    case OperationKind::InsertRange:
      if (offset <= bytes.size()) bytes.insert(offset, static_cast<size_t>(operation.Length), '\0');
      break;
    case OperationKind::CollapseRange:
      if (offset <= bytes.size()) bytes.erase(offset, static_cast<size_t>(operation.Length));
      break;
    default: break;
  }
}

void ApplyEntry(DiskState& state, const RecordedOperation& operation) {
  // True only while the name still points at this operation's file, so an entry replaced since
  // then is left alone.
  const auto holds = [&](const std::string& name) {
    const auto found = state.names.find(name);
    return found != state.names.end() && found->second == operation.File;
  };
  switch (operation.Kind) {
    case OperationKind::Create:
    case OperationKind::Link: state.names[operation.Name] = operation.File; break;
    case OperationKind::Rename:
      // The entry under the new name points at the file whatever the old
      // entry's fate: that is what reached the directory's blocks.
      if (holds(operation.Name)) state.names.erase(operation.Name);
      state.names[operation.Target] = operation.File;
      break;
    case OperationKind::Remove:
      if (holds(operation.Name)) state.names.erase(operation.Name);
      break;
    default: break;
  }
}

DiskState Build(const DiskState& start, const std::vector<RecordedOperation>& operations,
                const Applied& applied) {
  DiskState state = start;
  for (const int code : applied) {
    const RecordedOperation& operation = operations[static_cast<size_t>(code / 2)];
    // Halving a code recovers the operation's index, and an odd code marks a torn write.
    if (operation.ChangesData())
      ApplyData(state.data[operation.File], operation, code % 2 == 1);
    else
      ApplyEntry(state, operation);
  }
  // Files no entry names cannot be seen after the crash.
  std::map<int, std::string> named;
  // operator[] gives a named file with no recorded data an empty string, so Fingerprint's at()
  // finds an entry for every name.
  for (const auto& [name, file] : state.names) named[file] = state.data[file];
  state.data = std::move(named);
  return state;
}

std::string Fingerprint(const DiskState& state) {
  std::string print;
  for (const auto& [name, file] : state.names) {
    const std::string& bytes = state.data.at(file);
    print += name + '\0' + std::to_string(bytes.size()) + '\0';
    print += std::to_string(std::hash<std::string>{}(bytes)) + '\0';
  }
  return print;
}

// What may have reached the disk at a crash after the first `issued`
// operations: the flushed part, and the rest that may or may not have.
void Split(const std::vector<RecordedOperation>& operations, size_t issued, Applied& durable,
           std::vector<int>& pending) {
  // Index of each file's last flush, and of the directory's; -1: none yet.
  std::map<int, long> fileFlushed;
  long directoryFlushed = -1;
  for (size_t i = 0; i < issued; ++i) {
    if (operations[i].Kind == OperationKind::SyncFile) fileFlushed[operations[i].File] = static_cast<long>(i);
    if (operations[i].Kind == OperationKind::SyncDirectory) directoryFlushed = static_cast<long>(i);
  }
  for (size_t i = 0; i < issued; ++i) {
    const RecordedOperation& operation = operations[i];
    long flushedAt = -1;
    if (operation.ChangesData()) {
      const auto found = fileFlushed.find(operation.File);
      if (found != fileFlushed.end()) flushedAt = found->second;
    } else if (operation.ChangesEntries()) {
      flushedAt = directoryFlushed;
    } else {
      continue;  // a flush itself
    }
    // An operation is durable only if a flush of its file, or of the directory for entry changes,
    // came after it: in write f, sync f, write f, the first write is durable and the second
    // pending.
    if (static_cast<long>(i) < flushedAt)
      durable.push_back(Whole(static_cast<int>(i)));
    else
      pending.push_back(static_cast<int>(i));
  }
}

void AddChoices(const std::vector<RecordedOperation>& operations, const Applied& durable,
                const std::vector<int>& pending, std::set<Applied>& choices) {
  // torn is an operation index or -1 for none; the set drops choices already added at this or an
  // earlier crash point.
  const auto add = [&](const std::vector<int>& chosen, int torn) {
    Applied applied = durable;
    for (const int index : chosen) applied.push_back(Whole(index));
    if (torn >= 0) applied.push_back(Torn(torn));
    std::sort(applied.begin(), applied.end());
    choices.insert(std::move(applied));
  };
  // Pending operations are tried only as none, all, each alone, each prefix in issue order, and
  // each prefix followed by half of the next write; with pending 3 and 5 this gives none, both, 3
  // alone and 5 alone on top of the durable ones.
  add({}, -1);
  add(pending, -1);
  for (const int index : pending) add({index}, -1);
  for (size_t length = 1; length < pending.size(); ++length)
    add(std::vector<int>(pending.begin(), pending.begin() + static_cast<long>(length)), -1);
  for (size_t at = 0; at < pending.size(); ++at) {
    const RecordedOperation& operation = operations[static_cast<size_t>(pending[at])];
    // A one-byte write has no half to tear.
    if (operation.Kind == OperationKind::Write && operation.Bytes.size() > 1)
      add(std::vector<int>(pending.begin(), pending.begin() + static_cast<long>(at)), pending[at]);
  }
}

}  // namespace

std::vector<DiskState> CrashStatesOf(const std::vector<tagwerk::platform::RecordedFile>& before,
                                     const std::map<int, std::string>& dataBefore,
                                     const std::vector<RecordedOperation>& operations) {
  DiskState start;
  for (const auto& file : before) start.names[file.Name] = file.File;
  start.data = dataBefore;
  std::set<Applied> choices;
  // issued runs up to the full count inclusive: zero is a crash before anything, the last a crash
  // after everything.
  for (size_t issued = 0; issued <= operations.size(); ++issued) {
    Applied durable;
    std::vector<int> pending;
    Split(operations, issued, durable, pending);
    AddChoices(operations, durable, pending, choices);
  }
  std::vector<DiskState> states;
  std::unordered_set<std::string> seen;
  for (const Applied& applied : choices) {
    DiskState state = Build(start, operations, applied);
    // States equal by fingerprint are kept once, in the set's order of their code lists.
    if (seen.insert(Fingerprint(state)).second) states.push_back(std::move(state));
  }
  return states;
}

}  // namespace test_util

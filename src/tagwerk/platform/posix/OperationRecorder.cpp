/*
 * Records, in builds with TONLEIM_FAULT_HOOKS, the file operations the platform layer performs on
 * regular files directly inside one directory. StartRecording snapshots that directory and numbers
 * its files. Each Note hook, called by the file functions after a success, maps its descriptor or
 * name to a number through the file's device and inode and appends a RecordedOperation, until
 * StopRecording hands the list back. One process-wide Recorder holds this state behind a single
 * mutex, except the skip-flushes flag, which is atomic. Identity aliases let IdentityOf report a
 * live file as the one a recording saw.
 */
#include "tagwerk/platform/OperationRecorder.h"

#ifdef TONLEIM_FAULT_HOOKS
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace tagwerk::platform {

namespace {

using Inode = std::pair<uint64_t, uint64_t>;

// identities[n] holds the device and inode of file number n, and fileOf maps back. Numbers are
// dense from 0 and survive StopRecording, so IdentityDuringRecording still works afterwards.
// aliases persist across recordings until ClearIdentityAliases.
struct Recorder {
  std::mutex lock;
  bool recording = false;
  std::string directory;
  std::map<Inode, int> fileOf;
  std::vector<RecordedIdentity> identities;  // by the recorder's file number
  std::vector<RecordedOperation> operations;
  std::map<Inode, Inode> aliases;
  std::atomic<bool> skipFlushes{false};
};

// A function-local static, made on first use and reachable from several threads.
Recorder& TheRecorder() {
  static Recorder recorder;
  return recorder;
}

std::string WorkingDirectory() {
  std::vector<char> buffer(4096);
  // Empty when the path does not fit in 4096 bytes or getcwd fails, in which case Absolute yields
  // "/" followed by the name.
  return ::getcwd(buffer.data(), buffer.size()) ? std::string(buffer.data()) : std::string();
}

// The absolute form of a name, without "." parts or a trailing separator
// (the test's directories have no links or ".." in them).
std::string Absolute(const std::string& name) {
  std::string path = !name.empty() && name[0] == '/' ? name : WorkingDirectory() + "/" + name;
  // Each /./ collapses to /, so /t/./d/./x/ becomes /t/d/x/. The next loop strips the trailing /
  // and any final /., giving /t/d/x.
  for (size_t at; (at = path.find("/./")) != std::string::npos;) path.erase(at, 2);
  while (path.size() > 1 && (path.back() == '/' || path.ends_with("/."))) path.pop_back();
  return path;
}

// The name within the recorded directory, empty for a file elsewhere.
std::string NameInDirectory(const Recorder& recorder, const std::string& name) {
  const std::string path = Absolute(name);
  const size_t slash = path.find_last_of('/');
  // Only direct children count: /dir/sub/f has the parent /dir/sub and gives an empty name.
  if (slash == std::string::npos || path.substr(0, slash) != recorder.directory) return {};
  return path.substr(slash + 1);
}

int Register(Recorder& recorder, const struct stat& st) {
  // Takes the next free number. Registering an inode that is already known points fileOf at the
  // new number, while the old entry stays in identities.
  const int file = static_cast<int>(recorder.identities.size());
  recorder.identities.push_back(RecordedIdentity{static_cast<uint64_t>(st.st_dev),
                                                 static_cast<uint64_t>(st.st_ino)});
  recorder.fileOf[Inode(st.st_dev, st.st_ino)] = file;
  return file;
}

int FileOfInode(const Recorder& recorder, const struct stat& st) {
  const auto found = recorder.fileOf.find(Inode(st.st_dev, st.st_ino));
  // -1 for an inode never registered.
  return found == recorder.fileOf.end() ? -1 : found->second;
}

int FileOfDescriptor(const Recorder& recorder, int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? FileOfInode(recorder, st) : -1;
}

void Add(Recorder& recorder, OperationKind kind, int file, std::string name = {},
         int64_t offset = 0, int64_t length = 0) {
  // Name and range are optional; resizes carry the new size in Offset.
  RecordedOperation operation;
  operation.Kind = kind;
  operation.File = file;
  operation.Name = std::move(name);
  operation.Offset = offset;
  operation.Length = length;
  recorder.operations.push_back(std::move(operation));
}

}  // namespace

std::vector<RecordedFile> StartRecording(const std::string& directory) {
  Recorder& recorder = TheRecorder();
  std::lock_guard guard(recorder.lock);
  // Resets numbers and operations but keeps aliases and the flush setting. lstat skips links and
  // everything but regular files, "." and ".." included; hard links to one inode share a number.
  // If the directory cannot be opened the list is empty, yet recording still starts.
  recorder.directory = Absolute(directory);
  recorder.fileOf.clear();
  recorder.identities.clear();
  recorder.operations.clear();
  std::vector<RecordedFile> files;
  if (DIR* dir = ::opendir(recorder.directory.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      struct stat st {};
      if (::lstat((recorder.directory + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      const int known = FileOfInode(recorder, st);
      files.push_back(RecordedFile{name, known >= 0 ? known : Register(recorder, st)});
    }
    ::closedir(dir);
  }
  recorder.recording = true;
  return files;
}

std::vector<RecordedOperation> StopRecording() {
  Recorder& recorder = TheRecorder();
  std::lock_guard guard(recorder.lock);
  recorder.recording = false;
  // Moves the operations out; identities stay for later lookups, and the next start clears the
  // rest.
  return std::move(recorder.operations);
}

RecordedIdentity IdentityDuringRecording(int file) {
  Recorder& recorder = TheRecorder();
  std::lock_guard guard(recorder.lock);
  // An unknown number gives a default RecordedIdentity.
  return file >= 0 && file < static_cast<int>(recorder.identities.size()) ? recorder.identities[file]
                                                                          : RecordedIdentity{};
}

void AliasIdentity(const RecordedIdentity& now, const RecordedIdentity& recorded) {
  Recorder& recorder = TheRecorder();
  std::lock_guard guard(recorder.lock);
  // A later alias for the same live identity replaces the earlier one.
  recorder.aliases[Inode(now.Device, now.Index)] = Inode(recorded.Device, recorded.Index);
}

void ClearIdentityAliases() {
  Recorder& recorder = TheRecorder();
  std::lock_guard guard(recorder.lock);
  recorder.aliases.clear();
}

// Atomic and not guarded by the mutex; read on every sync.
void SkipFlushes(bool skip) { TheRecorder().skipFlushes = skip; }

bool FlushesSkipped() { return TheRecorder().skipFlushes; }

bool AliasedIdentity(uint64_t& device, uint64_t& index) {
  Recorder& recorder = TheRecorder();
  std::lock_guard guard(recorder.lock);
  // Rewrites device and index in place when an alias exists; false leaves them unchanged.
  const auto found = recorder.aliases.find(Inode(device, index));
  if (found == recorder.aliases.end()) return false;
  device = found->second.first;
  index = found->second.second;
  return true;
}

void NoteOpened(int fd, const std::string& name, bool created, bool unnamed) {
  Recorder& recorder = TheRecorder();
  std::lock_guard guard(recorder.lock);
  if (!recorder.recording) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  // An O_TMPFILE file gets a number without a Create entry; its naming shows up later through
  // NoteLink.
  if (unnamed) {
    // The name is the directory the file is made in.
    if (Absolute(name) == recorder.directory) Register(recorder, st);
    return;
  }
  const std::string inDirectory = NameInDirectory(recorder, name);
  if (inDirectory.empty()) return;
  // A creation always gets a fresh number, even when the inode was known before (for example,
  // reused after a removal). A plain open of an unknown file is registered so its later writes are
  // recorded.
  if (created) {
    Add(recorder, OperationKind::Create, Register(recorder, st), inDirectory);
  } else if (FileOfInode(recorder, st) < 0) {
    Register(recorder, st);
  }
}

void NoteWrite(int fd, int64_t offset, int64_t count) {
  Recorder& recorder = TheRecorder();
  std::lock_guard guard(recorder.lock);
  if (!recorder.recording || count <= 0) return;
  const int file = FileOfDescriptor(recorder, fd);
  if (file < 0) return;
  // Read back from the file: a kernel copy has no buffer to look at.
  std::string bytes(static_cast<size_t>(count), '\0');
  // Runs under the lock; if fewer than count bytes come back, the write is not recorded.
  if (::pread(fd, bytes.data(), bytes.size(), offset) != static_cast<ssize_t>(count)) return;
  Add(recorder, OperationKind::Write, file, {}, offset, count);
  recorder.operations.back().Bytes = std::move(bytes);
}

void NoteResize(int fd, int64_t size) {
  Recorder& recorder = TheRecorder();
  std::lock_guard guard(recorder.lock);
  if (!recorder.recording) return;
  // The new size goes in the Offset field.
  if (const int file = FileOfDescriptor(recorder, fd); file >= 0)
    Add(recorder, OperationKind::Resize, file, {}, size);
}

void NoteShift(int fd, bool insert, int64_t offset, int64_t length) {
  Recorder& recorder = TheRecorder();
  std::lock_guard guard(recorder.lock);
  if (!recorder.recording) return;
  // Insert and collapse share offset and length; only the kind differs.
  if (const int file = FileOfDescriptor(recorder, fd); file >= 0)
    Add(recorder, insert ? OperationKind::InsertRange : OperationKind::CollapseRange, file, {}, offset,
        length);
}

void NoteSyncFile(int fd) {
  Recorder& recorder = TheRecorder();
  std::lock_guard guard(recorder.lock);
  if (!recorder.recording) return;
  if (const int file = FileOfDescriptor(recorder, fd); file >= 0)
    Add(recorder, OperationKind::SyncFile, file);
}

void NoteSyncDirectory(const std::string& directory) {
  Recorder& recorder = TheRecorder();
  std::lock_guard guard(recorder.lock);
  // Recorded with file -1 because it concerns the directory; an empty name means the current
  // directory.
  if (recorder.recording && Absolute(directory.empty() ? "." : directory) == recorder.directory)
    Add(recorder, OperationKind::SyncDirectory, -1);
}

int FileAtName(const std::string& name) {
  Recorder& recorder = TheRecorder();
  std::lock_guard guard(recorder.lock);
  struct stat st {};
  // lstat resolves a link name to the link itself, which is never a registered regular file.
  // Callers must ask before renaming or removing, while the name still exists.
  if (!recorder.recording || ::lstat(name.c_str(), &st) != 0) return -1;
  return FileOfInode(recorder, st);
}

void NoteRename(int file, const std::string& from, const std::string& to) {
  Recorder& recorder = TheRecorder();
  std::lock_guard guard(recorder.lock);
  // A rename is recorded only when both names lie directly in the directory, so moves into or out
  // of it are dropped. The new name goes in Target.
  if (!recorder.recording || file < 0) return;
  std::string source = NameInDirectory(recorder, from);
  std::string target = NameInDirectory(recorder, to);
  if (source.empty() || target.empty()) return;
  Add(recorder, OperationKind::Rename, file, std::move(source));
  recorder.operations.back().Target = std::move(target);
}

void NoteRemove(int file, const std::string& name) {
  Recorder& recorder = TheRecorder();
  std::lock_guard guard(recorder.lock);
  if (!recorder.recording || file < 0) return;
  if (std::string inDirectory = NameInDirectory(recorder, name); !inDirectory.empty())
    Add(recorder, OperationKind::Remove, file, std::move(inDirectory));
}

void NoteLink(int fd, const std::string& name) {
  Recorder& recorder = TheRecorder();
  std::lock_guard guard(recorder.lock);
  if (!recorder.recording) return;
  // The descriptor's inode must already be registered, as NoteOpened does for an O_TMPFILE made in
  // the directory.
  const int file = FileOfDescriptor(recorder, fd);
  std::string inDirectory = NameInDirectory(recorder, name);
  if (file >= 0 && !inDirectory.empty()) Add(recorder, OperationKind::Link, file, std::move(inDirectory));
}

}  // namespace tagwerk::platform
#endif

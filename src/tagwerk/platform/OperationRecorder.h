// A test build's log of every file operation that changes what a power
// loss can leave behind, for the files of one directory: so that a test can
// rebuild each state a crash at any point may leave on the disk and check
// that the next open puts the file back. Only the build with the fault hook
// (TONLEIM_FAULT_HOOKS) records; in any other the notes are empty inline
// calls and the library has no recorder at all.
//
// Files are told apart by a number of the recorder's own: an inode can be
// used again once its file is gone, a number never is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tagwerk::platform {

enum class OperationKind {
  Create,         // Name now holds the new file (a directory entry)
  Write,          // Bytes written at Offset
  Resize,         // the file cut or grown to Offset bytes
  InsertRange,    // Length zero bytes inserted at Offset
  CollapseRange,  // Length bytes taken away at Offset
  SyncFile,       // the file's data and size flushed
  SyncDirectory,  // the directory's entries flushed
  Rename,         // Name moved to Target, replacing what was there
  Remove,         // Name no longer holds the file
  Link,           // Name now holds the file as well (a file made without a name)
};

struct RecordedOperation {
  OperationKind Kind = OperationKind::Write;
  int File = -1;       // the recorder's number of the file acted on (-1: none)
  std::string Name;    // the name within the directory
  std::string Target;  // a rename's new name
  int64_t Offset = 0;
  int64_t Length = 0;
  std::string Bytes;

  bool ChangesData() const {
    return Kind == OperationKind::Write || Kind == OperationKind::Resize ||
           Kind == OperationKind::InsertRange || Kind == OperationKind::CollapseRange;
  }
  bool ChangesEntries() const {
    return Kind == OperationKind::Create || Kind == OperationKind::Rename ||
           Kind == OperationKind::Remove || Kind == OperationKind::Link;
  }
};

struct RecordedFile {
  std::string Name;  // as the directory held it when the recording began
  int File = -1;
};

// Device and inode of a file as the system reported them.
struct RecordedIdentity {
  uint64_t Device = 0;
  uint64_t Index = 0;
};

#ifdef TONLEIM_FAULT_HOOKS
// Starts a log of the operations on the files of the directory (native
// name, no trailing separator); the files it holds now are numbered first.
std::vector<RecordedFile> StartRecording(const std::string& directory);
// Ends the log and hands it over, in the order the operations ran.
std::vector<RecordedOperation> StopRecording();
// The identity a recorded file had while it was recorded.
RecordedIdentity IdentityDuringRecording(int file);

// A replayed state is rebuilt in files of its own: IdentityOf answers with
// the recorded identity for them, as the file that survived a power loss
// keeps its inode.
void AliasIdentity(const RecordedIdentity& now, const RecordedIdentity& recorded);
void ClearIdentityAliases();
// While set, SyncFile and SyncDirectory do nothing (and succeed): a
// replayed state needs no disk flush to be checked, and hundreds of them
// would wait for the disk.
void SkipFlushes(bool skip);

// The notes of the platform layer (posix/Files.cpp), after the operation ran.
void NoteOpened(int fd, const std::string& name, bool created, bool unnamed);
void NoteWrite(int fd, int64_t offset, int64_t count);
void NoteResize(int fd, int64_t size);
void NoteShift(int fd, bool insert, int64_t offset, int64_t length);
void NoteSyncFile(int fd);
void NoteSyncDirectory(const std::string& directory);
// Before the operation: the file the name holds now.
int FileAtName(const std::string& name);
void NoteRename(int file, const std::string& from, const std::string& to);
void NoteRemove(int file, const std::string& name);
void NoteLink(int fd, const std::string& name);
bool FlushesSkipped();
bool AliasedIdentity(uint64_t& device, uint64_t& index);
#else
inline void NoteOpened(int, const std::string&, bool, bool) {}
inline void NoteWrite(int, int64_t, int64_t) {}
inline void NoteResize(int, int64_t) {}
inline void NoteShift(int, bool, int64_t, int64_t) {}
inline void NoteSyncFile(int) {}
inline void NoteSyncDirectory(const std::string&) {}
inline int FileAtName(const std::string&) { return -1; }
inline void NoteRename(int, const std::string&, const std::string&) {}
inline void NoteRemove(int, const std::string&) {}
inline void NoteLink(int, const std::string&) {}
inline bool FlushesSkipped() { return false; }
inline bool AliasedIdentity(uint64_t&, uint64_t&) { return false; }
#endif

}  // namespace tagwerk::platform

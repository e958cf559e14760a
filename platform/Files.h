// File services the rest of the program needs, stood in for on POSIX.
//
// Names are native (UTF-8 bytes). Share modes are advisory whole-file locks
// (flock) taken without waiting: "others may read, nobody may write" is a
// shared lock, every other mode an exclusive one. A lock that cannot be had
// fails the open as a sharing violation would.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum class Access {
  Read,             // existing file, read only
  ReadWrite,        // existing file, read and write
  CreateReadWrite,  // created when missing, emptied when present
  OpenOrCreate,     // created when missing, kept as it is when present
  CreateNew,        // created here and now, mode 0600; fails when the name exists,
                    // as a dangling link too, so nothing planted is ever opened
};

enum class Sharing {
  DenyWrite,  // others may read, nobody may write
  DenyNone,   // read-write with others reading: also exclusive on POSIX
  Exclusive,  // no other opener at all
};

struct OpenResult {
  int fd = -1;
  int error = 0;  // errno of the failure, 0 on success
};

// Opens with the lock of the sharing mode. Never follows a symbolic link for
// CreateReadWrite when noFollow is set (temporary files).
OpenResult OpenFile(const std::string& name, Access access, Sharing sharing,
                    bool noFollow = false);
void CloseFile(int fd);

// Plain positional I/O; return the count transferred, or -1 on failure.
int64_t ReadAt(int fd, void* buffer, int64_t count, int64_t offset);
int64_t WriteAt(int fd, const void* buffer, int64_t count, int64_t offset);
// Size of the open file, or -1.
int64_t FileSizeOf(int fd);
// Sets the end of the open file; false on failure.
bool TruncateFile(int fd, int64_t size);
// Lets the kernel copy count bytes between two open files; returns the bytes
// copied, 0 when it cannot help (caller falls back to a buffer), -1 on error.
int64_t CopyFileRange(int fromFd, int64_t fromOffset, int toFd, int64_t toOffset,
                      int64_t count);

// Reads the file from its start to its end, whatever size the file system
// reports for it (a named pipe, a file under /proc), holding the lock of
// Sharing::DenyWrite. Returns 0, or the errno of the open or read that
// failed (then bytes holds what had arrived).
int ReadWholeFile(const std::string& name, std::string& bytes);

// A regular file (a link counts when its target is one).
bool FileExists(const std::string& name);
// Anything that can be opened like a file: not a directory, but also a
// named pipe or a device (a link counts when its target exists).
bool ExistsAsNonDirectory(const std::string& name);
bool DirectoryExists(const std::string& name);
bool DeleteFile(const std::string& name);
// "Attributes none": makes the file writable by its owner.
bool MakeOwnerWritable(const std::string& name);

// Absolute form against the current directory, "." and ".." folded
// textually, symbolic links not resolved.
std::string AbsolutePath(const std::string& name);
std::string CurrentDirectory();

// $TMPDIR or /tmp, always ending with '/'.
std::string TempDirectory();
// Creates the file exclusively with mode 0600; false when it exists or fails.
bool CreateFileExclusive(const std::string& name);

// Total bytes of the file system holding the nearest existing directory on
// the path, -1 when it cannot be asked; that directory is stored in *root.
int64_t FileSystemSize(const std::string& path, std::string* root = nullptr);
// Block size of the file system of a directory, 0 when unknown.
int64_t FileSystemBlockSize(const std::string& directory);

std::string ErrorText(int error);

}  // namespace platform

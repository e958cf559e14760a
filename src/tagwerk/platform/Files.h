// File services the rest of the program needs.
//
// Names are the program's own text (UTF-16); they become the system's form
// only in here. On Windows they go to the wide-character file functions
// as they are, and the sharing modes are the system's own share modes. On
// POSIX they become UTF-8 bytes (see Text.h), and share modes are advisory
// whole-file locks (flock) taken without waiting: "others may read, nobody
// may write" is a shared lock, every other mode an exclusive one. A lock
// that cannot be had fails the open as a sharing violation would.
//
// A file is an int: a descriptor on POSIX, the C runtime's descriptor of the
// system handle on Windows.
#pragma once

#include <cstdint>
#include <string>

namespace tagwerk::platform {

// The separator this system puts between the parts of a path, and every
// character that ends a directory part in a name the user gives (Windows
// also takes "/" and the colon of a drive letter: "c:song.mp3").
#ifdef _WIN32
inline constexpr char16_t kPathSeparator = u'\\';
inline constexpr char16_t kPathDelimiters[] = u"\\/:";
#else
inline constexpr char16_t kPathSeparator = u'/';
inline constexpr char16_t kPathDelimiters[] = u"/";
#endif

enum class Access {
  Read,             // existing file, read only
  ReadWrite,        // existing file, read and write
  CreateReadWrite,  // created when missing, emptied when present
  OpenOrCreate,     // created when missing, kept as it is when present
  CreateNew,        // created here and now, mode 0600; fails when the name exists,
                    // as a dangling link too, so nothing planted is ever opened
  CreateOnly,       // created here and now with the usual permissions (0666 less
                    // the umask); fails when the name exists
  CreateUnnamed,    // a file without a name in the directory given as the name,
                    // gone when closed, whatever ends the program (Linux:
                    // O_TMPFILE); fails where the system has no such file
};

enum class Sharing {
  DenyWrite,  // others may read, nobody may write
  DenyNone,   // read-write with others reading (Windows: others may read, not write;
              // POSIX: exclusive)
  Exclusive,  // no other opener at all
};

struct OpenResult {
  int fd = -1;
  int error = 0;  // errno (Windows: the system error code) of the failure, 0 on success
};

// Opens with the lock of the sharing mode. Never follows a symbolic link for
// CreateReadWrite when noFollow is set (temporary files).
OpenResult OpenFile(const std::u16string& name, Access access, Sharing sharing,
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

// The error number of the last failed call of this thread (errno; on
// Windows the system error code).
int LastError();

// Operations not every system or file system can do. NotSupported leaves
// the file as it was and means "do it the long way"; Failed means it was
// tried and refused (a full disk, an I/O error), *error then holds why.
enum class Support { Done, NotSupported, Failed };
// Allocates the space for the file to reach size bytes without changing
// its size (fallocate with FALLOC_FL_KEEP_SIZE; Windows: the allocation
// size of the handle). On copy-on-write file systems a promise, not more.
Support ReserveSpace(int fd, int64_t size, int* error);
// Inserts or takes away length bytes at offset without moving the data
// (FALLOC_FL_INSERT_RANGE / COLLAPSE_RANGE: ext4, XFS); offset and length
// in whole blocks of BlockSizeOf.
Support InsertRange(int fd, int64_t offset, int64_t length, int* error);
Support CollapseRange(int fd, int64_t offset, int64_t length, int* error);
// The file system's block size for the open file, 0 when unknown.
int64_t BlockSizeOf(int fd);
// Puts the file's data and size on the disk.
Support SyncFile(int fd, int* error);

// Reads the file from its start to its end, whatever size the file system
// reports for it (a named pipe, a file under /proc), holding the lock of
// Sharing::DenyWrite. Returns 0, or the errno of the open or read that
// failed (then bytes holds what had arrived).
int ReadWholeFile(const std::u16string& name, std::string& bytes);

// A regular file (a link counts when its target is one).
bool FileExists(const std::u16string& name);
// Anything that can be opened like a file: not a directory, but also a
// named pipe or a device (a link counts when its target exists).
bool ExistsAsNonDirectory(const std::u16string& name);
bool DirectoryExists(const std::u16string& name);
// Anything at all under the name, a dangling link included.
bool NameTaken(const std::u16string& name);
// True when a new file can be made in the directory ("" is the current one).
bool DirectoryWritable(const std::u16string& directory);
// Moves a file to a new name in the same directory, replacing what is
// there, in one step, and on Windows through to the disk.
bool RenameOver(const std::u16string& from, const std::u16string& to);
// Moves a file to a new name in the same directory that must not exist;
// false when it does. On Windows through to the disk.
bool RenameNoReplace(const std::u16string& from, const std::u16string& to);
// Whether a file opened with Access::CreateUnnamed can be given a name
// later (LinkUnnamed): Linux with O_TMPFILE; not on Windows.
bool CanLinkUnnamed();
// Gives a file opened with Access::CreateUnnamed the name, which must not
// exist, with the permissions of a newly created file (0666 less the umask).
// The file's contents appear at the name all at once.
Support LinkUnnamed(int fd, const std::u16string& name, int* error);
// Puts the directory's entries on the disk (POSIX: fsync of the directory;
// Windows flushes names with the file, and answers Done).
Support SyncDirectory(const std::u16string& directory, int* error);
// The identity of an open file: device and inode (Windows: volume serial
// number and file index).
bool IdentityOf(int fd, uint64_t& device, uint64_t& index);
// The same for the file a name leads to (a link is followed), without
// opening it for reading; false when nothing is there to ask.
bool IdentityOfName(const std::u16string& name, uint64_t& device, uint64_t& index);
// True when the open file is an ordinary file (no device, pipe or
// terminal); asked after opening, since a name may change hands between a
// look and the open.
bool IsRegularFile(int fd);
// The error of an open refused because another opener holds the file.
bool IsSharingViolation(int error);
// The error of an open whose file (or a directory on its path) is missing.
bool IsNotFound(int error);
// The error of a write or reservation refused for a full disk (or quota).
bool IsOutOfSpace(int error);
// True when a reason in the system's words (ErrorText) is that of a full
// disk: for failures that come back as text only.
bool IsOutOfSpaceText(const std::u16string& reason);
bool RemoveFile(const std::u16string& name);
// "Attributes none": makes the file writable by its owner.
bool MakeOwnerWritable(const std::u16string& name);

// Absolute form against the current directory, "." and ".." folded
// textually, symbolic links not resolved.
std::u16string AbsolutePath(const std::u16string& name);
std::u16string CurrentDirectory();

// The user's temporary directory, always ending with the separator: on
// POSIX $TMPDIR or /tmp; on Windows what the system reports (TMP, TEMP,
// ...), the current directory when it reports nothing.
std::u16string TempDirectory();
// Creates the file exclusively (mode 0600 on POSIX); false when it exists or fails.
bool CreateFileExclusive(const std::u16string& name);
// A temporary file name in directory: at most the first three characters of
// prefix, a number in upper-case hexadecimal (up to four digits) and ".TMP".
// unique 0: a random number whose name is not in use is chosen and the file
// is created empty, exclusively and never through a link; empty when no
// such name can be made. Any other unique: its low 16 bits are the number
// and nothing is created. On Windows the system puts the name together
// (GetTempFileNameW).
std::u16string SystemTempFileName(const std::u16string& directory, const std::u16string& prefix,
                                  uint32_t unique);

// The drive part of a name. Windows: the drive letter with its colon, or
// the \\server\share part of a network name. POSIX has no drives: an
// absolute name's directory stands in, a relative name has none. Empty when
// the name has none.
std::u16string DrivePart(const std::u16string& name);

// Total bytes of the file system holding the path, -1 when it cannot be
// asked. POSIX asks for the nearest existing directory on the path; Windows
// for the root of the absolute path's drive (GetDiskFreeSpaceExW). The
// directory asked (Windows: the drive part, "C:" or "\\server\share") is
// stored in *root.
int64_t FileSystemSize(const std::u16string& path, std::u16string* root = nullptr);
// Block size (Windows: cluster size) of the file system of a directory or
// drive root, 0 when unknown.
int64_t FileSystemBlockSize(const std::u16string& directory);

// The system's description of an error number, as UTF-8 bytes: it goes
// into exception messages, which are byte strings.
std::string ErrorText(int error);

}  // namespace tagwerk::platform

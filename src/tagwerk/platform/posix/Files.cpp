/*
 * Implements the platform file layer over POSIX calls, converting each UTF-16 name to UTF-8 before
 * the call. Opening pairs open with a non-blocking flock, so a lock held elsewhere surfaces as
 * EBUSY, which IsSharingViolation and ErrorText treat as a sharing violation. Most mutating calls
 * first ask Injected whether a test wants them to fail, and after success report to the Note
 * hooks, so a recording sees only operations that took place. Optional kernel features (fallocate
 * modes, O_TMPFILE linking, copy_file_range, renameat2) answer Support::NotSupported or a zero
 * count when unavailable, kept apart from a real failure. Errors travel as errno values, read
 * through LastError or written to an optional error pointer.
 */
#include "tagwerk/platform/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "tagwerk/platform/FaultHook.h"
#include "tagwerk/platform/OperationRecorder.h"
#include "tagwerk/platform/Text.h"

namespace tagwerk::platform {

// Builds open flags from access. CreateReadWrite and OpenOrCreate both create a missing file, but
// only CreateReadWrite empties it, and only after the lock is taken. CreateNew and CreateOnly fail
// with EEXIST on an existing name, and CreateNew also refuses a final symlink. On failure fd is -1
// and error holds errno.
OpenResult OpenFile(const std::u16string& name, Access access, Sharing sharing, bool noFollow) {
  const std::string native = U16ToUtf8(name);
  int flags = O_CLOEXEC;
  switch (access) {
    case Access::Read: flags |= O_RDONLY; break;
    case Access::ReadWrite: flags |= O_RDWR; break;
    case Access::CreateReadWrite: flags |= O_RDWR | O_CREAT; break;
    case Access::OpenOrCreate: flags |= O_RDWR | O_CREAT; break;
    case Access::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
    case Access::CreateOnly: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    case Access::CreateUnnamed:
#ifdef O_TMPFILE
      flags |= O_RDWR | O_TMPFILE;
      break;
#else
      return OpenResult{-1, EOPNOTSUPP};
#endif
  }
  if (noFollow) flags |= O_NOFOLLOW;
  OpenResult result;
  // New private files (CreateNew, CreateUnnamed) start as 0600; other creations use 0666, reduced
  // by the umask as open always does.
  const mode_t mode = access == Access::CreateNew || access == Access::CreateUnnamed ? 0600 : 0666;
#ifdef TONLEIM_FAULT_HOOKS
  // Whether the name existed before open decides two things: whether the open counts as a creation
  // for the recorder, and whether CreateReadWrite's emptying is recorded as a resize.
  struct stat before {};
  const bool existed = ::lstat(native.c_str(), &before) == 0;
#else
  // Without fault hooks every open is treated as an open of an existing file.
  const bool existed = true;
#endif
  const int fd = ::open(native.c_str(), flags, mode);
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  struct stat st {};
  // Directories open fine read-only, so they are rejected here with EISDIR. st starts zeroed, so
  // when fstat itself fails S_ISDIR is false and fstat's errno is reported.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    result.error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return result;
  }
  // DenyWrite takes a shared flock, so several readers can hold a file together; every other
  // sharing mode takes an exclusive one. LOCK_NB makes a held lock fail at once, and EWOULDBLOCK
  // is turned into EBUSY.
  const int lock = sharing == Sharing::DenyWrite ? LOCK_SH : LOCK_EX;
  if (::flock(fd, lock | LOCK_NB) != 0) {
    result.error = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    return result;
  }
  // Emptying waits until the lock is ours, so a file held by another
  // opener is never cut.
  if (access == Access::CreateReadWrite && ::ftruncate(fd, 0) != 0) {
    result.error = errno;
    ::close(fd);
    return result;
  }
  // Tells the recorder about the descriptor; an O_TMPFILE open is flagged as unnamed because its
  // name argument is a directory.
  NoteOpened(fd, native, (flags & O_CREAT) != 0 && !existed, access == Access::CreateUnnamed);
  if (access == Access::CreateReadWrite && existed) NoteResize(fd, 0);
  result.fd = fd;
  return result;
}

// Negative descriptors, as left by a failed OpenFile, are ignored.
void CloseFile(int fd) {
  if (fd >= 0) ::close(fd);
}

// Returns 0 with the whole content in bytes, or an errno value; after a read error, bytes keeps
// what was read before it. While the shared lock is held, an OpenFile asking for an exclusive lock
// gets EBUSY.
int ReadWholeFile(const std::u16string& name, std::string& bytes) {
  constexpr size_t kChunk = 64 * 1024;
  bytes.clear();
  const OpenResult file = OpenFile(name, Access::Read, Sharing::DenyWrite);
  if (file.fd < 0) return file.error;
  // Plain sequential reads: pipes cannot be read at a position, and files
  // under /proc report the size 0 whatever they hold.
  std::vector<char> chunk(kChunk);
  int error = 0;
  for (;;) {
    const ssize_t n = ::read(file.fd, chunk.data(), chunk.size());
    // An interrupted read is retried; n of 0 marks the end.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    bytes.append(chunk.data(), static_cast<size_t>(n));
  }
  CloseFile(file.fd);
  return error;
}

namespace {

// Repeats a positional transfer until count bytes are done, the file ends
// (reading) or a call fails; a failure after some bytes reports those.
template <typename Transfer, typename Pointer>
int64_t TransferAll(Transfer transfer, int fd, Pointer buffer, int64_t count, int64_t offset) {
  int64_t done = 0;
  while (done < count) {
    // Example: for count 100, a first call that moves 60 bytes and a second that fails with EIO
    // give 60; had the first call failed, the result is -1. Reading into end of file returns fewer
    // than count.
    const ssize_t n = transfer(fd, buffer + done, static_cast<size_t>(count - done), offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

}  // namespace

namespace {

// An operation a test chose to fail fails as an I/O error would.
bool Injected(FileOperation operation, int64_t offset = 0, int64_t count = 0) {
  if (!FaultNow(operation, offset, count)) return false;
  // EIO is left in errno, so LastError and the error pointers report it like a real failure.
  errno = EIO;
  return true;
}

}  // namespace

// Returns the bytes read (fewer than count at end of file), or -1 with errno set.
int64_t ReadAt(int fd, void* buffer, int64_t count, int64_t offset) {
  if (Injected(FileOperation::Read, offset, count)) return -1;
  return TransferAll(::pread, fd, static_cast<char*>(buffer), count, offset);
}

int64_t WriteAt(int fd, const void* buffer, int64_t count, int64_t offset) {
  if (Injected(FileOperation::Write, offset, count)) return -1;
  // NoteWrite gets the count actually written; the recorder ignores -1 and 0.
  const int64_t written = TransferAll(::pwrite, fd, static_cast<const char*>(buffer), count, offset);
  NoteWrite(fd, offset, written);
  return written;
}

int64_t FileSizeOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

bool TruncateFile(int fd, int64_t size) {
  // The injected check receives size as its offset; the resize is noted only after ftruncate
  // succeeds.
  if (Injected(FileOperation::Truncate, size) || ::ftruncate(fd, size) != 0) return false;
  NoteResize(fd, size);
  return true;
}

// Meaningful only directly after the failing call, before anything else can change errno.
int LastError() { return errno; }

namespace {

// A file system that cannot do an fallocate mode answers one of these.
bool MeansNotSupported(int error) {
  // EINVAL is in the list, so a mode or range the file system rejects comes back as NotSupported
  // rather than Failed.
  return error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL || error == ENOSYS ||
         error == ENODEV;
}

// Runs fallocate, retrying on EINTR, and sorts the outcome into Done, NotSupported or Failed. The
// operation argument lets tests fail shifts separately from allocation. An injected fault always
// yields Failed; off Linux nothing is tried and the answer is NotSupported.
Support Fallocate(int fd, int mode, int64_t offset, int64_t length, int* error,
                  FileOperation operation = FileOperation::Allocate) {
  if (Injected(operation, offset, length)) {
    if (error) *error = errno;
    return Support::Failed;
  }
#ifdef __linux__
  int result;
  do {
    result = ::fallocate(fd, mode, offset, length);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return Support::Done;
  if (error) *error = errno;
  return MeansNotSupported(errno) ? Support::NotSupported : Support::Failed;
#else
  (void)fd, (void)mode, (void)offset, (void)length, (void)error;
  return Support::NotSupported;
#endif
}

}  // namespace

Support ReserveSpace(int fd, int64_t size, int* error) {
  // A size of zero or less needs nothing. KEEP_SIZE allocates blocks for the first size bytes
  // without changing the size the file reports; off Linux, Fallocate answers NotSupported whatever
  // the mode.
  if (size <= 0) return Support::Done;
#ifdef __linux__
  return Fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size, error);
#else
  return Fallocate(fd, 0, 0, size, error);
#endif
}

Support InsertRange(int fd, int64_t offset, int64_t length, int* error) {
#ifdef FALLOC_FL_INSERT_RANGE
  // The kernel moves everything from offset upward by length bytes; the recorder hears of it only
  // on Done.
  const Support done = Fallocate(fd, FALLOC_FL_INSERT_RANGE, offset, length, error, FileOperation::Shift);
  if (done == Support::Done) NoteShift(fd, true, offset, length);
  return done;
#else
  (void)fd, (void)offset, (void)length, (void)error;
  return Support::NotSupported;
#endif
}

Support CollapseRange(int fd, int64_t offset, int64_t length, int* error) {
#ifdef FALLOC_FL_COLLAPSE_RANGE
  // Removes length bytes at offset and pulls the rest down; recorded only on Done.
  const Support done = Fallocate(fd, FALLOC_FL_COLLAPSE_RANGE, offset, length, error, FileOperation::Shift);
  if (done == Support::Done) NoteShift(fd, false, offset, length);
  return done;
#else
  (void)fd, (void)offset, (void)length, (void)error;
  return Support::NotSupported;
#endif
}

int64_t BlockSizeOf(int fd) {
  struct stat st {};
  // 0 means fstat failed.
  if (::fstat(fd, &st) != 0) return 0;
  return st.st_blksize;
}

namespace {

// The process's umask, read without changing it (umask(2) cannot only
// read); 022 where /proc does not say.
mode_t CurrentUmask() {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 022;
  char buffer[4096];
  // One read of at most 4095 bytes leaves room for the terminator; a Umask line beyond that falls
  // back to 022.
  const ssize_t length = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (length <= 0) return 022;
  buffer[length] = '\0';
  // The leading newline makes this match a line that starts with Umask:. Skipping 7 characters
  // passes exactly that text; strtoul then skips the tab and reads octal, so "Umask:\t0022" gives
  // 022.
  const char* at = std::strstr(buffer, "\nUmask:");
  return at ? static_cast<mode_t>(std::strtoul(at + 7, nullptr, 8)) : 022;
}

}  // namespace

// Decided at compile time by Linux with O_TMPFILE present.
bool CanLinkUnnamed() {
#if defined(__linux__) && defined(O_TMPFILE)
  return true;
#else
  return false;
#endif
}

Support LinkUnnamed(int fd, const std::u16string& name, int* error) {
#if defined(__linux__) && defined(O_TMPFILE)
  if (Injected(FileOperation::Rename)) {
    if (error) *error = errno;
    return Support::Failed;
  }
  // The O_TMPFILE file was made 0600. Before it gets a name it takes the mode a plain create would
  // give; with umask 022 that is 0644.
  if (::fchmod(fd, 0666 & ~CurrentUmask()) != 0) {
    if (error) *error = errno;
    return Support::Failed;
  }
  const std::string target = U16ToUtf8(name);
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  // The /proc path lets linkat follow the descriptor's link to the unnamed file. EEXIST means the
  // target name is taken, which the second form would also meet, so it is not tried then;
  // otherwise the AT_EMPTY_PATH form links the descriptor itself.
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
      // Without /proc, only a process that may read any directory can do it.
      (errno != EEXIST && ::linkat(fd, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH) == 0)) {
    NoteLink(fd, target);
    return Support::Done;
  }
  // errno here comes from whichever linkat ran last.
  if (error) *error = errno;
  return Support::Failed;
#else
  (void)fd, (void)name, (void)error;
  return Support::NotSupported;
#endif
}

Support SyncFile(int fd, int* error) {
  // With flushes skipped this reports Done before any injected fault is checked, the reverse of
  // SyncDirectory's order.
  if (FlushesSkipped()) return Support::Done;
  if (!Injected(FileOperation::Sync) && ::fsync(fd) == 0) {
    NoteSyncFile(fd);
    return Support::Done;
  }
  if (error) *error = errno;
  // EINVAL and EROFS mean the file cannot be synced at all, so they read as NotSupported; an
  // injected EIO stays Failed.
  return errno == EINVAL || errno == EROFS ? Support::NotSupported : Support::Failed;
}

// Copies count bytes inside the kernel, using its own offset variables so neither descriptor's
// file position moves. Returns the bytes copied (fewer at the end of the source), or -1 when
// nothing was copied and the call failed. Returns 0 when the call does not work for this pair
// before any byte moves, for instance across file systems (EXDEV).
int64_t CopyFileRange(int fromFd, int64_t fromOffset, int toFd, int64_t toOffset,
                      int64_t count) {
  if (Injected(FileOperation::Write, toOffset, count)) return -1;
  off64_t in = fromOffset;
  off64_t out = toOffset;
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::copy_file_range(fromFd, &in, toFd, &out,
                                        static_cast<size_t>(count - done), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                        errno == EOPNOTSUPP || errno == EBADF))
        return 0;
      return done > 0 ? done : -1;
    }
    if (n == 0) break;
    done += n;
  }
  // The destination range is recorded once for the whole copy, and NoteWrite reads the bytes back
  // from the file.
  NoteWrite(toFd, toOffset, done);
  return done;
}

namespace {

bool NativeDirectoryExists(const std::string& name) {
  struct stat st {};
  // An empty name is rejected before stat; links are followed.
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string NativeCurrentDirectory() {
  std::vector<char> buffer(4096);
  // getcwd fails with ERANGE when the buffer is too small, so the buffer doubles; any other
  // failure falls back to the root.
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// Normalizes without touching the file system. Relative names are joined to the current directory,
// empty and "." parts are dropped, and ".." removes the previous part but never climbs above the
// root; links are not resolved. Example: with current directory /home/a, ../b/./c/ becomes
// /home/b/c/.
std::string NativeAbsolutePath(const std::string& name) {
  const std::string joined = !name.empty() && name[0] == '/' ? name : NativeCurrentDirectory() + "/" + name;
  std::vector<std::string> parts;
  size_t start = 0;
  // Using <= visits the part after the last separator, possibly empty, exactly once.
  while (start <= joined.size()) {
    size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string part = joined.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result;
  for (const auto& part : parts) result += "/" + part;
  // Everything cancelled out, as with /.., leaves the root; returning here keeps it from becoming
  // //.
  if (result.empty()) return "/";
  // A trailing separator names a directory; keep it.
  if (joined.back() == '/' ) result += "/";
  return result;
}

}  // namespace

// True only for a regular file, following links; directories, devices and missing names give
// false.
bool FileExists(const std::u16string& name) {
  const std::string native = U16ToUtf8(name);
  struct stat st {};
  return !native.empty() && ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ExistsAsNonDirectory(const std::u16string& name) {
  const std::string native = U16ToUtf8(name);
  struct stat st {};
  return !native.empty() && ::stat(native.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::u16string& name) { return NativeDirectoryExists(U16ToUtf8(name)); }

// lstat does not follow links, so even a dangling link counts as taken.
bool NameTaken(const std::u16string& name) {
  struct stat st {};
  return ::lstat(U16ToUtf8(name).c_str(), &st) == 0;
}

namespace {

std::string NativeDirectory(const std::u16string& directory) {
  // An empty directory stands for the current one.
  return directory.empty() ? std::string(".") : U16ToUtf8(directory);
}

}  // namespace

bool DirectoryWritable(const std::u16string& directory) {
  // Creating entries needs both write and search permission on the directory.
  return ::access(NativeDirectory(directory).c_str(), W_OK | X_OK) == 0;
}

bool RenameOver(const std::u16string& from, const std::u16string& to) {
  if (Injected(FileOperation::Rename)) return false;
  const std::string source = U16ToUtf8(from);
  const std::string target = U16ToUtf8(to);
  // The file number is looked up before the rename, while the source name still leads to the file.
  const int file = FileAtName(source);
  if (::rename(source.c_str(), target.c_str()) != 0) return false;
  NoteRename(file, source, target);
  return true;
}

bool RenameNoReplace(const std::u16string& from, const std::u16string& to) {
  if (Injected(FileOperation::Rename)) return false;
  const std::string source = U16ToUtf8(from);
  const std::string target = U16ToUtf8(to);
  const int file = FileAtName(source);
  // RENAME_NOREPLACE fails with EEXIST instead of replacing the target.
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    NoteRename(file, source, target);
    return true;
  }
  // Only EINVAL and ENOSYS, which say the call or flag is unavailable, lead to the fallback;
  // EEXIST and every other error are real answers.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the call: a second link that cannot replace
  // anything, then the first name goes.
  if (::link(source.c_str(), target.c_str()) != 0) return false;
  ::unlink(source.c_str());
  NoteRename(file, source, target);
  return true;
}

Support SyncDirectory(const std::u16string& directory, int* error) {
  // An injected fault is checked before the flush skip here, so tests can still fail directory
  // syncs while flushes are skipped.
  if (Injected(FileOperation::Sync)) {
    if (error) *error = errno;
    return Support::Failed;
  }
  if (FlushesSkipped()) return Support::Done;
  const int fd = ::open(NativeDirectory(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = errno;
    return Support::Failed;
  }
  // A file system that cannot sync directories answers EINVAL, which counts as done.
  const bool done = ::fsync(fd) == 0 || errno == EINVAL;
  if (!done && error) *error = errno;
  if (done) NoteSyncDirectory(NativeDirectory(directory));
  ::close(fd);
  return done ? Support::Done : Support::Failed;
}

// The identity passes through AliasedIdentity, which may swap it for a recorded one;
// IdentityOfName does not do this.
bool IdentityOf(int fd, uint64_t& device, uint64_t& index) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  device = static_cast<uint64_t>(st.st_dev);
  index = static_cast<uint64_t>(st.st_ino);
  AliasedIdentity(device, index);
  return true;
}

bool IdentityOfName(const std::u16string& name, uint64_t& device, uint64_t& index) {
  const std::string native = U16ToUtf8(name);
  struct stat st {};
  // Follows links, so a link reports its target's identity.
  if (native.empty() || ::stat(native.c_str(), &st) != 0) return false;
  device = static_cast<uint64_t>(st.st_dev);
  index = static_cast<uint64_t>(st.st_ino);
  return true;
}

bool IsRegularFile(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// OpenFile turns a held flock into EBUSY, so this is how a locked file shows up.
bool IsSharingViolation(int error) { return error == EBUSY; }

// ENOTDIR covers a name whose leading part is not a directory.
bool IsNotFound(int error) { return error == ENOENT || error == ENOTDIR; }

bool IsOutOfSpace(int error) { return error == ENOSPC || error == EDQUOT; }

bool IsOutOfSpaceText(const std::u16string& reason) {
  // Compares whole error texts, as ErrorText produces them, for the two out-of-space errors; an
  // empty reason never matches.
  return !reason.empty() &&
         (reason == Utf8ToU16(ErrorText(ENOSPC)) || reason == Utf8ToU16(ErrorText(EDQUOT)));
}

bool RemoveFile(const std::u16string& name) {
  if (Injected(FileOperation::Remove)) return false;
  const std::string native = U16ToUtf8(name);
  // Looked up before unlink, since afterwards the name no longer leads to the file.
  const int file = FileAtName(native);
  if (::unlink(native.c_str()) != 0) return false;
  NoteRemove(file, native);
  return true;
}

bool MakeOwnerWritable(const std::u16string& name) {
  const std::string native = U16ToUtf8(name);
  struct stat st {};
  if (::stat(native.c_str(), &st) != 0) return false;
  // Keeps all permission and special bits and adds only the owner's write bit.
  return ::chmod(native.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

std::u16string CurrentDirectory() { return Utf8ToU16(NativeCurrentDirectory()); }

std::u16string AbsolutePath(const std::u16string& name) {
  return Utf8ToU16(NativeAbsolutePath(U16ToUtf8(name)));
}

std::u16string TempDirectory() {
  const char* env = std::getenv("TMPDIR");
  // An unset or empty TMPDIR means /tmp. The result always ends in a separator, which TempName
  // needs because it only appends.
  std::string dir = env && *env ? env : "/tmp";
  if (dir.back() != '/') dir += '/';
  return Utf8ToU16(dir);
}

bool CreateFileExclusive(const std::u16string& name) {
  const std::string native = U16ToUtf8(name);
  // O_EXCL with O_NOFOLLOW makes creation fail on any existing name, links included. On failure
  // errno is left from open, and SystemTempFileName reads it.
  const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  NoteOpened(fd, native, true, false);
  ::close(fd);
  return true;
}

namespace {

// A name takes at most 3 prefix characters, up to 4 hex digits from the low 16 bits of the number,
// and .TMP.
constexpr size_t kTempPrefixLength = 3;
constexpr uint32_t kTempNumberMask = 0xFFFF;
constexpr int kRandomTempTries = 256;
constexpr char16_t kTempExtension[] = u".TMP";

// Writes the most significant digit first with no leading zeros: 0 gives "0" and 0x2A gives "2A".
std::u16string UpperHex(uint32_t value) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string out;
  do {
    out.insert(out.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return out;
}

std::u16string TempName(const std::u16string& directory, const std::u16string& prefix,
                        uint32_t number) {
  // directory must end with a separator. Example: /tmp/, prefix tagw and number 0x11A2B give
  // /tmp/tag1A2B.TMP.
  return directory + prefix.substr(0, kTempPrefixLength) + UpperHex(number & kTempNumberMask) +
         kTempExtension;
}

}  // namespace

std::u16string SystemTempFileName(const std::u16string& directory, const std::u16string& prefix,
                                  uint32_t unique) {
  // A nonzero unique only builds a name; no file is created and nothing is checked. Only its low
  // 16 bits are used, so 0x10000 yields the digit 0.
  if (unique != 0) return TempName(directory, prefix, unique);
  // Random numbers, so that nobody can tell the next name and plant
  // something there, and parallel runs seldom meet; a name in use is a
  // clash, and the next try draws again. Only a directory nearly full of
  // such names makes the walk through all 65535 numbers (0 is not one).
  std::random_device seed;
  for (int tries = 0; tries < kRandomTempTries; ++tries) {
    // seed() % 65535 + 1 lies in 1..65535. Only EEXIST moves on to another try; any other failure
    // gives up with an empty name.
    const std::u16string name = TempName(directory, prefix, seed() % kTempNumberMask + 1);
    if (CreateFileExclusive(name)) return name;
    if (errno != EEXIST) return std::u16string();
  }
  uint32_t number = seed() & kTempNumberMask;
  for (uint32_t tries = 0; tries < kTempNumberMask; ++tries) {
    // number % 65535 + 1 steps through 1..65535 in a cycle, so 65535 steps visit each number once;
    // a start of 0 or 65535 both give 1 first. Here any failure, not only EEXIST, moves on.
    number = number % kTempNumberMask + 1;
    const std::u16string name = TempName(directory, prefix, number);
    if (CreateFileExclusive(name)) return name;
  }
  // An empty name means no free number was found.
  return std::u16string();
}

// Returns the part before the last separator of an absolute name: /a/b gives /a, /a gives /, and
// /a/b/ gives /a/b. A relative or empty name gives an empty result.
std::u16string DrivePart(const std::u16string& name) {
  if (name.empty() || name[0] != u'/') return {};
  const size_t slash = name.find_last_of(u'/');
  return slash == 0 ? std::u16string(u"/") : name.substr(0, slash);
}

int64_t FileSystemSize(const std::u16string& path, std::u16string* root) {
  std::string dir = NativeAbsolutePath(U16ToUtf8(path));
  // Climbs to the nearest existing directory, so a path not yet made can still be measured. For
  // /data/new/x.bin with only /data present, it tries /data/new and then /data. The search starts
  // before a trailing separator, so /data/new/ climbs too.
  while (!NativeDirectoryExists(dir)) {
    const size_t slash = dir.find_last_of('/', dir.size() > 1 && dir.back() == '/' ? dir.size() - 2 : std::string::npos);
    if (slash == std::string::npos) return -1;
    dir = slash == 0 ? "/" : dir.substr(0, slash);
  }
  // root receives the directory that was measured, even when statvfs then fails.
  if (root) *root = Utf8ToU16(dir);
  struct statvfs vfs {};
  if (::statvfs(dir.c_str(), &vfs) != 0) return -1;
  // Total capacity (blocks times fragment size), not free space.
  return static_cast<int64_t>(vfs.f_blocks) * static_cast<int64_t>(vfs.f_frsize);
}

int64_t FileSystemBlockSize(const std::u16string& directory) {
  struct statvfs vfs {};
  if (::statvfs(U16ToUtf8(directory).c_str(), &vfs) != 0) return 0;
  // Preferred block size; 0 when statvfs fails.
  return static_cast<int64_t>(vfs.f_bsize);
}

// Every EBUSY gets the lock text, whatever call produced it; other values take the C library's
// text.
std::string ErrorText(int error) {
  // A lock held by another opener is how a sharing violation shows here.
  if (IsSharingViolation(error)) return "another program has it open and locked";
  return std::strerror(error);
}

}  // namespace tagwerk::platform

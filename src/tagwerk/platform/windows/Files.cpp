/*
 * Maps the platform file layer onto Windows. Files are opened as system handles and then wrapped
 * in C runtime descriptors, so callers hold plain int descriptors, and each operation turns one
 * back into its handle through HandleOf. Positioned reads and writes, sizing, reservation, syncing
 * and identity all work on that handle. Name checks, renames, path lookups and temporary names go
 * straight to the wide-character system calls after the UTF-16 names are widened. Errors are the
 * system's own numbers, which the Is... predicates and ErrorText interpret; operations Windows
 * lacks report NotSupported, zero or false.
 */
#include "tagwerk/platform/Files.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tagwerk/platform/Text.h"
#include "tagwerk/platform/windows/WinApi.h"

namespace tagwerk::platform {

namespace windows {

// A negative descriptor is answered without asking the C runtime, so a closed or never-opened slot
// maps straight to INVALID_HANDLE_VALUE.
HANDLE HandleOf(int fd) {
  return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace windows

namespace {

using windows::HandleOf;
using windows::Text;
using windows::Wide;

// The buffer sizes the path functions are asked with first (a path of
// MAX_PATH characters and its terminating zero).
constexpr DWORD kPathBuffer = MAX_PATH + 1;

DWORD Disposition(Access access) {
  switch (access) {
    case Access::Read:
    case Access::ReadWrite: return OPEN_EXISTING;
    case Access::CreateReadWrite: return CREATE_ALWAYS;
    case Access::OpenOrCreate: return OPEN_ALWAYS;
    case Access::CreateNew:
    case Access::CreateOnly:
    case Access::CreateUnnamed: return CREATE_NEW;
  }
  // Reached only for a value outside the enumeration; it then opens an existing file and never
  // creates one.
  return OPEN_EXISTING;
}

// The share modes as named: "others may read, nobody may write" for
// reading and for tag writing, none at all for the join's output and for
// temporary files.
DWORD ShareMode(Sharing sharing) {
  switch (sharing) {
    case Sharing::DenyWrite:
    case Sharing::DenyNone: return FILE_SHARE_READ;
    case Sharing::Exclusive: return 0;
  }
  return 0;
}

// Asks a path function that reports the length it needs when the buffer
// is too small (GetFullPathNameW, GetCurrentDirectoryW, GetTempPathW).
template <typename Ask>
std::wstring AskPath(Ask ask) {
  // The first try fits any classic path; longer ones take a second round.
  std::vector<wchar_t> buffer(kPathBuffer);
  for (;;) {
    // The function returns the length without the terminating zero when the text fits, and the
    // size it needs including that zero when it does not. So a length below the buffer size means
    // success. For example, a 300-character path asked with 261 returns 301, the buffer grows to
    // 302, and the next call returns 300.
    const DWORD length = ask(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return {};
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    // The loop asks again rather than trusting one resize, because the value, such as the current
    // directory, can change between the two calls.
    buffer.resize(length + 1);
  }
}

// Attributes of the file a name leads to: a symbolic link is followed to
// its target. INVALID_FILE_ATTRIBUTES when there is none.
DWORD TargetAttributes(const std::u16string& name) {
  if (name.empty()) return INVALID_FILE_ATTRIBUTES;
  const std::wstring wide = Wide(name);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  // A plain file or directory, or a missing name, is answered from the first query. Only a reparse
  // point needs its target opened.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return attributes;
  // Without FILE_FLAG_OPEN_REPARSE_POINT the open follows the link. Zero access rights are enough
  // to read its information, and backup semantics let a directory target be opened. A dangling
  // link fails here and counts as missing.
  const HANDLE target = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (target == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(target, &information) != FALSE;
  CloseHandle(target);
  return known ? information.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

// Repeats a transfer at an offset until count bytes are done, the file
// ends (reading) or a call fails; a failure after some bytes reports those.
template <typename Transfer, typename Pointer>
int64_t TransferAll(Transfer transfer, int fd, Pointer buffer, int64_t count, int64_t offset) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  // Each call moves at most 1 GiB so the count fits a DWORD. For example, 3 GiB takes three calls
  // of 1 GiB each.
  constexpr int64_t kMaxChunk = 1 << 30;
  int64_t done = 0;
  while (done < count) {
    const int64_t at = offset + done;
    // Each chunk names its own absolute position through the OVERLAPPED offset, split into low and
    // high 32 bits, so no separate seek has to come first.
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(at & 0xFFFFFFFF);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD chunk = static_cast<DWORD>(std::min(count - done, kMaxChunk));
    DWORD moved = 0;
    if (!transfer(handle, buffer + done, chunk, &moved, &position)) {
      // A read starting at or past the end of the file fails with this code instead of returning
      // zero bytes. Both cases end the loop with what was done so far.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return done > 0 ? done : -1;
    }
    // Zero bytes moved without an error also ends the loop, so the result can be smaller than
    // count. Only a failure before any byte moved gives -1.
    if (moved == 0) break;
    done += moved;
  }
  return done;
}

BOOL ReadChunk(HANDLE handle, char* buffer, DWORD count, DWORD* moved, OVERLAPPED* position) {
  return ReadFile(handle, buffer, count, moved, position);
}

BOOL WriteChunk(HANDLE handle, const char* buffer, DWORD count, DWORD* moved, OVERLAPPED* position) {
  return WriteFile(handle, buffer, count, moved, position);
}

// "C:\", "\\server\share\" of an absolute path; empty when it has neither.
std::wstring RootOf(const std::wstring& absolute) {
  // A drive-letter path gives "C:\" from "C:\music\a.mp3". Any other path goes through DrivePart,
  // so "\\srv\share\x" gives "\\srv\share\".
  if (absolute.size() >= 2 && absolute[1] == L':') return absolute.substr(0, 2) + L"\\";
  const std::u16string drive = DrivePart(Text(absolute));
  return drive.empty() ? std::wstring() : Wide(drive) + L"\\";
}

}  // namespace

OpenResult OpenFile(const std::u16string& name, Access access, Sharing sharing, bool noFollow) {
  OpenResult result;
  // Windows cannot create a file without a name. The request is refused before CreateFileW is
  // reached, which is why Disposition's CREATE_NEW for it is never used.
  if (access == Access::CreateUnnamed) {
    result.error = ERROR_NOT_SUPPORTED;
    return result;
  }
  // Every access except Read asks for writing as well.
  const DWORD rights = access == Access::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  // A temporary file is never opened through a link someone planted.
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (noFollow || access == Access::CreateNew
                                                   ? FILE_FLAG_OPEN_REPARSE_POINT
                                                   : 0);
  const HANDLE handle = CreateFileW(Wide(name).c_str(), rights, ShareMode(sharing), nullptr,
                                    Disposition(access), flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    result.error = static_cast<int>(GetLastError());
    return result;
  }
  // On success the descriptor owns the handle, and closing the descriptor closes the handle.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  // The handle still belongs to this function when the wrapping fails, so it is closed here to
  // avoid leaking it.
  if (fd < 0) {
    result.error = ERROR_TOO_MANY_OPEN_FILES;
    CloseHandle(handle);
    return result;
  }
  result.fd = fd;
  return result;
}

void CloseFile(int fd) {
  if (fd >= 0) _close(fd);  // closes the system handle too
}

// Returns 0 on success or a system error code. On a read error, bytes keeps what had been read
// before the failure.
int ReadWholeFile(const std::u16string& name, std::string& bytes) {
  constexpr DWORD kChunk = 64 * 1024;
  bytes.clear();
  const OpenResult file = OpenFile(name, Access::Read, Sharing::DenyWrite);
  if (file.fd < 0) return file.error;
  // Plain sequential reads, so that a pipe is read to its end too.
  const HANDLE handle = HandleOf(file.fd);
  std::vector<char> chunk(kChunk);
  int error = 0;
  for (;;) {
    DWORD got = 0;
    // A null OVERLAPPED reads from the current position, which pipes and devices need.
    if (!ReadFile(handle, chunk.data(), kChunk, &got, nullptr)) {
      const DWORD failure = GetLastError();
      // A broken pipe is how a pipe reports that its writer has closed, so it is treated as the
      // end of the data, not as an error.
      if (failure != ERROR_BROKEN_PIPE && failure != ERROR_HANDLE_EOF) error = static_cast<int>(failure);
      break;
    }
    if (got == 0) break;
    bytes.append(chunk.data(), got);
  }
  CloseFile(file.fd);
  return error;
}

int64_t ReadAt(int fd, void* buffer, int64_t count, int64_t offset) {
  return TransferAll(ReadChunk, fd, static_cast<char*>(buffer), count, offset);
}

int64_t WriteAt(int fd, const void* buffer, int64_t count, int64_t offset) {
  return TransferAll(WriteChunk, fd, static_cast<const char*>(buffer), count, offset);
}

int64_t FileSizeOf(int fd) {
  LARGE_INTEGER size{};
  // Returns -1 when the descriptor has no handle or the size query fails.
  if (!GetFileSizeEx(HandleOf(fd), &size)) return -1;
  return size.QuadPart;
}

bool TruncateFile(int fd, int64_t size) {
  const HANDLE handle = HandleOf(fd);
  LARGE_INTEGER position{};
  position.QuadPart = size;
  // Moves the handle's file pointer to size and cuts or extends the file there; the pointer stays
  // at size afterwards.
  return SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

int LastError() { return static_cast<int>(GetLastError()); }

Support ReserveSpace(int fd, int64_t size, int* error) {
  // A zero or negative size needs no reservation and counts as done.
  if (size <= 0) return Support::Done;
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = size;
  if (SetFileInformationByHandle(HandleOf(fd), FileAllocationInfo, &allocation, sizeof allocation))
    return Support::Done;
  // Only a full disk is a real failure. Any other refusal is taken as the file system not
  // supporting reservation. The error code is stored only when the caller passes a place for it.
  const DWORD failure = GetLastError();
  if (error) *error = static_cast<int>(failure);
  return failure == ERROR_DISK_FULL || failure == ERROR_HANDLE_DISK_FULL ? Support::Failed
                                                                         : Support::NotSupported;
}

// Windows has no way to insert or take away a range of a file.
Support InsertRange(int, int64_t, int64_t, int*) { return Support::NotSupported; }
Support CollapseRange(int, int64_t, int64_t, int*) { return Support::NotSupported; }
// Zero here matches what FileSystemBlockSize returns when the cluster size cannot be learnt.
int64_t BlockSizeOf(int) { return 0; }

Support SyncFile(int fd, int* error) {
  if (FlushFileBuffers(HandleOf(fd))) return Support::Done;
  if (error) *error = static_cast<int>(GetLastError());
  return Support::Failed;
}

// Windows has no copy between two open handles at offsets; the caller's
// bounded buffer does it.
int64_t CopyFileRange(int, int64_t, int, int64_t, int64_t) { return 0; }

bool NameTaken(const std::u16string& name) {
  // Any entry counts, a directory included. A link is judged by itself, not by its target, so a
  // dangling link is taken even though FileExists reports it missing.
  return GetFileAttributesW(Wide(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool DirectoryWritable(const std::u16string& directory) {
  // The probe name is appended directly, so directory is expected to end with a separator, as
  // TempDirectory's result does.
  const std::wstring probe = Wide(directory) + L".tonleim-probe";
  const HANDLE handle = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  // A probe already present at that name counts as writable. The delete-on-close flag removes a
  // new probe as soon as the handle closes.
  if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS;
  CloseHandle(handle);
  return true;
}

bool RenameOver(const std::u16string& from, const std::u16string& to) {
  // With write-through, the call returns only once the move has reached the disk. An existing
  // target is replaced.
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool RenameNoReplace(const std::u16string& from, const std::u16string& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
}

// Matches OpenFile's refusal of Access::CreateUnnamed.
bool CanLinkUnnamed() { return false; }

Support LinkUnnamed(int, const std::u16string&, int*) { return Support::NotSupported; }

// Directory entries need no separate sync here, so success is reported without doing anything.
Support SyncDirectory(const std::u16string&, int*) { return Support::Done; }

bool IdentityOf(int fd, uint64_t& device, uint64_t& index) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(HandleOf(fd), &information)) return false;
  device = information.dwVolumeSerialNumber;
  // The volume serial and the 64-bit file index together identify one file. For example, a high
  // part of 1 and a low part of 2 give index 0x100000002.
  index = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  return true;
}

bool IdentityOfName(const std::u16string& name, uint64_t& device, uint64_t& index) {
  if (name.empty()) return false;
  // Opened for no access at all: asking who it is needs no right to read.
  const HANDLE handle = CreateFileW(Wide(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // Backup semantics let a directory be opened as well, and links are followed to their target.
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(handle, &information) != FALSE;
  CloseHandle(handle);
  if (!known) return false;
  device = information.dwVolumeSerialNumber;
  index = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  return true;
}

// Devices (NUL, CON, COM1) and pipes are no disk files.
bool IsRegularFile(int fd) { return GetFileType(HandleOf(fd)) == FILE_TYPE_DISK; }

bool IsSharingViolation(int error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool IsNotFound(int error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool IsOutOfSpace(int error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

bool IsOutOfSpaceText(const std::u16string& reason) {
  // Matches only text produced by ErrorText for the two disk-full codes, in the same system
  // language. An empty reason never matches.
  return !reason.empty() && (reason == Utf8ToU16(ErrorText(ERROR_DISK_FULL)) ||
                             reason == Utf8ToU16(ErrorText(ERROR_HANDLE_DISK_FULL)));
}

bool FileExists(const std::u16string& name) {
  const DWORD attributes = TargetAttributes(name);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ExistsAsNonDirectory(const std::u16string& name) { return FileExists(name); }

bool DirectoryExists(const std::u16string& name) {
  const DWORD attributes = TargetAttributes(name);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool RemoveFile(const std::u16string& name) { return DeleteFileW(Wide(name).c_str()) != FALSE; }

bool MakeOwnerWritable(const std::u16string& name) {
  // FILE_ATTRIBUTE_NORMAL clears every settable attribute, read-only among them.
  return SetFileAttributesW(Wide(name).c_str(), FILE_ATTRIBUTE_NORMAL) != FALSE;
}

std::u16string AbsolutePath(const std::u16string& name) {
  // An empty name is taken as ".", so the result is the current directory.
  const std::wstring wide = Wide(name.empty() ? u"." : name);
  const std::wstring full = AskPath([&](DWORD size, wchar_t* buffer) {
    return GetFullPathNameW(wide.c_str(), size, buffer, nullptr);
  });
  // When the system cannot resolve the name, the name is returned unchanged rather than empty.
  return full.empty() ? name : Text(full);
}

std::u16string CurrentDirectory() {
  return Text(AskPath([](DWORD size, wchar_t* buffer) { return GetCurrentDirectoryW(size, buffer); }));
}

std::u16string TempDirectory() {
  std::u16string directory =
      Text(AskPath([](DWORD size, wchar_t* buffer) { return GetTempPathW(size, buffer); }));
  if (directory.empty()) directory = CurrentDirectory();
  // The current directory normally lacks the trailing backslash that GetTempPathW gives, so one is
  // added. If both lookups fail, the result is only the separator.
  if (directory.empty() || directory.back() != kPathSeparator) directory += kPathSeparator;
  return directory;
}

bool CreateFileExclusive(const std::u16string& name) {
  const HANDLE handle =
      CreateFileW(Wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  // Returns straight after the failed CreateFileW, so a caller's GetLastError still sees why the
  // creation failed, such as ERROR_FILE_EXISTS.
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

// The system's rule: the directory, up to three characters of the prefix,
// the number in hexadecimal and ".TMP". With unique 0 the number is drawn
// at random (the system's own choice follows the clock, which anyone can
// tell in advance) and the file created anew, never through a link; a
// name in use is a clash, and the next try draws again.
std::u16string SystemTempFileName(const std::u16string& directory, const std::u16string& prefix,
                                  uint32_t unique) {
  constexpr int kRandomTries = 256;
  constexpr uint32_t kNumberMask = 0xFFFF;
  auto nameFor = [&](uint32_t number) -> std::u16string {
    wchar_t name[MAX_PATH + 1] = {};
    // With a nonzero number the system only forms the name and creates nothing. An empty result
    // means the name could not be formed.
    if (GetTempFileNameW(Wide(directory).c_str(), Wide(prefix).c_str(), number, name) == 0) return {};
    return Text(name, wcslen(name));
  };
  // A caller-given number yields the bare name. The file is not created, and its existence is not
  // checked.
  if (unique != 0) return nameFor(unique);
  std::random_device seed;
  for (int tries = 0; tries < kRandomTries; ++tries) {
    // The number falls in 1 to 65535. For example, a draw of 65535 gives 0 plus 1, which is 1.
    // Zero is avoided because it would hand the choice back to the system.
    const std::u16string name = nameFor(seed() % kNumberMask + 1);
    if (name.empty()) return name;
    if (CreateFileExclusive(name)) return name;
    const DWORD failure = GetLastError();
    // Any failure other than a name clash gives up with an empty name.
    if (failure != ERROR_FILE_EXISTS && failure != ERROR_ALREADY_EXISTS) return {};
  }
  // After 256 clashes the system picks the number itself and creates the file.
  return nameFor(0);
}

std::u16string DrivePart(const std::u16string& name) {
  // "c:\x" gives "c:". The letter must be ASCII.
  if (name.size() >= 2 && name[1] == u':' &&
      ((name[0] >= u'A' && name[0] <= u'Z') || (name[0] >= u'a' && name[0] <= u'z')))
    return name.substr(0, 2);
  const auto separator = [](char16_t c) { return c == u'\\' || c == u'/'; };
  if (name.size() < 3 || !separator(name[0]) || !separator(name[1])) return {};
  // \\server\share: up to the separator behind the share (or the end).
  size_t at = 2;
  while (at < name.size() && !separator(name[at])) ++at;
  // "\\srv" has no separator after the server and "\\\x" has an empty server; both give no drive.
  if (at == 2 || at >= name.size()) return {};
  size_t end = at + 1;
  while (end < name.size() && !separator(name[end])) ++end;
  // "\\srv\share\dir" stops at the backslash after "share" and gives "\\srv\share". "\\srv\" has
  // an empty share and gives nothing.
  return end == at + 1 ? std::u16string() : name.substr(0, end);
}

int64_t FileSystemSize(const std::u16string& path, std::u16string* root) {
  const std::u16string absolute = AbsolutePath(path);
  const std::wstring drive = RootOf(Wide(absolute));
  // Root is filled in before the size query, so it is set even when -1 is returned. It has no
  // trailing separator.
  if (root) *root = DrivePart(absolute);
  if (drive.empty()) return -1;
  ULARGE_INTEGER available{};
  ULARGE_INTEGER total{};
  if (!GetDiskFreeSpaceExW(drive.c_str(), &available, &total, nullptr)) return -1;
  // The total size of the volume, not the space still free.
  return static_cast<int64_t>(total.QuadPart);
}

int64_t FileSystemBlockSize(const std::u16string& directory) {
  DWORD sectorsPerCluster = 0;
  DWORD bytesPerSector = 0;
  DWORD freeClusters = 0;
  DWORD totalClusters = 0;
  if (!GetDiskFreeSpaceW(Wide(directory).c_str(), &sectorsPerCluster, &bytesPerSector,
                         &freeClusters, &totalClusters))
    return 0;
  // The cluster size, for example 8 sectors of 512 bytes giving 4096. Zero means it could not be
  // learnt.
  return static_cast<int64_t>(sectorsPerCluster) * bytesPerSector;
}

std::string ErrorText(int error) {
  wchar_t* text = nullptr;
  // The system allocates the text, and LocalFree releases it. Inserts are ignored because no
  // arguments are supplied, and language 0 lets the system choose.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string message = length > 0 && text ? Text(text, length) : std::u16string();
  if (text) LocalFree(text);
  // System messages end in a line break, which is cut off along with trailing blanks.
  while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r' || message.back() == u' '))
    message.pop_back();
  // An unknown code still yields a message, for example "System error 1234".
  if (message.empty()) message = u"System error " + Utf8ToU16(std::to_string(error));
  return U16ToUtf8(message);
}

}  // namespace tagwerk::platform

/*
 * Implements the stream family: exact transfers and copies on the base class, a file stream over a
 * platform file descriptor, a vector-backed memory stream, and free functions that copy between
 * streams. The file stream keeps its own position and uses positioned platform reads and writes.
 * Small reads are served from two 64 KiB buffers that FillBuffer fills in turn; large reads go
 * straight into the caller's memory. Every change to the file (a write, a new size, a shift, a
 * copy into it) first passes MayChange, which runs the before-change hook, and then drops the
 * buffers and the cached size. Failures store the system error number in lastError_ for
 * LastErrorText, and the read buffers pass through thread-local spares from one stream to the
 * next.
 */
#include "tagwerk/io/Streams.h"

#include <algorithm>
#include <cstring>

#include "tagwerk/platform/FileCopy.h"
#include "tagwerk/platform/Files.h"
#include "tagwerk/platform/Text.h"

namespace tagwerk {

namespace {

// Copies go through a bounded buffer; no stream is read whole.
constexpr int64_t kCopyBufferSize = 1024 * 1024;

// Computes a target without checking it; every caller rejects a negative result. For example,
// offset -10 from the end of a 100-byte stream gives 90. An origin outside the three enumerators
// keeps the current position.
int64_t TargetPosition(int64_t offset, TSeekOrigin origin, int64_t current, int64_t size) {
  switch (origin) {
    case TSeekOrigin::soBeginning: return offset;
    case TSeekOrigin::soCurrent: return current + offset;
    case TSeekOrigin::soEnd: return size + offset;
  }
  return current;
}

// The read buffers of the last file stream closed, kept for the next one. A
// program that reads many files in turn would otherwise take them from the
// heap and hand them back for every file; giving the top of the heap back
// to the system and taking it again costs more than reading a tag.
std::unique_ptr<uint8_t[]>& SpareReadBuffer(int index) {
  // Thread-local, so two threads never get the same buffer; there is one slot per read-buffer
  // index.
  static thread_local std::unique_ptr<uint8_t[]> spare[2];
  return spare[index];
}

// A file no larger than a read buffer is read at once. At the end of a
// larger one a buffer reaches back this far: the trailing tags are looked
// at from several offsets in turn.
constexpr int64_t kTailReach = 8 * 1024;

}  // namespace

void TStream::ReadBuffer(void* buffer, int64_t count) {
  // A count of 0 succeeds without calling Read; any shorter transfer throws, even a partial one.
  if (count != 0 && Read(buffer, count) != count) throw EReadError();
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError();
}

void TStream::CopyFrom(TStream& source, int64_t count) {
  if (count <= 0) return;
  // The buffer is at most 1 MiB and smaller when count is: copying 300 bytes allocates 300 bytes.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(count, kCopyBufferSize)));
  while (count > 0) {
    const int64_t chunk = std::min<int64_t>(count, static_cast<int64_t>(buffer.size()));
    // ReadBuffer throws when the source ends early, after earlier chunks have already been written
    // to this stream.
    source.ReadBuffer(buffer.data(), chunk);
    WriteBuffer(buffer.data(), chunk);
    count -= chunk;
  }
}

// ---------------------------------------------------------------- file stream

TFileStream::TFileStream(const std::u16string& fileName, TFileMode mode, bool noFollow)
    : fileName_(fileName) {
  // These defaults are for ReadShareDenyWrite; every other mode overrides both.
  platform::Access access = platform::Access::Read;
  platform::Sharing sharing = platform::Sharing::DenyWrite;
  switch (mode) {
    case TFileMode::ReadShareDenyWrite: break;
    case TFileMode::ReadWriteShareDenyWrite:
      access = platform::Access::ReadWrite;
      sharing = platform::Sharing::DenyNone;
      break;
    case TFileMode::ReadWriteExclusive:
      access = platform::Access::ReadWrite;
      sharing = platform::Sharing::Exclusive;
      break;
    case TFileMode::CreateExclusive:
      access = platform::Access::CreateReadWrite;
      sharing = platform::Sharing::Exclusive;
      break;
    case TFileMode::OpenOrCreateExclusive:
      access = platform::Access::OpenOrCreate;
      sharing = platform::Sharing::Exclusive;
      break;
    case TFileMode::CreateNew:
      access = platform::Access::CreateNew;
      sharing = platform::Sharing::Exclusive;
      break;
    case TFileMode::CreateOnlyExclusive:
      access = platform::Access::CreateOnly;
      sharing = platform::Sharing::Exclusive;
      break;
    case TFileMode::CreateUnnamed:
      access = platform::Access::CreateUnnamed;
      sharing = platform::Sharing::Exclusive;
      break;
  }
  const platform::OpenResult opened = platform::OpenFile(fileName, access, sharing, noFollow);
  if (opened.fd < 0) {
    // Exception messages are UTF-8 byte strings.
    const std::string nativeName = platform::U16ToUtf8(fileName);
    const std::string reason = platform::ErrorText(opened.error);
    // The creating modes report EFCreateError and the rest EFOpenError; each carries the full
    // message and the bare reason separately.
    if (mode == TFileMode::CreateExclusive || mode == TFileMode::OpenOrCreateExclusive ||
        mode == TFileMode::CreateNew || mode == TFileMode::CreateOnlyExclusive ||
        mode == TFileMode::CreateUnnamed)
      throw EFCreateError("Cannot create file \"" + nativeName + "\". " + reason, reason);
    throw EFOpenError("Cannot open file \"" + nativeName + "\". " + reason, reason);
  }
  fd_ = opened.fd;
  // Only the read-only, deny-write mode may cache the size, because no writer can change it while
  // the stream is open.
  sizeFixed_ = mode == TFileMode::ReadShareDenyWrite;
  // Takes over the spare buffers left by the last stream closed on this thread. They may be null,
  // and FillBuffer then allocates them.
  for (int i = 0; i < 2; ++i) buffers_[i].bytes = std::move(SpareReadBuffer(i));
}

TFileStream::~TFileStream() {
  platform::CloseFile(fd_);
  // Only allocated buffers go back. The spare slot was emptied when this stream took it, so a null
  // buffer must not overwrite a spare that another stream has returned since.
  for (int i = 0; i < 2; ++i)
    if (buffers_[i].bytes) SpareReadBuffer(i) = std::move(buffers_[i].bytes);
}

namespace {

TStreamSupport Answer(platform::Support support) {
  switch (support) {
    case platform::Support::Done: return TStreamSupport::Done;
    case platform::Support::NotSupported: return TStreamSupport::NotSupported;
    case platform::Support::Failed: return TStreamSupport::Failed;
  }
  // Reached only for a value outside the enumerators.
  return TStreamSupport::Failed;
}

}  // namespace

// A hit marks that buffer as last used, so the next FillBuffer overwrites the other one.
TFileStream::TReadBuffer* TFileStream::BufferHolding(int64_t position) {
  for (int i = 0; i < 2; ++i) {
    if (buffers_[i].Holds(position)) {
      lastUsed_ = i;
      return &buffers_[i];
    }
  }
  return nullptr;
}

int64_t TFileStream::FixedSize() {
  // A negative answer is kept in fixedSize_ but still counts as unknown, so the system is asked
  // again on the next call.
  if (sizeFixed_ && fixedSize_ < 0) fixedSize_ = platform::FileSizeOf(fd_);
  return sizeFixed_ ? fixedSize_ : -1;
}

bool TFileStream::FillBuffer(int64_t position) {
  int64_t start = position;
  int64_t wanted = kBufferSize;
  // A plain read never throws: a size the system cannot tell reads as if
  // the size were not fixed.
  if (const int64_t size = FixedSize(); size >= 0) {
    // There is nothing to read at or past the end.
    if (position >= size) return false;
    // For example, a 50 KiB file loads whole from 0. In a 1 MiB file, position size-100 is within
    // 8 KiB of the end, so start becomes size-8192 and wanted is 8192. Nearby earlier offsets then
    // hit the same buffer. Elsewhere start stays at position, and wanted is min(64 KiB,
    // size-position).
    if (size <= kBufferSize) start = 0;
    else if (size - position < kTailReach) start = size - kTailReach;
    wanted = std::min(kBufferSize, size - start);  // no read that can only meet the end
  }
  // Switches to the buffer not used last and keeps the other one, for example a buffer at the
  // file's start while the tail is read.
  lastUsed_ = 1 - lastUsed_;
  TReadBuffer& buffer = buffers_[lastUsed_];
  // Allocated only on first use and then reused for every fill.
  if (!buffer.bytes) buffer.bytes.reset(new uint8_t[kBufferSize]);
  const int64_t n = platform::ReadAt(fd_, buffer.bytes.get(), wanted, start);
  // A failed read leaves length 0, so Holds is false and the caller's loop stops.
  if (n < 0) lastError_ = platform::LastError();
  buffer.start = start;
  buffer.length = n > 0 ? n : 0;
  return buffer.Holds(position);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  // ReadAt can set a negative offset as the position; such a read returns 0.
  if (count <= 0 || position_ < 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    if (const TReadBuffer* held = BufferHolding(position_)) {
      const int64_t offset = position_ - held->start;
      // n is positive because Holds guarantees offset < length.
      const int64_t n = std::min(count - done, held->length - offset);
      std::memcpy(out + done, held->bytes.get() + offset, static_cast<size_t>(n));
      done += n;
      position_ += n;
      continue;
    }
    int64_t rest = count - done;
    // A remainder of at least 64 KiB is read straight into the caller's memory; a smaller
    // remainder fills a buffer, and the next pass copies from it.
    if (rest >= kBufferSize) {  // large reads bypass the buffers
      // Clipped to the fixed size, so a read past the end gives rest 0, n 0, and the loop stops.
      if (const int64_t size = FixedSize(); size >= 0) rest = std::min(rest, size - position_);
      const int64_t n = rest > 0 ? platform::ReadAt(fd_, out + done, rest, position_) : 0;
      if (n < 0) lastError_ = platform::LastError();
      // End of file or a failure returns the bytes read so far.
      if (n <= 0) break;
      done += n;
      position_ += n;
      continue;
    }
    if (!FillBuffer(position_)) break;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  // A refused hook gives a zero count, which WriteBuffer turns into EWriteError.
  if (count <= 0 || position_ < 0 || !MayChange()) return 0;
  // Drops the buffers first so bytes read before the write are not served after it.
  DropBuffer();
  const int64_t n = platform::WriteAt(fd_, buffer, count, position_);
  // A transfer that stopped part way still has the failing call's error.
  if (n < count) lastError_ = platform::LastError();
  // A partial write still moves the position by the bytes written.
  if (n <= 0) return 0;
  position_ += n;
  return n;
}

int64_t TFileStream::ReadAt(void* buffer, int64_t count, int64_t offset) {
  // Borrows position_ so that Read's buffering applies at the offset, then restores it.
  const int64_t kept = position_;
  position_ = offset;
  const int64_t n = Read(buffer, count);
  position_ = kept;
  return n;
}

int64_t TFileStream::WriteAt(const void* buffer, int64_t count, int64_t offset) {
  const int64_t kept = position_;
  position_ = offset;
  const int64_t n = Write(buffer, count);
  position_ = kept;
  return n;
}

bool TFileStream::Identity(uint64_t& device, uint64_t& index) const {
  return platform::IdentityOf(fd_, device, index);
}

bool TFileStream::IsRegularFile() const { return platform::IsRegularFile(fd_); }

TStreamSupport TFileStream::LinkAs(const std::u16string& name) {
  // The platform call records its failure in lastError_ for LastErrorText.
  return Answer(platform::LinkUnnamed(fd_, name, &lastError_));
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  // The size is asked only for seeks from the end; Size throws EReadError when the system cannot
  // tell it.
  const int64_t size = origin == TSeekOrigin::soEnd ? Size() : 0;
  const int64_t target = TargetPosition(offset, origin, position_, size);
  if (target < 0) return -1;  // the position stays where it was
  position_ = target;
  return position_;
}

int64_t TFileStream::Size() {
  // fixedSize_ is set only when sizeFixed_ holds, so other modes ask the system on every call.
  if (fixedSize_ >= 0) return fixedSize_;
  const int64_t size = platform::FileSizeOf(fd_);
  if (size < 0) throw EReadError();
  if (sizeFixed_) fixedSize_ = size;
  return size;
}

void TFileStream::SetSize(int64_t newSize) {
  // A negative size or a refused hook throws the bare EWriteError.
  if (newSize < 0 || !MayChange()) throw EWriteError();
  DropBuffer();
  if (!platform::TruncateFile(fd_, newSize)) {
    lastError_ = platform::LastError();
    const std::string reason = platform::ErrorText(lastError_);
    throw EWriteError("Cannot change the size of \"" + platform::U16ToUtf8(fileName_) + "\". " +
                          reason,
                      reason);
  }
  // Keeps the position inside the new size; a position beyond it is pulled back to the new end.
  if (position_ > newSize) position_ = newSize;
}

bool TFileStream::MayChange() {
  if (!beforeChange_) return true;
  // Taken out first: the call may itself change the file.
  const std::function<bool()> call = std::move(beforeChange_);
  beforeChange_ = nullptr;
  // Once accepted, the hook stays cleared and never runs again. Once refused, it is put back, so
  // the next change asks again.
  if (call()) return true;
  beforeChange_ = call;
  return false;
}

TStreamSupport TFileStream::ReserveSpace(int64_t size) {
  // Does not pass MayChange, because reserving space changes neither the bytes nor the size.
  return Answer(platform::ReserveSpace(fd_, size, &lastError_));
}

TStreamSupport TFileStream::InsertAtFront(int64_t length) {
  // Shifting bytes invalidates every buffered offset, so the buffers are dropped after the hook
  // allows the change.
  if (!MayChange()) return TStreamSupport::Failed;
  DropBuffer();
  return Answer(platform::InsertRange(fd_, 0, length, &lastError_));
}

TStreamSupport TFileStream::CollapseAtFront(int64_t length) {
  if (!MayChange()) return TStreamSupport::Failed;
  DropBuffer();
  return Answer(platform::CollapseRange(fd_, 0, length, &lastError_));
}

int64_t TFileStream::InsertionUnit() { return platform::BlockSizeOf(fd_); }

TStreamSupport TFileStream::FlushToDisk() { return Answer(platform::SyncFile(fd_, &lastError_)); }

std::u16string TFileStream::LastErrorText() const {
  // A value of 0 means no failure was recorded. ErrorText gives UTF-8, which is converted to the
  // library's UTF-16.
  return lastError_ == 0 ? std::u16string() : platform::Utf8ToU16(platform::ErrorText(lastError_));
}

// -------------------------------------------------------------- memory stream

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  const int64_t size = Size();
  // Reading at or past the end gives 0.
  if (count <= 0 || position_ < 0 || position_ >= size) return 0;
  const int64_t n = std::min(count, size - position_);
  std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0 || position_ < 0) return 0;
  const int64_t end = position_ + count;
  // For example, with size 10, position 20 and a 4-byte write, the data grows to 24 bytes and
  // bytes 10 to 19 are zero.
  if (end > Size()) data_.resize(static_cast<size_t>(end));  // a gap reads as zeros
  std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t target = TargetPosition(offset, origin, position_, Size());
  if (target < 0) return -1;
  position_ = target;
  return position_;
}

void TMemoryStream::SetSize(int64_t newSize) {
  if (newSize < 0) throw EWriteError();
  data_.resize(static_cast<size_t>(newSize));
  if (position_ > newSize) position_ = newSize;
}

void TMemoryStream::Clear() {
  data_.clear();
  // Also asks the vector to give back its capacity, not just its contents.
  data_.shrink_to_fit();
  position_ = 0;
}

namespace {

int64_t CopyThroughBuffer(TStream& source, TStream& destination, int64_t count) {
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(count, kCopyBufferSize)));
  int64_t done = 0;
  while (done < count) {
    const int64_t chunk = std::min<int64_t>(count - done, static_cast<int64_t>(buffer.size()));
    // A source that gives 0 ends the copy. Only bytes the destination accepted are counted, and a
    // short write stops the loop.
    const int64_t got = source.Read(buffer.data(), chunk);
    if (got <= 0) break;
    const int64_t put = destination.Write(buffer.data(), got);
    if (put > 0) done += put;
    if (put != got) break;
  }
  return done;
}

}  // namespace

int64_t CopyStreamData(TStream& source, TStream& destination, int64_t count) {
  if (count <= 0) return 0;
  auto* from = dynamic_cast<TFileStream*>(&source);
  auto* to = dynamic_cast<TFileStream*>(&destination);
  // With a negative position the buffered path copies nothing, since the file stream's Read and
  // Write return 0 there.
  if (from == nullptr || to == nullptr || from->position_ < 0 || to->position_ < 0)
    return CopyThroughBuffer(source, destination, count);
  // A refused hook copies nothing and records no error.
  if (!to->MayChange()) return 0;
  to->DropBuffer();  // the kernel writes past it
  const int64_t done =
      platform::CopyFileData(from->fd_, from->position_, to->fd_, to->position_, count);
  // The failing call's error: a write refused (a full disk) or a read.
  if (done < count) to->lastError_ = from->lastError_ = platform::LastError();
  // Both positions move on by what was copied, even on a partial copy.
  from->position_ += done;
  to->position_ += done;
  return done;
}

int64_t CopyFileBytes(TFileStream& source, int64_t sourceOffset, TFileStream& destination,
                      int64_t destinationOffset, int64_t count) {
  // Works like the kernel path of CopyStreamData, but neither stream's position moves.
  if (count <= 0 || !destination.MayChange()) return 0;
  destination.DropBuffer();  // the kernel writes past it
  const int64_t done = platform::CopyFileData(source.fd_, sourceOffset, destination.fd_, destinationOffset, count);
  if (done < count) destination.lastError_ = source.lastError_ = platform::LastError();
  return done;
}

// For example, at position 100 in a 300-byte stream the stream keeps its first 100 bytes.
void TruncateStream(TStream& stream) { stream.SetSize(stream.Position()); }

}  // namespace tagwerk

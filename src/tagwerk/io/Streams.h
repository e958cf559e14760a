// The stream family of the tag library: a file stream over the platform's
// share-mode opens, and a memory stream. A caller may plug in a stream of
// its own: every change of a stream's size goes through its virtual
// operations, so the library treats any stream as it treats its own.
//
// Read/Write transfer what they can and report the count ("plain");
// ReadBuffer/WriteBuffer throw EReadError/EWriteError on a short transfer
// ("exact").
//
// Thread safety: a stream belongs to one thread at a time (its position
// is state even for a read). Different streams may be used on different
// threads at once, also on the same file when all of them only read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tagwerk/support/Exceptions.h"

namespace tagwerk {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// The answer of a stream operation that not every stream can do.
enum class TStreamSupport {
  Done,          // it was done
  NotSupported,  // this stream (or its file system) cannot do it; nothing changed
  Failed,        // it was tried and failed (a full disk, an I/O error); nothing changed
};

class TStream {
 public:
  virtual ~TStream() = default;

  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size() = 0;
  virtual void SetSize(int64_t newSize) = 0;

  // What a writer uses to change a file safely and cheaply where the stream
  // allows it; a stream that cannot answers NotSupported and the writer
  // moves the bytes itself.
  //
  // Makes sure the stream can grow to size bytes without running out of
  // space, without changing its size.
  virtual TStreamSupport ReserveSpace(int64_t /*size*/) { return TStreamSupport::NotSupported; }
  // Inserts length bytes (zeros) at the start; what was there moves back by
  // length. Streams that can only do it in whole blocks answer
  // NotSupported for other lengths (see InsertionUnit).
  virtual TStreamSupport InsertAtFront(int64_t /*length*/) { return TStreamSupport::NotSupported; }
  // Takes length bytes away from the start; the rest moves to the front.
  virtual TStreamSupport CollapseAtFront(int64_t /*length*/) { return TStreamSupport::NotSupported; }
  // The unit InsertAtFront and CollapseAtFront take lengths in; 0 when
  // they are not supported at all.
  virtual int64_t InsertionUnit() { return 0; }
  // Puts everything written so far on the disk.
  virtual TStreamSupport FlushToDisk() { return TStreamSupport::NotSupported; }
  // The system's description of the last failed operation, empty when the
  // stream has none to give.
  virtual std::u16string LastErrorText() const { return std::u16string(); }

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies exactly count bytes from the source's position to this stream's
  // position; a count of 0 copies nothing. Throws on a short transfer.
  void CopyFrom(TStream& source, int64_t count);
};

// How a file stream opens its file.
enum class TFileMode {
  ReadShareDenyWrite,       // read only; others may read, nobody may write
  ReadWriteShareDenyWrite,  // read and write; others may read (exclusive on POSIX)
  ReadWriteExclusive,       // read and write; no other opener
  CreateExclusive,          // created or emptied; read and write; no other opener
  // Created when missing, never emptied: a file cut to zero is flushed to
  // disk when it is closed, which makes writing it slow.
  OpenOrCreateExclusive,
  CreateNew,                // created anew (never an existing name or a link),
                            // owner-only; read and write; no other opener
  CreateOnlyExclusive,      // created here and now with the usual permissions; fails
                            // when the name exists; read and write; no other opener
  CreateUnnamed,            // a file without a name in the directory given as
                            // the name; gone when closed (where the system has it)
};

class TFileStream : public TStream {
 public:
  // Throws EFOpenError (EFCreateError for the creating modes) when the file
  // cannot be opened or its lock cannot be had. noFollow refuses a symbolic
  // link as the last component.
  TFileStream(const std::u16string& fileName, TFileMode mode, bool noFollow = false);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  void SetSize(int64_t newSize) override;
  TStreamSupport ReserveSpace(int64_t size) override;
  TStreamSupport InsertAtFront(int64_t length) override;
  TStreamSupport CollapseAtFront(int64_t length) override;
  int64_t InsertionUnit() override;
  TStreamSupport FlushToDisk() override;
  std::u16string LastErrorText() const override;

  // Read and write at an offset, the position left where it was. Every
  // transfer into the file goes through this stream (or CopyFileBytes),
  // so nothing read before a change is served after it.
  int64_t ReadAt(void* buffer, int64_t count, int64_t offset);
  int64_t WriteAt(const void* buffer, int64_t count, int64_t offset);

  // The file's identity (device and inode; Windows: volume serial number
  // and file index); false when the system cannot tell.
  bool Identity(uint64_t& device, uint64_t& index) const;
  // False for a device, a pipe or a terminal opened by name.
  bool IsRegularFile() const;
  // Gives a file opened with CreateUnnamed its name (which must be free).
  TStreamSupport LinkAs(const std::u16string& name);

  const std::u16string& FileName() const { return fileName_; }

  // Called once before the first change of the file's bytes or size through
  // this stream (a write, a copy into it, a new size, a shift); a false
  // answer refuses the change. A write transaction puts its record on the
  // disk here, so that no caller can change the file before it.
  void SetBeforeChange(std::function<bool()> beforeChange) { beforeChange_ = std::move(beforeChange); }

 private:
  friend int64_t CopyStreamData(TStream& source, TStream& destination, int64_t count);
  friend int64_t CopyFileBytes(TFileStream& source, int64_t sourceOffset, TFileStream& destination,
                               int64_t destinationOffset, int64_t count);

  // Reads go through two buffers so that scans stepping one byte at a time
  // do not cost one system call per step, and a reader that looks at the
  // start and the end of a file in turn (the tags at both ends) keeps both.
  static constexpr int64_t kBufferSize = 64 * 1024;
  struct TReadBuffer {
    // Left uninitialised: a read of a few bytes touches a few pages only.
    std::unique_ptr<uint8_t[]> bytes;
    int64_t start = 0;
    int64_t length = 0;
    bool Holds(int64_t position) const { return position >= start && position < start + length; }
  };
  // After a change through this stream nothing read before holds.
  void DropBuffer() {
    for (auto& buffer : buffers_) buffer.length = 0;
    fixedSize_ = -1;
  }
  // Runs the before-change call once; false when it refused the change.
  bool MayChange();
  TReadBuffer* BufferHolding(int64_t position);
  // The size when it cannot change while the stream is open and the system
  // tells it, else -1.
  int64_t FixedSize();
  // Fills the buffer not used last with bytes around position; false when
  // there is nothing to read there.
  bool FillBuffer(int64_t position);

  std::u16string fileName_;
  int fd_ = -1;
  int lastError_ = 0;  // the system's error number of the last failure
  int64_t position_ = 0;
  // Opened for reading with writers shut out: the size cannot change while
  // the stream is open, so it is asked of the system once.
  bool sizeFixed_ = false;
  int64_t fixedSize_ = -1;
  TReadBuffer buffers_[2];
  int lastUsed_ = 0;
  std::function<bool()> beforeChange_;
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  void SetSize(int64_t newSize) override;

  void Clear();
  uint8_t* Memory() { return data_.data(); }
  const std::vector<uint8_t>& Bytes() const { return data_; }

 private:
  std::vector<uint8_t> data_;
  int64_t position_ = 0;
};

// Copies up to count bytes from the source's position to the destination's
// position and moves both on by what was copied; returns that count, less
// than count when the source ends early or a write fails. Between two files
// the kernel copies (no bytes pass through this process where it can);
// otherwise the bytes stream through a bounded buffer.
int64_t CopyStreamData(TStream& source, TStream& destination, int64_t count);

// Copies count bytes between two files (or within one, ranges not
// overlapping backwards) at the offsets given, positions untouched; the
// kernel copies where it can. Gives the count copied, less on a failure.
int64_t CopyFileBytes(TFileStream& source, int64_t sourceOffset, TFileStream& destination,
                      int64_t destinationOffset, int64_t count);

// Makes the stream end at its current position, through the stream's own
// SetSize (which throws EWriteError when it cannot).
void TruncateStream(TStream& stream);

}  // namespace tagwerk

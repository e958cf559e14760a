// The stream family of the tag library: a file stream over the platform's
// share-mode opens, and a memory stream. The library's behaviour depends on
// the kind of stream (cutting a stream, TruncateStream), so the kinds are
// ours rather than the standard library's.
//
// Read/Write transfer what they can and report the count ("plain");
// ReadBuffer/WriteBuffer throw EReadError/EWriteError on a short transfer
// ("exact").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tagwerk/support/Exceptions.h"

namespace tagwerk {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;

  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size() = 0;
  virtual void SetSize(int64_t newSize) = 0;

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

  int Handle() const { return fd_; }
  const std::u16string& FileName() const { return fileName_; }

 private:
  friend int64_t CopyStreamData(TStream& source, TStream& destination, int64_t count);

  // Reads go through a buffer so that scans stepping one byte at a time do
  // not cost one system call per step.
  static constexpr int64_t kBufferSize = 64 * 1024;
  void DropBuffer() { bufferLength_ = 0; }

  std::u16string fileName_;
  int fd_ = -1;
  int64_t position_ = 0;
  std::vector<uint8_t> buffer_;
  int64_t bufferStart_ = 0;
  int64_t bufferLength_ = 0;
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

// Makes the stream end at its current position: a file is cut there, a
// memory stream's size becomes the position, any other kind is left alone.
void TruncateStream(TStream& stream);

}  // namespace tagwerk

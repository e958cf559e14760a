// "N of M files" on standard error while a command works through more than
// one file, when standard error is a terminal; nothing at all otherwise.
// The line is taken away before anything else is written, to either
// stream, so that every message stands on a line of its own.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <streambuf>

#include "tonleim-tag/TagTool.h"

namespace tagtool {

class FileProgress {
 public:
  FileProgress(ToolOutput& io, size_t total);
  ~FileProgress();
  FileProgress(const FileProgress&) = delete;
  FileProgress& operator=(const FileProgress&) = delete;

  // The streams for the command's messages while the progress lives.
  ToolOutput& Output() { return output_; }
  // The next file begins.
  void Next();

 private:
  // Passes everything on to a stream, taking the progress away first.
  class ClearingBuffer : public std::streambuf {
   public:
    ClearingBuffer(FileProgress& progress, std::ostream& target) : progress_(progress), target_(target) {}

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

   private:
    FileProgress& progress_;
    std::ostream& target_;
  };

  void Clear();

  ToolOutput& io_;
  size_t total_;
  size_t done_ = 0;
  bool shown_ = false;
  bool wanted_;
  ClearingBuffer outBuffer_;
  ClearingBuffer errBuffer_;
  std::ostream out_;
  std::ostream err_;
  ToolOutput output_;
};

}  // namespace tagtool

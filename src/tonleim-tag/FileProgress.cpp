#include "tonleim-tag/FileProgress.h"

#include <string>

namespace tagtool {

FileProgress::FileProgress(ToolOutput& io, size_t total)
    : io_(io),
      total_(total),
      wanted_(io.errIsTerminal && total > 1),
      outBuffer_(*this, io.out),
      errBuffer_(*this, io.err),
      out_(&outBuffer_),
      err_(&errBuffer_),
      output_{out_, err_, io.errIsTerminal} {}

FileProgress::~FileProgress() {
  Clear();
  out_.flush();
  err_.flush();
}

void FileProgress::Next() {
  ++done_;
  if (!wanted_) return;
  // Over the previous one: each text is at least as long as the last.
  io_.err << '\r' << done_ << " of " << total_ << " files" << std::flush;
  shown_ = true;
}

// CR, blanks over the text, CR: the cursor at the start of an empty line.
void FileProgress::Clear() {
  if (!shown_) return;
  shown_ = false;
  const size_t length = std::to_string(done_).size() + std::to_string(total_).size() + 10;
  io_.err << '\r' << std::string(length, ' ') << '\r' << std::flush;
}

FileProgress::ClearingBuffer::int_type FileProgress::ClearingBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  progress_.Clear();
  target_.put(traits_type::to_char_type(c));
  return target_ ? c : traits_type::eof();
}

std::streamsize FileProgress::ClearingBuffer::xsputn(const char* text, std::streamsize count) {
  progress_.Clear();
  target_.write(text, count);
  return target_ ? count : 0;
}

int FileProgress::ClearingBuffer::sync() {
  target_.flush();
  return target_ ? 0 : -1;
}

}  // namespace tagtool

// tonleim-tag: shows and edits the tags of MP3 files with the TagWerk
// library. Everything but main() lives here so tests can drive it.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tagwerk/audio/MP3File.h"

namespace tagtool {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // a file could not be read or changed
inline constexpr int kExitUsage = 2;    // the command line is wrong

// Where a command writes; errors are one line each on `err`.
class LibraryMessages;

struct ToolOutput {
  std::ostream& out;
  std::ostream& err;
  bool errIsTerminal = false;  // progress may be shown on err (FileProgress)
};

// arguments: everything behind the program name, as the system gives them.
// errIsTerminal: err is standard error on a terminal.
int RunTagTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
               bool errIsTerminal = false);

int ShowCommand(const std::vector<std::string>& arguments, ToolOutput& io);
int SetCommand(const std::vector<std::string>& arguments, ToolOutput& io);
int RemoveCommand(const std::vector<std::string>& arguments, ToolOutput& io);
int CopyCommand(const std::vector<std::string>& arguments, ToolOutput& io);
int ExtractPictureCommand(const std::vector<std::string>& arguments, ToolOutput& io);
int ChaptersCommand(const std::vector<std::string>& arguments, ToolOutput& io);
int LoudnessCommand(const std::vector<std::string>& arguments, ToolOutput& io);

// Reads a file to report on it, as show does; on failure gives the problem
// for the error line. `result` is the read's result.
std::optional<std::string> ReadToShow(tagwerk::TMP3File& file, const std::string& path,
                                      tagwerk::TAudioError& result,
                                      const LibraryMessages& messages);

// "tonleim-tag COMMAND: PROBLEM (see ...)"; gives kExitUsage.
int UsageError(ToolOutput& io, const std::string& command, const std::string& problem);
// "tonleim-tag: PATH: PROBLEM"; gives kExitFailure.
int FileError(ToolOutput& io, const std::string& path, const std::string& problem);

// What went wrong, for the error line of a failed read, write or removal.
std::string AudioErrorText(tagwerk::TAudioError error);
// The same for a failed TMP3File::ReadFromFile, told apart by what the
// facade had read before it failed.
std::string ReadErrorText(const tagwerk::TMP3File& file, tagwerk::TAudioError error);
// A plainly stored ID3v2 tag that claims more bytes than the file holds.
bool EndsInsideTag(const tagwerk::TMP3File& file);

// The system's reason for an error number of the platform layer.
std::string SystemReason(int error);
// Why the file cannot be opened for reading (or writing) now; empty when it can.
std::string OpenProblem(const std::string& path, bool forWriting);
// `text` with the system's reason appended, for the errors of opening a file.
std::string WithReason(const std::string& path, tagwerk::TAudioError error,
                       const std::string& text);

// Collects what the library would show in its error box while it lives, so
// the message becomes part of the tool's one error line; each thread's
// collector gets the messages of that thread.
class LibraryMessages {
 public:
  LibraryMessages();
  ~LibraryMessages();
  LibraryMessages(const LibraryMessages&) = delete;
  LibraryMessages& operator=(const LibraryMessages&) = delete;

  // The problem text, with the library's message appended when it gave one.
  std::string With(const std::string& problem) const;
  // The problem text with the reason the file's last result carries (the
  // system's words), else the library's message; and where the rest of the
  // file was kept when a change could not finish.
  std::string With(const std::string& problem, const tagwerk::TMP3File& file) const;

 private:
  std::string last_;
  std::string* previous_;  // the thread's collector before this one
};

// `problem` with where a failed change left the file: put back as it was,
// or the rest of it kept in a copy.
std::string WithWhatWasKept(const std::string& problem, const tagwerk::TTagResult& result);

// What the library did beside a successful read or change, one line each
// on standard error: a file put back after a change that had been cut off,
// a change made without a recovery record.
void ReportFileNotices(ToolOutput& io, const std::string& path, const tagwerk::TMP3File& file);

// The problem of a failed read of `path` with its reason, for the error line.
std::string ReadErrorLine(const tagwerk::TMP3File& file, const std::string& path,
                          tagwerk::TAudioError error, const LibraryMessages& messages);
// What is in the way when the library finds no file by the name: nothing,
// or something that is no ordinary file (a named pipe, a device, a link
// that leads round in a circle), with the system's reason where it has one.
std::string NotAFileProblem(const std::string& path);

}  // namespace tagtool

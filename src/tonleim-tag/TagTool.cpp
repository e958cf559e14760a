/*
 * Dispatches the tool's commands and builds the one-line error texts they print. RunTagTool
 * answers help and version itself, looks the first argument up in a fixed command table, and turns
 * a failed write to standard output into an error status. The error helpers build on each other:
 * library codes become words, open failures are probed again for the system's reason, and a failed
 * read is explained by what lies at the path or by the file's recovery result. LibraryMessages
 * sends the library's process-wide error box to per-thread strings, so each file's message lands
 * in its own error line.
 */
#include "tonleim-tag/TagTool.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <system_error>

#include "services/FileKind.h"
#include "tagwerk/platform/Files.h"
#include "tagwerk/platform/Text.h"
#include "tagwerk/support/ErrorBox.h"
#include "tagwerk/support/TagHelpers.h"
#include "tonleim-tag/Help.h"
#include "tonleim-tag/Json.h"

using namespace tagwerk;

namespace tagtool {
namespace {

using Command = int (*)(const std::vector<std::string>&, ToolOutput&);

const std::map<std::string, Command>& Commands() {
  // The table is built once, on first use, and is looked up by exact command name.
  static const std::map<std::string, Command> commands = {
      {"show", ShowCommand},
      {"set", SetCommand},
      {"remove", RemoveCommand},
      {"copy", CopyCommand},
      {"extract-picture", ExtractPictureCommand},
      {"chapters", ChaptersCommand},
      {"loudness", LoudnessCommand},
  };
  return commands;
}

}  // namespace

int UsageError(ToolOutput& io, const std::string& command, const std::string& problem) {
  // With command "show" and problem "no file given", this prints the program name, " show: no file
  // given (see '", the program name and " show --help')". An empty command leaves the command out
  // in both places.
  io.err << kProgram << (command.empty() ? "" : " " + command) << ": " << problem << " (see '"
         << kProgram << (command.empty() ? "" : " " + command) << " --help')\n";
  return kExitUsage;
}

int FileError(ToolOutput& io, const std::string& path, const std::string& problem) {
  io.err << kProgram << ": " << path << ": " << problem << "\n";
  return kExitFailure;
}

std::string AudioErrorText(TAudioError error) {
  switch (error) {
    case FileErr_None: return "no error";
    case FileErr_NoFile: return "no such file";
    case FileErr_FileCreate: return "a temporary file could not be created";
    case FileErr_FileOpenR: return "cannot be opened for reading";
    case FileErr_FileOpenRW: return "cannot be opened for writing";
    case FileErr_ReadOnly: return "the file is read-only";
    case MP3ERR_StreamRead: return "read error";
    case MP3ERR_StreamWrite: return "write error";
    case Mp3ERR_Cache: return "the audio could not be moved through a temporary file";
    case Mp3ERR_NoTag: return "no tag";
    case MP3ERR_Invalid_Header: return "ID3v2 tag of an unsupported version";
    case Mp3ERR_Compression: return "compressed ID3v2.2 tag";
    case Mp3ERR_Unclassified: return "unexpected failure";
    case MP3ERR_NoMpegFrame: return "no MPEG audio frame found";
    // Any code not listed above reads as an unexpected failure.
    default: return "unexpected failure";
  }
}

bool EndsInsideTag(const TMP3File& file) {
  const TID3v2Tag& tag = file.ID3v2Tag();
  // The nonzero-size check keeps a file whose size was never read from counting. A tag that claims
  // more bytes than the file has means the file was cut off inside it.
  return file.FileSize() > 0 && tag.Exists() && tag.Size() > file.FileSize();
}

std::string ReadErrorText(const TMP3File& file, TAudioError error) {
  if (EndsInsideTag(file)) return "the file ends inside its ID3v2 tag";
  // Only FileErr_FileOpenR with a known nonzero size is reworded; every other case uses the plain
  // text for the code.
  if (error != FileErr_FileOpenR || file.FileSize() == 0) return AudioErrorText(error);
  // The size was read, so the file did open: a later read failed.
  return "read error";
}

std::string SystemReason(int error) {
  // The platform layer reports a lock held by another program as EBUSY.
  if (error == EBUSY) return "another program has it open and locked";
  return std::system_category().message(error);
}

std::string OpenProblem(const std::string& path, bool forWriting) {
  const platform::OpenResult file = platform::OpenFile(
      platform::Utf8ToU16(path), forWriting ? platform::Access::ReadWrite : platform::Access::Read,
      forWriting ? platform::Sharing::Exclusive : platform::Sharing::DenyWrite);
  // The probe holds the file open only long enough to learn whether it opens. Writing asks for
  // exclusive access and reading denies others writing, so a lock held elsewhere shows up as the
  // error.
  if (file.fd >= 0) {
    platform::CloseFile(file.fd);
    return {};
  }
  return SystemReason(file.error);
}

std::string WithReason(const std::string& path, TAudioError error, const std::string& text) {
  std::string reason;
  // Reasons are looked up only for open failures; write and read-only failures probe with write
  // access.
  if (error == FileErr_FileOpenR) reason = OpenProblem(path, false);
  if (error == FileErr_FileOpenRW || error == FileErr_ReadOnly) reason = OpenProblem(path, true);
  return reason.empty() ? text : text + ": " + reason;
}

void ReportFileNotices(ToolOutput& io, const std::string& path, const TMP3File& file) {
  const TTagResult& result = file.LastResult();
  if (!result.RestoredFile.empty())
    io.err << kProgram << ": " << path << ": restored as it was before an interrupted change\n";
  if (result.WithoutRecord)
    io.err << kProgram << ": " << path
           << ": warning: no recovery record can be kept beside the file; the change was not "
              "crash-safe\n";
}

std::string NotAFileProblem(const std::string& path) {
  const std::u16string name = platform::Utf8ToU16(path);
  // Checks run from the least intrusive: a directory, then anything else present (which is never
  // opened), then a missing path, and only then an open attempt.
  if (platform::DirectoryExists(name)) return "is a directory";
  // A named pipe, device or socket: opening a pipe to look would wait for
  // a writer, so it is named by what it is.
  if (platform::ExistsAsNonDirectory(name))
    return "is no ordinary file (a named pipe, a device or a socket); it was left alone";
  if (services::KindOfFile(name) == services::TFileKind::Missing) return "no such file";
  // Something is there that cannot be looked at: a link loop, a folder
  // without permission. Opening it fails at once and says why.
  const std::string reason = OpenProblem(path, false);
  return "cannot be opened for reading" + (reason.empty() ? "" : ": " + reason);
}

std::string ReadErrorLine(const TMP3File& file, const std::string& path, TAudioError error,
                          const LibraryMessages& messages) {
  if (error == FileErr_NoFile) return NotAFileProblem(path);
  const TTagResult& result = file.LastResult();
  // A refused recovery record outranks every other cause, since the file was left as it is because
  // of it.
  if (!result.RefusedRecord.empty()) {
    std::string text = "the recovery record \"" + Utf8(result.RefusedRecord) + "\" ";
    text += result.Cause == TTagCause::RecordMismatch
                ? "does not match the file"
                : "could not be applied (" + Utf8(result.Reason) + ")";
    return text +
           "; the file was left as it is (delete the record to keep it so, or restore from the "
           "copy the record names)";
  }
  const std::string problem = ReadErrorText(file, error);
  // For a file cut off inside its tag, only the library's message is added, not the file's result
  // reason.
  return EndsInsideTag(file) ? messages.With(problem) : messages.With(problem, file);
}

namespace {

// The library has one error box handler for the process. While any
// collector lives it is this one, which hands each message to the
// collector of the thread that caused it: files read side by side keep
// their messages apart.
std::mutex collectorsMutex;
// Counts the collectors alive across all threads, guarded by collectorsMutex. The first one
// installs the handler and the last one removes it.
int livingCollectors = 0;
// The top of this thread's stack of collectors, linked through each collector's previous_.
thread_local std::string* threadCollector = nullptr;

void CollectMessage(const std::u16string& caption, const std::u16string& message) {
  // Each message overwrites the one before, so a collector holds only the last; a thread without a
  // collector gets the default box.
  if (threadCollector)
    *threadCollector = Utf8(message);
  else
    ShowDefaultErrorBox(caption, message);
}

}  // namespace

LibraryMessages::LibraryMessages() : previous_(threadCollector) {
  // Becoming the thread's collector needs no lock because the pointer is thread-local; only the
  // shared count does. Collectors on one thread must end in reverse order of creation, since each
  // destructor restores the pointer it saved.
  threadCollector = &last_;
  std::lock_guard<std::mutex> lock(collectorsMutex);
  if (livingCollectors++ == 0) SetErrorBoxHandler(CollectMessage);
}

LibraryMessages::~LibraryMessages() {
  threadCollector = previous_;
  std::lock_guard<std::mutex> lock(collectorsMutex);
  if (--livingCollectors == 0) SetErrorBoxHandler({});
}

std::string LibraryMessages::With(const std::string& problem) const {
  return last_.empty() ? problem : problem + " (" + last_ + ")";
}

std::string LibraryMessages::With(const std::string& problem, const TMP3File& file) const {
  const TTagResult& result = file.LastResult();
  // The file's own reason is preferred; the library's message is used only when the file carries
  // none.
  if (result.Reason.empty()) return With(problem);
  return WithWhatWasKept(problem + " (" + Utf8(result.Reason) + ")", result);
}

std::string WithWhatWasKept(const std::string& problem, const TTagResult& result) {
  std::string text = problem;
  // Both notes can appear, in this order.
  if (!result.RestoredFile.empty()) text += "; the file was put back as it was";
  if (!result.KeptCopy.empty())
    text += "; the rest of the file is kept in \"" + Utf8(result.KeptCopy) + "\"";
  return text;
}

int RunTagTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
               bool errIsTerminal) {
  ToolOutput io{out, err, errIsTerminal};
  if (arguments.empty()) return UsageError(io, "", "no command given");
  const std::string& first = arguments.front();
  if (first == "--help" || first == "-h" || first == "help") {
    out << GeneralHelp();
    return kExitSuccess;
  }
  if (first == "--version") {
    out << kVersionLine;
    return kExitSuccess;
  }
  const auto command = Commands().find(first);
  if (command == Commands().end()) return UsageError(io, "", "unknown command '" + first + "'");
  // The command gets the arguments after its name.
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  const int status = command->second(rest, io);
  // The stream is flushed before it is tested, so a write error that buffering would hide still
  // surfaces and turns even a successful command into a failure status.
  out.flush();
  if (!out) return FileError(io, "standard output", "write error");
  return status;
}

}  // namespace tagtool

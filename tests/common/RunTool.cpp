/*
 * Runs the tool binary named by TONLEIM_BINARY in a forked child and returns its standard output,
 * standard error and exit code. ExecChild sets up the child's descriptors, directory, environment
 * and file size limit before execv. RunTool feeds the input and collects both outputs in one poll
 * loop, then waits for the child.
 */
#include "test_util/RunTool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace test_util {
namespace {

[[noreturn]] void ExecChild(const std::vector<std::string>& args, const ToolOptions& options,
                            int in, int out, int err) {
  // The pipes carry O_CLOEXEC, but dup2 makes descriptors 0, 1 and 2 without that flag, so only
  // these copies survive execv.
  dup2(in, 0);
  if (!options.stdoutFile.empty()) {
    out = open(options.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The codes 125, 126 and 127 mark a failed open, chdir and execv in turn.
    if (out < 0) _exit(125);
  }
  dup2(out, 1);
  dup2(err, 2);
  if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(126);
  if (!options.tempDirectory.empty()) setenv("TMPDIR", options.tempDirectory.c_str(), 1);
  for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
  // A negative limit leaves the limit as it is; with SIGXFSZ ignored, a write past the limit fails
  // with EFBIG instead of killing the child.
  if (options.fileSizeLimit >= 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  std::vector<char*> argv;
  std::string binary = TONLEIM_BINARY;
  argv.push_back(binary.data());
  // The copies give the mutable char pointers that execv takes.
  std::vector<std::string> copies(args);
  for (auto& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  execv(binary.c_str(), argv.data());
  _exit(127);
}

}  // namespace

ToolResult RunTool(const std::vector<std::string>& args, const ToolOptions& options) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) ExecChild(args, options, in[0], out[1], err[1]);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // With SIGPIPE ignored, writing to a child that has already exited returns an error instead of
  // ending the test process.
  signal(SIGPIPE, SIG_IGN);
  // Feed the input and drain both outputs together so no pipe fills up.
  size_t written = 0;
  if (options.input.empty()) {
    close(in[1]);
    in[1] = -1;
  }
  ToolResult run;
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    // poll skips entries whose descriptor is negative, so finished streams and the closed stdin at
    // -1 are left out.
    if (!outOpen) fds[0].fd = -1;
    if (!errOpen) fds[1].fd = -1;
    if (poll(fds, 3, -1) < 0) continue;
    char buffer[65536];
    if (fds[0].revents) {
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n > 0) run.out.append(buffer, static_cast<size_t>(n)); else outOpen = false;
    }
    if (fds[1].revents) {
      const ssize_t n = read(err[0], buffer, sizeof buffer);
      if (n > 0) run.err.append(buffer, static_cast<size_t>(n)); else errOpen = false;
    }
    if (in[1] >= 0 && fds[2].revents) {
      const ssize_t n = write(in[1], options.input.data() + written, options.input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      // A failed write closes stdin as well, so the loop never writes to it again.
      if (n <= 0 || written == options.input.size()) {
        close(in[1]);
        in[1] = -1;
      }
    }
  }
  if (in[1] >= 0) close(in[1]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal reports 128 plus the signal number, so SIGKILL (9) gives 137.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace test_util

// The running process: its arguments, its file name and the error mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace services {

// Keeps the arguments main() received (argument 0 is the program).
void SetProgramArguments(int argc, char** argv);
// Replaces the arguments behind argument 0 (tests drive the command line);
// given in the system's form, as main() would have received them (UTF-8 on
// Windows too).
void SetProgramArguments(const std::vector<std::string>& arguments);
// The arguments behind argument 0, as the program's text. Before
// SetProgramArguments they are taken from /proc/self/cmdline. On Windows
// they always come from the system's wide command line (argv is in the
// ANSI code page), unless a test replaced them.
std::vector<std::u16string> ProgramArguments();

// File name of the running program without directory: the name of
// /proc/self/exe, else the last component of argument 0; on Windows the
// module's file name ("tonleim.exe").
std::u16string ProgramFileName();

// The process error mode (SetErrorMode on Windows). POSIX has no
// counterpart: failures of drives and media already come back as plain
// errors, and the stand-in keeps the value so that setting and restoring
// stay symmetric. Returns the previous mode.
constexpr uint32_t kFailCriticalErrors = 0x0001;
uint32_t SetErrorMode(uint32_t mode);

// A write to a closed pipe fails with an error instead of ending the
// process, so that output failures reach the program's own error handling
// (Windows does so anyway).
void IgnoreBrokenPipe();

}  // namespace services

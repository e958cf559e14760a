// The field's own programs (lame, ffmpeg, ffprobe, mpg123, mp3val) as
// black-box references: run through the shell in a test's directory.
#pragma once

#include <string>

namespace test_util {

// Whether a program is on the PATH.
bool Have(const std::string& program);

// Runs a shell command in a directory; 0 when it succeeded.
int Shell(const std::string& directory, const std::string& command);

// What the command wrote to its standard output and error, together
// (kept in a file of the directory on the way).
std::string ShellOutput(const std::string& directory, const std::string& command);

// Encodes a WAV file of the directory with lame and the given options; 0
// when it succeeded.
int Lame(const std::string& directory, const std::string& options, const std::string& wav, const std::string& mp3);

}  // namespace test_util

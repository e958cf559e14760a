// Free helpers of the tag library shared by the ID3v1, ID3v2 and MPEG code.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace tagwerk {

// The error box: shows a message with a caption. The default handler is
// the system's (platform/ErrorBox.h): a message box on Windows, one line
// "<caption>: <message>" on standard error on POSIX; a program using the
// library may install its own.
using TErrorBoxHandler = std::function<void(const std::u16string& caption,
                                            const std::u16string& message)>;
void SetErrorBoxHandler(TErrorBoxHandler handler);  // empty = the default
void ShowErrorBox(const std::u16string& caption, const std::u16string& message);

bool TagFileExists(const std::u16string& fileName);
std::u16string FileDrive(const std::u16string& fileName);
bool ValidFrameChars(const std::string& id);
bool IsTextFrameID(const std::string& id);

uint32_t DecodeSyncsafe(const uint8_t bytes[4]);
std::array<uint8_t, 4> EncodeSyncsafe(uint32_t value);

// record points at 128 bytes.
bool IsID3v11Record(const uint8_t* record);

std::u16string TempTagFileName();
int32_t ClusterPadding(const std::u16string& fileName, bool useClustered, int64_t total);

// "TagWerk, " followed by the library's web address.
const std::string& DefaultRatingEMail();

}  // namespace tagwerk

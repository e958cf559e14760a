// Free helpers of the tag library shared by the ID3v1, ID3v2 and MPEG code.
//
// Thread safety: functions and constants without state of their own:
// safe from any number of threads at once. What they are given (a stream, a
// tag) is shared by that object's own rules.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tagwerk {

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

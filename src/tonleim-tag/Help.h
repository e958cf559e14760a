// The help texts and the version line of tonleim-tag.
#pragma once

#include <string>

namespace tagtool {

inline constexpr char kProgram[] = "tonleim-tag";
inline constexpr char kVersionLine[] = "tonleim-tag (Tonleim) " TONLEIM_VERSION "\n";

const std::string& GeneralHelp();
const std::string& ShowHelp();
const std::string& SetHelp();
const std::string& RemoveHelp();
const std::string& CopyHelp();
const std::string& ExtractPictureHelp();
const std::string& ChaptersHelp();
const std::string& LoudnessHelp();

}  // namespace tagtool

// Seed inputs for the fuzz targets, built with the fixture builders of the
// tests: small, valid or nearly valid files that lead the fuzzer into every
// branch of the readers quickly.
#pragma once

#include <string>
#include <vector>

namespace seeds {

struct TSeed {
  std::string target;  // fuzz target, and so the corpus folder
  std::string name;
  std::string bytes;
};

std::vector<TSeed> TagSeeds();
std::vector<TSeed> MpegSeeds();
std::vector<TSeed> ChapterSeeds();

}  // namespace seeds

// Writes the seed corpus: MakeSeeds <corpus folder>, one sub-folder a target.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Seeds.h"

// Returns exit code 2 for a wrong argument count, 1 when a seed file cannot be written, and 0
// otherwise. Seeds written before a failure stay on disk.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeSeeds <corpus folder>\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  std::vector<seeds::TSeed> all = seeds::TagSeeds();
  for (seeds::TSeed& seed : seeds::MpegSeeds()) all.push_back(std::move(seed));
  for (seeds::TSeed& seed : seeds::ChapterSeeds()) all.push_back(std::move(seed));
  // The write target starts from the same tags as the read target.
  const size_t count = all.size();
  // count is fixed before the loop, so the copies appended inside it are not visited again. The
  // copy is taken before push_back, which may move the elements of all.
  for (size_t i = 0; i < count; ++i) {
    if (all[i].target != "ID3v2TagFuzz") continue;
    seeds::TSeed copy = all[i];
    copy.target = "ID3v2TagWriteFuzz";
    all.push_back(std::move(copy));
  }
  for (const seeds::TSeed& seed : all) {
    const std::filesystem::path folder = root / seed.target;
    std::filesystem::create_directories(folder);
    // trunc replaces a file left by an earlier run. Two seeds with the same target and name leave
    // only the later one.
    std::ofstream out(folder / seed.name, std::ios::binary | std::ios::trunc);
    out.write(seed.bytes.data(), static_cast<std::streamsize>(seed.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", (folder / seed.name).c_str());
      return 1;
    }
  }
  std::printf("%zu seeds written under %s\n", all.size(), root.c_str());
  return 0;
}

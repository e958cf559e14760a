// Seeds for ChapterFuzz: byte 0 picks the version (bit 0: 2.4), the rest is
// a tag body of chapter and table of contents frames.
#include <string>
#include <vector>

#include "Seeds.h"
#include "test_util/ID3v2Builder.h"

namespace seeds {

namespace {

using test_util::BigEndian32;
using test_util::Bytes;
using test_util::Concat;
using test_util::FrameBytes;
using test_util::ToBytes;

// Values for the selector byte. Each Seed below passes the one that matches the version its frames
// are built with, so the chosen version and the tag body agree.
constexpr uint8_t kSelectV3 = 0x00;
constexpr uint8_t kSelectV4 = 0x01;
// CTOC flags byte as the ID3v2 chapter addendum defines it: bit 1 means top-level and bit 0 means
// ordered. So 0x03 sets both, and 0x01 sets ordered only.
constexpr int kTopOrdered = 0x03;
constexpr int kOrdered = 0x01;

// Element IDs in CHAP and CTOC end with a NUL. The TIT2 text built by Title has no terminator and
// runs to the end of its frame.
Bytes Terminated(const std::string& text) { return Concat({ToBytes(text), ToBytes({0})}); }

Bytes Title(uint8_t version, const std::string& title) {
  return FrameBytes(version, "TIT2", Concat({ToBytes({0}), ToBytes(title)}));
}

// Each chapter ends 1000 after its start time. The two 0xFFFFFFFF fields are the start and end
// byte offsets, and the chapter addendum marks them unused with that value. frames become the
// embedded sub-frames.
Bytes Chap(uint8_t version, const std::string& id, uint32_t start, const Bytes& frames) {
  return FrameBytes(version, "CHAP",
                    Concat({Terminated(id), BigEndian32(start), BigEndian32(start + 1000),
                            BigEndian32(0xFFFFFFFF), BigEndian32(0xFFFFFFFF), frames}));
}

// The entry-count byte is children.size() and comes before the NUL-terminated child IDs. Every
// table also gets one embedded TIT2 with the title Inhalt.
Bytes Ctoc(uint8_t version, const std::string& id, int flags,
           const std::vector<std::string>& children) {
  Bytes body = Concat({Terminated(id), ToBytes({flags, static_cast<int>(children.size())})});
  for (const std::string& child : children) body = Concat({body, Terminated(child)});
  return FrameBytes(version, "CTOC", Concat({body, Title(version, "Inhalt")}));
}

// The input is the selector byte followed by the frames back to back, with no tag header.
TSeed Seed(const std::string& name, uint8_t selector, std::initializer_list<Bytes> frames) {
  Bytes input = ToBytes({selector});
  for (const Bytes& frame : frames) input = Concat({input, frame});
  return {"ChapterFuzz", name, std::string(input.begin(), input.end())};
}

}  // namespace

// nested puts table t1 inside the top table and lists its children in reverse start order.
// cycle_v4 lets t1 list toc again and gives toc the children x and an empty ID, which match no
// chapter. sizes_beyond embeds an APIC built with 5000 as a further FrameBytes argument for a
// one-byte body.
std::vector<TSeed> ChapterSeeds() {
  return {
      Seed("nested", kSelectV3,
           {Ctoc(3, "toc", kTopOrdered, {"t1", "c3"}), Ctoc(3, "t1", kOrdered, {"c2", "c1"}),
            Chap(3, "c1", 0, Title(3, "Eins")), Chap(3, "c2", 1000, Title(3, "Zwei")),
            Chap(3, "c3", 2000, {})}),
      Seed("cycle_v4", kSelectV4,
           {Ctoc(4, "toc", kTopOrdered, {"t1", "x", ""}), Ctoc(4, "t1", kOrdered, {"toc", "c1"}),
            Chap(4, "c1", 0, Concat({Title(4, "Eins"), FrameBytes(4, "TIT3", ToBytes({0, 'u'}))}))}),
      Seed("sizes_beyond", kSelectV3,
           {Chap(3, "c1", 0, FrameBytes(3, "APIC", ToBytes({0}), 0, 0, 5000)),
            Ctoc(3, "toc", kTopOrdered, {"c1"})}),
  };
}

}  // namespace seeds

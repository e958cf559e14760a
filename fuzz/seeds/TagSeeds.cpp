/*
 * Builds seeds for the ID3v2 and ID3v1 targets from the test builders. It makes whole tags for the
 * read and write targets, and single frames behind a version selector byte for the frame target.
 * It also makes raw steering bytes for the content round trip, and 128-byte records behind filler
 * audio for ID3v1. Each group comes from its own function. TagSeeds joins them and gives the sizes
 * target a second copy of every tag seed under the same names.
 */
#include "Seeds.h"
#include "test_util/ID3v2Builder.h"

using namespace tagwerk;

namespace seeds {

namespace {

using test_util::Bytes;
using test_util::Concat;
using test_util::FrameBytes;
using test_util::ID3v2TagBuilder;
using test_util::Syncsafe;
using test_util::ToBytes;

// Frame format flags.
constexpr uint8_t kV3Compression = 0x80;
constexpr uint8_t kV3Grouping = 0x20;
constexpr uint8_t kV4Grouping = 0x40;
constexpr uint8_t kV4Unsync = 0x02;
constexpr uint8_t kV4DataLength = 0x01;
// Tag header flags.
constexpr uint8_t kTagUnsync = 0x80;
// Tag header bits: 0x40 announces an extended header and 0x10 a footer. The seeds below supply the
// extended header itself as their first Add.
constexpr uint8_t kTagExtended = 0x40;
constexpr uint8_t kTagFooter = 0x10;

// A version selector byte for the frame target: (byte & 0x0F) % 3 + 2.
constexpr uint8_t kSelectV2 = 0x00;
// Worked example: 0x01 & 0x0F = 1, and 1 % 3 + 2 = 3. kChunkRunOfFF lies in the high nibble, so
// 0xC2 still gives 2 % 3 + 2 = 4.
constexpr uint8_t kSelectV3 = 0x01;
constexpr uint8_t kSelectV4 = 0x02;
constexpr uint8_t kChunkRunOfFF = 0xC0;

// Encoding byte 0 followed by the text with no terminator. The explicit length of 11 keeps the
// leading NUL in the std::string.
const Bytes kTextBody = ToBytes(std::string("\0Fuzz title", 11));
// Encoding 0, language eng, the description short ended by a NUL, then the comment text.
const Bytes kCommentBody = ToBytes(std::string("\0engshort\0the comment", 21));
// Bytes that unsynchronisation changes: FF 00 and FF E0.
const Bytes kSyncBody = ToBytes({0x00, 'a', 0xFF, 0x00, 'b', 0xFF, 0xE0, 'c', 0xFF});
// kSyncBody after unsynchronisation. A 00 goes in after each of the three FF bytes: the one before
// 00, the one before E0, and the final one. So 9 bytes become 12.
const Bytes kUnsyncedSyncBody =
    ToBytes({0x00, 'a', 0xFF, 0x00, 0x00, 'b', 0xFF, 0x00, 0xE0, 'c', 0xFF, 0x00});

std::string Str(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The bytes are a whole tag, starting at its header.
TSeed Tag(const std::string& name, const Bytes& bytes) { return {"ID3v2TagFuzz", name, Str(bytes)}; }

// The selector byte comes first, then one frame together with its header.
TSeed Frame(const std::string& name, uint8_t selector, const Bytes& frame) {
  return {"ID3v2FrameFuzz", name, Str(Concat({ToBytes({selector}), frame}))};
}

TSeed ID3v1(const std::string& name, const Bytes& bytes) {
  return {"ID3v1TagFuzz", name, Str(bytes)};
}

// Builds an ID3v1.1 record. Title, artist and album fill bytes 3 to 92, and year and comment run
// to byte 124. A zero byte, the track and the genre bring it to 128 bytes. A title longer than 90
// characters is cut at resize(93).
Bytes Record(const std::string& title, int track, uint8_t genre) {
  Bytes record = ToBytes("TAG" + title);
  record.resize(93, 0);
  const Bytes rest = ToBytes("1999the comment");
  record.insert(record.end(), rest.begin(), rest.end());
  record.resize(125, 0);
  record.push_back(0);
  record.push_back(static_cast<uint8_t>(track));
  record.push_back(genre);
  return record;
}

Bytes ManyEmptyFrames();

// v23_unsync sets the tag-wide unsync flag and passes the length of kSyncBody as the last
// FrameBytes argument. v23_extended starts with a 2.3 extended header whose size of 6 leaves out
// its own four size bytes. v24_footer starts with a 2.4 one whose syncsafe size of 6 counts
// itself, the flag-count byte 1 and one flags byte. In v24_footer, the TALB body begins with the
// syncsafe data length 9, and the TCON body with the group byte 7.
std::vector<TSeed> ID3v2TagSeeds() {
  return {
      Tag("v22_title", ID3v2TagBuilder(2).Frame("TT2", Str(kTextBody)).Padding(16).Build()),
      Tag("v23_frames", ID3v2TagBuilder(3)
                            .Add(FrameBytes(3, "TIT2", kTextBody))
                            .Add(FrameBytes(3, "COMM", kCommentBody))
                            .Add(FrameBytes(3, "TPE1", kTextBody, 0, kV3Grouping))
                            .Padding(32)
                            .Build()),
      Tag("v23_unsync", ID3v2TagBuilder(3)
                            .Flags(kTagUnsync)
                            .Add(FrameBytes(3, "TIT2", kUnsyncedSyncBody, 0, 0,
                                            static_cast<uint32_t>(kSyncBody.size())))
                            .Padding(8)
                            .Build()),
      Tag("v23_extended", ID3v2TagBuilder(3)
                              .Flags(kTagExtended)
                              .Add(Concat({test_util::BigEndian32(6), Bytes(6, 0)}))
                              .Add(FrameBytes(3, "APIC", Bytes(12, 0x41), 0, kV3Compression))
                              .Padding(4)
                              .Build()),
      Tag("v24_footer", ID3v2TagBuilder(4)
                            .Flags(kTagExtended | kTagFooter)
                            .Add(Concat({Syncsafe(6), ToBytes({1, 0})}))
                            .Add(FrameBytes(4, "TALB",
                                            Concat({Syncsafe(static_cast<uint32_t>(kSyncBody.size())),
                                                    kUnsyncedSyncBody}),
                                            0, kV4Unsync | kV4DataLength))
                            .Add(FrameBytes(4, "TCON", Concat({ToBytes({7}), kTextBody}), 0,
                                            kV4Grouping))
                            .Footer()
                            .Build()),
      Tag("v24_cut_short", ID3v2TagBuilder(4).Frame("TIT2", Str(kTextBody)).DeclaredSize(400).Build()),
      Tag("v22_empty_frames", ManyEmptyFrames()),
  };
}

// One frame of every content layout, in the encodings a reader meets.
std::vector<TSeed> ID3v2ContentTagSeeds() {
  // Encoding 1 with language deu. The description starts with the little-endian byte order mark
  // and ends with a two-byte NUL. The text starts with the big-endian mark, so the two halves use
  // opposite byte orders.
  const Bytes utf16Comment = Concat({ToBytes({0x01, 'd', 'e', 'u', 0xFF, 0xFE, 'd', 0, 0, 0,
                                              0xFE, 0xFF, 0, 'x', 0, 'y'})});
  // Encoding 3 is UTF-8: the description mood, a NUL, then a value that holds a two-byte UTF-8
  // character.
  const Bytes utf8User = ToBytes(std::string("\x03mood\0\xC3\xA4rger", 11));
  // Picture body: encoding 0, the MIME type ended by a NUL, picture type 3, the description cover
  // ended by a NUL, then the image bytes.
  const Bytes picture = Concat({ToBytes({0x00}), ToBytes("image/png"), ToBytes({0x00, 3}),
                                ToBytes("cover"), ToBytes({0x00, 0x89, 'P', 'N', 'G'})});
  // The e-mail a@b ended by a NUL, rating 200, then a four-byte play counter.
  const Bytes popularimeter = ToBytes({'a', '@', 'b', 0x00, 200, 0, 0, 1, 0});
  // Encoding 2, the description h in big-endian 16-bit units ended by 00 00, then the URL http in
  // 8-bit characters.
  const Bytes userURL = ToBytes({0x02, 0x00, 'h', 0x00, 0x00, 'h', 't', 't', 'p'});
  return {
      Tag("v23_content", ID3v2TagBuilder(3)
                             .Add(FrameBytes(3, "COMM", utf16Comment))
                             .Add(FrameBytes(3, "TXXX", utf8User))
                             .Add(FrameBytes(3, "APIC", picture))
                             .Add(FrameBytes(3, "POPM", popularimeter))
                             .Add(FrameBytes(3, "WXXX", userURL))
                             .Add(FrameBytes(3, "WCOM", ToBytes("http://shop")))
                             .Add(FrameBytes(3, "PRIV", ToBytes(std::string("me\0\x01\x02", 5))))
                             .Add(FrameBytes(3, "USLT", kCommentBody))
                             .Add(FrameBytes(3, "TCON", ToBytes(std::string("\0(17)", 5))))
                             .Padding(8)
                             .Build()),
      // Revision byte 0x81: code page 932 (Shift-JIS) for 8-bit text.
      Tag("v22_content", ID3v2TagBuilder(2, 0x81)
                             .Add(FrameBytes(2, "PIC", ToBytes({0x00, 'J', 'P', 'G', 3, 'c', 0x00,
                                                                0xFF, 0xD8})))
                             .Add(FrameBytes(2, "POP", popularimeter))
                             .Add(FrameBytes(2, "TT2", ToBytes({0x00, 0x83, 0x65, 0x83})))
                             .Add(FrameBytes(2, "COM", kCommentBody))
                             .Build()),
      Tag("v24_content", ID3v2TagBuilder(4)
                             .Add(FrameBytes(4, "TDRC", ToBytes(std::string("\x03" "2001", 5))))
                             .Add(FrameBytes(4, "APIC", picture))
                             .Add(FrameBytes(4, "PRIV", ToBytes({'o', 0x00})))
                             .Padding(4)
                             .Build()),
  };
}

// Values for the round-trip target: the bytes only steer a data provider.
std::vector<TSeed> ID3v2ContentSeeds() {
  return {
      {"ID3v2ContentFuzz", "short", Str(ToBytes({0x01, 0x00, 'a', 'b', 'c', '*', 0x00, 0xFF, 0x10}))},
      {"ID3v2ContentFuzz", "mixed",
       Str(ToBytes({0x02, 0x01, 0x07, 0x05, 0x04, 0xE4, 0x20, 0x00, '*', 'a', 0x91, 0x33, 0x02,
                    0x09, 0x00, 0x01, 0x02, 0xAA, 0xBB, 0xCC, 0x03, 0xDD}))},
  };
}

// Thousands of empty version 2 frames: the tag that costs the full read the
// most memory for its size.
Bytes ManyEmptyFrames() {
  // 2000 frames of six bytes each: the ID AAA and a three-byte size of 0. That makes 12000 bytes
  // of frames with no body at all.
  ID3v2TagBuilder builder(2);
  for (int i = 0; i < 2000; ++i) builder.Add(ToBytes({'A', 'A', 'A', 0, 0, 0}));
  return builder.Build();
}

// Each selector matches the version its frame is built for. v4_chunk_run adds the high-nibble bits
// without changing that version.
std::vector<TSeed> ID3v2FrameSeeds() {
  return {
      Frame("v2_text", kSelectV2, FrameBytes(2, "TT2", kTextBody)),
      Frame("v3_comment", kSelectV3, FrameBytes(3, "COMM", kCommentBody)),
      Frame("v3_grouped", kSelectV3, FrameBytes(3, "TIT2", Concat({ToBytes({9}), kTextBody}), 0,
                                                kV3Grouping)),
      Frame("v3_compressed", kSelectV3, FrameBytes(3, "APIC", Bytes(20, 0x78), 0, kV3Compression)),
      Frame("v4_unsync_length", kSelectV4,
            FrameBytes(4, "TPE1", Concat({Syncsafe(9), kUnsyncedSyncBody}), 0,
                       kV4Unsync | kV4DataLength)),
      Frame("v4_chunk_run", kChunkRunOfFF | kSelectV4,
            FrameBytes(4, "TXXX", Concat({ToBytes({0x00, 0x00}), kSyncBody}), 0, kV4Unsync)),
  };
}

std::vector<TSeed> ID3v1Seeds() {
  // 64 bytes of filler stand for audio in front of each record.
  Bytes audio(64, 0x55);
  // record_v10 is a bare 128-byte record whose byte before the genre is x rather than zero, so it
  // carries no track number. shift_jis puts its selector byte 2 first, so the record still ends
  // the input. no_record has no TAG at all.
  return {
      ID3v1("record_v10", Concat({ToBytes("TAG"), Bytes(124, 'x'), ToBytes({12})})),
      ID3v1("audio_v11", Concat({audio, Record("Fuzz title", 7, 17)})),
      // First byte 2 picks code page 932: the title is Shift-JIS.
      ID3v1("shift_jis", Concat({ToBytes({2}), audio,
                                  Record("\x83\x65\x83\x58\x83\x67", 0, 255)})),
      ID3v1("no_record", audio),
  };
}

}  // namespace

std::vector<TSeed> TagSeeds() {
  std::vector<TSeed> all = ID3v2TagSeeds();
  // The sizes reader takes the same inputs as the full read.
  for (const TSeed& seed : ID3v2TagSeeds()) all.push_back({"ID3v2TagSizesFuzz", seed.name, seed.bytes});
  // All four functions share one signature, so the braced list holds function pointers of one type
  // for auto* to walk.
  for (auto* more : {ID3v2ContentTagSeeds, ID3v2ContentSeeds, ID3v2FrameSeeds, ID3v1Seeds}) {
    for (TSeed& seed : more()) all.push_back(std::move(seed));
  }
  return all;
}

}  // namespace seeds

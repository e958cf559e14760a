/*
 * Checks Crc16Update against the well-known check value and a bit-by-bit reference, then feeds the
 * data in two parts through the start argument. It also joins the CRCs of two parts with
 * Crc16Combine, given only the second part's length.
 */
#include "tagwerk/mpeg/Crc16.h"

#include <gtest/gtest.h>

#include <string>

using namespace tagwerk;

namespace {

// start carries on from the CRC of earlier bytes; 0 begins afresh.
uint16_t Crc(const std::string& text, uint16_t start = 0) {
  return Crc16Update(start, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The bit-by-bit definition, to hold the table-driven one against.
uint16_t SlowCrc(const std::string& text) {
  uint16_t crc = 0;
  for (unsigned char c : text) {
    crc ^= c;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

std::string Pattern(size_t length) {
  std::string s(length, '\0');
  for (size_t i = 0; i < length; ++i) s[i] = static_cast<char>((i * 131 + 7) ^ (i >> 3));
  return s;
}

TEST(Crc16, GivesTheCheckValueOfTheLameVariant) {
  // 0xBB3D is the CRC-16/ARC check value for "123456789"; with no bytes the start value comes
  // back.
  EXPECT_EQ(Crc("123456789"), 0xBB3D);
  EXPECT_EQ(Crc(""), 0);
}

TEST(Crc16, AgreesWithTheBitwiseDefinitionWhateverThePieces) {
  const std::string data = Pattern(1000);
  for (size_t length : {1u, 7u, 8u, 9u, 63u, 1000u}) {
    const std::string part = data.substr(0, length);
    EXPECT_EQ(Crc(part), SlowCrc(part)) << length;
  }
  for (size_t split : {0u, 1u, 5u, 8u, 333u, 999u}) {
    // Seeding the CRC of the second part with that of the first must equal the CRC of the whole.
    EXPECT_EQ(Crc(data.substr(split), Crc(data.substr(0, split))), SlowCrc(data)) << split;
  }
}

TEST(Crc16, CombinesTheCrcsOfTwoPartsWithoutTheirBytes) {
  const std::string data = Pattern(70000);
  // Splits 0 and 70000 leave one part empty, and 65536 splits at a power of two.
  for (size_t split : {0u, 1u, 2u, 417u, 65536u, 69999u, 70000u}) {
    const std::string a = data.substr(0, split), b = data.substr(split);
    EXPECT_EQ(Crc16Combine(Crc(a), Crc(b), static_cast<int64_t>(b.size())), Crc(data)) << split;
  }
}

}  // namespace

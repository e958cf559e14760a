#include "tagwerk/mpeg/Crc16.h"

#include <array>

namespace tagwerk {

namespace {

constexpr uint16_t kReflectedPolynomial = 0xA001;

// tables[k][b]: the register after byte b followed by k zero bytes, so
// eight bytes are taken at a time.
using TCrcTables = std::array<std::array<uint16_t, 256>, 8>;

TCrcTables MakeTables() {
  TCrcTables t{};
  for (int b = 0; b < 256; ++b) {
    uint16_t crc = static_cast<uint16_t>(b);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ kReflectedPolynomial : crc >> 1;
    t[0][b] = crc;
  }
  for (int k = 1; k < 8; ++k)
    for (int b = 0; b < 256; ++b) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
  return t;
}

const TCrcTables& Tables() {
  static const TCrcTables tables = MakeTables();
  return tables;
}

// A linear map on the 16-bit register: column i is the image of bit i.
using TMatrix = std::array<uint16_t, 16>;

uint16_t Apply(const TMatrix& m, uint16_t v) {
  uint16_t r = 0;
  for (int i = 0; v; ++i, v >>= 1)
    if (v & 1) r ^= m[i];
  return r;
}

TMatrix Multiply(const TMatrix& a, const TMatrix& b) {
  TMatrix r{};
  for (int i = 0; i < 16; ++i) r[i] = Apply(a, b[i]);
  return r;
}

// What one zero byte does to the register.
TMatrix ZeroByte() {
  TMatrix m{};
  for (int i = 0; i < 16; ++i) {
    const uint16_t v = static_cast<uint16_t>(1u << i);
    m[i] = (v >> 8) ^ Tables()[0][v & 0xFF];
  }
  return m;
}

}  // namespace

uint16_t Crc16Update(uint16_t crc, const uint8_t* p, size_t length) {
  const TCrcTables& t = Tables();
  while (length >= 8) {
    crc ^= static_cast<uint16_t>(p[0] | (p[1] << 8));
    crc = t[7][crc & 0xFF] ^ t[6][crc >> 8] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^
          t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    p += 8;
    length -= 8;
  }
  while (length--) crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
  return crc;
}

uint16_t Crc16Combine(uint16_t crcA, uint16_t crcB, int64_t lengthB) {
  TMatrix power = ZeroByte();
  uint16_t shifted = crcA;
  for (int64_t n = lengthB; n > 0 && shifted; n >>= 1) {
    if (n & 1) shifted = Apply(power, shifted);
    power = Multiply(power, power);
  }
  return shifted ^ crcB;
}

}  // namespace tagwerk

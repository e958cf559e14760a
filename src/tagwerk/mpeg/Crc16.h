// CRC-16 as the LAME extension of a "Xing"/"Info" summary uses it
// (polynomial 0x8005, bits reflected, start 0, no final XOR).
//
// Thread safety: functions and constants without state of their own:
// safe from any number of threads at once. What they are given (a stream, a
// tag) is shared by that object's own rules.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tagwerk {

// Continues a CRC over more bytes.
uint16_t Crc16Update(uint16_t crc, const uint8_t* data, size_t length);

// The CRC of A followed by B from the CRC of A, the CRC of B and B's
// length, without the bytes: the CRC is linear, so appending B shifts A's
// register by |B| zero bytes and adds B's own CRC.
uint16_t Crc16Combine(uint16_t crcA, uint16_t crcB, int64_t lengthB);

}  // namespace tagwerk

// The 10-byte header at the start of an ID3v2 tag, shared by the full tag
// read and the size-only read so both learn exactly the same from it.
//
// Thread safety: plain values and functions without state of their own.
// A value is shared between threads as an int is: read by many, or changed
// by one; the functions are safe from any number of threads at once.
#pragma once

#include <cstdint>
#include <exception>

#include "tagwerk/support/MP3Error.h"
#include "tagwerk/io/Streams.h"

namespace tagwerk {

struct TID3Version {
  uint8_t Major = 3;
  uint8_t Minor = 0;  // the revision byte, as read
};

constexpr int64_t kID3v2HeaderSize = 10;
constexpr int64_t kID3v2FooterSize = 10;

// What the header says. Exists and TagSize are set as soon as the marker and
// a supported major version are seen, so they hold even when reading the
// extended header fails afterwards.
struct TID3v2HeaderFields {
  bool Exists = false;
  TID3Version Version;
  bool FlgUnsynch = false;
  bool FlgCompression = false;
  bool FlgExtended = false;
  bool FlgExperimental = false;
  bool FlgFooterPresent = false;
  bool FlgUnknown = false;
  uint32_t TagSize = 0;  // header, declared size and a footer if present
};

// Reads the header at byte 0 of the stream into fields and skips an
// extended header, leaving the stream at the first byte of the body.
// ID3ERR_NoTag without the marker, ID3ERR_Invalid_Header for an unsupported
// major version, ID3ERR_Compression for a compressed version 2 tag; the
// stream's own errors are raised.
TMP3Error ReadID3v2Header(TStream& stream, TID3v2HeaderFields& fields);
// A read failure that is not a short read, shown to the user through the
// error box (caption "Error") and kept in reason; gives ID3ERR_Unclassified.
TMP3Error ReportUnclassifiedReadError(const std::exception& error, std::u16string& reason);

// ReadID3v2Header for the tag readers, which raise nothing here: a short
// stream gives MP3ERR_SRead, any other failure is shown through the error
// box, kept in reason and gives ID3ERR_Unclassified. Whatever the header
// said before the failure stays in fields.
TMP3Error ReadID3v2HeaderReporting(TStream& stream, TID3v2HeaderFields& fields,
                                   std::u16string& reason);

}  // namespace tagwerk

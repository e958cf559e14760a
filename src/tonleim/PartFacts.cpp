/*
 * Finds one file's chapter title (its ID3v2 title, else its ID3v1 title) and its audio length in
 * samples, taken from the summary frame when its counts hold, else counted frame by frame.
 */
#include "tonleim/PartFacts.h"

#include <algorithm>
#include <exception>

#include "tagwerk/id3v1/ID3v1Tag.h"
#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/support/Exceptions.h"
#include "tonleim/JoinSegments.h"
#include "tonleim/Tonleim.h"

using namespace tagwerk;

namespace {

bool Blank(const std::u16string& text) {
  // An empty title counts as blank too, so it falls through to the next source.
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c == u' ' || c == u'\0'; });
}

}  // namespace

std::u16string TagTitle(TStream& stream) {
  TID3v2Tag v2;
  // A tag that throws while being read counts as missing, and ID3v1 is tried next.
  try {
    if (v2.ReadFromStream(stream) == MP3ERR_None && !Blank(v2.Title())) return v2.Title();
  } catch (const std::exception&) {
  }
  TID3v1Tag v1;
  if (v1.ReadFromStream(stream) == MP3ERR_None && v1.Exists() && !Blank(v1.Title())) return v1.Title();
  return {};
}

std::u16string NameTitle(const std::u16string& name) {
  const std::u16string fileName = ExtractFileName(name);
  return fileName.substr(0, fileName.size() - ExtractFileExt(name).size());
}

int64_t AudioSamples(TFileStream& stream, const TAudioLayout& layout) {
  if (!layout.hasFrame || layout.CopyBytes() <= 0) return 0;
  const int64_t samplesPerFrame = layout.header.SamplesPerFrame();
  // For example, 1000 frames of 1152 samples give 1152000 samples.
  if (layout.SummaryCountsHold()) return int64_t{layout.summary.frames} * samplesPerFrame;
  TAudioSegment segment;
  TFrameCounter counter(layout.header, segment, true, false);
  if (!CopyAudio(stream.Handle(), layout.CopyStart(), -1, 0, layout.CopyBytes(), &counter))
    throw EReadError();
  return segment.frames * samplesPerFrame;
}

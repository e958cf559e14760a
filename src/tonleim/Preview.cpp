#include "tonleim/Preview.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "tagwerk/audio/AudioLayout.h"
#include "tagwerk/io/FileChange.h"
#include "tagwerk/io/RecoveryRecord.h"
#include "tagwerk/io/Streams.h"
#include "tagwerk/mpeg/MpegFrameHeader.h"
#include "tagwerk/platform/Files.h"
#include "tonleim/Format.h"
#include "tonleim/PartConversion.h"
#include "tonleim/PartFacts.h"
#include "tonleim/VzKonsole.h"

using namespace tagwerk;

namespace {

// What the join would do with one input, found without changing anything.
struct TPartPreview {
  enum class TStatus { Missing, Unreadable, Mismatch, Join };
  const TInputFile* File = nullptr;
  TStatus Status = TStatus::Unreadable;
  bool HasAudio = false;
  TMpegFrameHeaderInfo Header;
  int64_t Samples = 0;
  std::u16string Title;  // with /K
  bool Converted = false;  // /U: joined in the output's format
};

// A file with a pending recovery record may be half changed; the preview
// neither reads it nor puts it back.
bool HasPendingRecord(const std::u16string& name) { return platform::FileExists(RecordNameFor(name)); }

// The format the inputs must have: the existing output's, when it has audio
// and is not waiting to be put back (then the first joined input's counts).
std::optional<TMpegFrameHeaderInfo> OutputFormat(const std::u16string& output) {
  if (!platform::FileExists(output) || HasPendingRecord(output)) return std::nullopt;
  try {
    const std::unique_ptr<TFileStream> opened = OpenToRead(output);
    const TAudioLayout layout = ReadAudioLayout(*opened);
    if (layout.hasFrame) return layout.header;
  } catch (const EStreamError&) {
  }
  return std::nullopt;
}

// Reads one input as the join would plan it: its first frame, its
// length, and with /K its title.
TPartPreview ReadPart(const TInputFile& input, bool withTitle) {
  TPartPreview part;
  part.File = &input;
  if (input.Missing) {
    part.Status = TPartPreview::TStatus::Missing;
    return part;
  }
  if (HasPendingRecord(input.DiskName)) return part;
  try {
    const std::unique_ptr<TFileStream> opened = OpenToRead(input.DiskName);
    TFileStream& stream = *opened;
    const TAudioLayout layout = ReadAudioLayout(stream);
    // Tags that claim more than the file holds leave nothing to join.
    if (layout.id3v2Size > layout.fileSize || layout.CopyBytes() < 0) return part;
    part.HasAudio = layout.hasFrame;
    part.Header = layout.header;
    part.Samples = AudioSamples(stream, layout);
    if (withTitle) {
      part.Title = TagTitle(stream);
      if (part.Title.empty()) part.Title = NameTitle(input.DiskName);
    }
    part.Status = TPartPreview::TStatus::Join;
  } catch (const EStreamError&) {
  }
  return part;
}

// /U: without an output format, the one most parts share; every part of
// another format is converted, its length counted at the output's rate.
void PlanConversions(std::vector<TPartPreview>& parts, std::optional<TMpegFrameHeaderInfo>& format,
                     bool outputHasFormat) {
  const auto withAudio = [](const TPartPreview& part) {
    return part.HasAudio && part.Status != TPartPreview::TStatus::Missing &&
           part.Status != TPartPreview::TStatus::Unreadable;
  };
  if (!outputHasFormat) {
    std::vector<TMpegFrameHeaderInfo> headers;
    for (const auto& part : parts) headers.push_back(withAudio(part) ? part.Header : TMpegFrameHeaderInfo{});
    const int shared = MostSharedFormat(headers);
    if (shared >= 0) format = headers[static_cast<size_t>(shared)];
  }
  if (!format || format->layer != 3) return;  // libmp3lame writes Layer III only
  for (auto& part : parts) {
    if (!withAudio(part)) continue;
    part.Status = TPartPreview::TStatus::Join;
    part.Converted = !SameMpegFormat(*format, part.Header);
    if (!part.Converted) continue;
    part.Samples = part.Samples * format->samplerate / std::max(part.Header.samplerate, 1);
  }
}

// Every input in joining order; the format is the output's, or the first
// joined input's, as in the join.
std::vector<TPartPreview> PlanParts(const TOptions& options, std::optional<TMpegFrameHeaderInfo>& format) {
  format = OutputFormat(options.OutputFileName);
  const bool outputHasFormat = format.has_value();
  std::vector<TPartPreview> parts;
  for (const TInputFile& input : options.InputFiles) {
    TPartPreview part = ReadPart(input, options.WithChapters);
    if (part.Status == TPartPreview::TStatus::Join && part.HasAudio) {
      if (!format) format = part.Header;
      else if (!SameMpegFormat(*format, part.Header)) part.Status = TPartPreview::TStatus::Mismatch;
    }
    parts.push_back(std::move(part));
  }
  if (options.ConvertFormats) PlanConversions(parts, format, outputHasFormat);
  return parts;
}

std::u16string SkipReason(const TPartPreview& part, const TMpegFrameHeaderInfo* format) {
  switch (part.Status) {
    case TPartPreview::TStatus::Missing: return u"existiert nicht";
    case TPartPreview::TStatus::Mismatch:
      return Format(u"passt nicht zur Outdatei: %s statt %s",
                    {DescribeMpegFormat(part.Header), DescribeMpegFormat(*format)});
    default: return u"kann nicht gelesen werden";
  }
}

std::u16string PartLine(int number, const TPartPreview& part, const TMpegFrameHeaderInfo* format) {
  std::u16string numberText = IntToStr(number);
  if (numberText.size() < 3) numberText.insert(0, 3 - numberText.size(), u' ');
  if (part.Status != TPartPreview::TStatus::Join)
    return Format(u"%s. %s: wird übersprungen (%s)", {numberText, part.File->Name, SkipReason(part, format)});
  // An input of tags only is joined too: it adds no audio.
  std::u16string formatText = part.HasAudio ? DescribeMpegFormat(part.Header) : u"ohne Audio";
  if (part.Converted)
    formatText = Format(u"wird umgewandelt (%s statt %s)", {formatText, DescribeMpegFormat(*format)});
  const int32_t rate = part.Converted ? format->samplerate : part.Header.samplerate;
  std::u16string line = Format(u"%s. %s: %s, %s", {numberText, part.File->Name, formatText,
                                                  PlayingTime(part.Samples, rate)});
  if (!part.Title.empty()) line += Format(u", Kapitel \"%s\"", {part.Title});
  return line;
}

std::u16string TwoDigits(int64_t value) {
  return std::u16string{static_cast<char16_t>(u'0' + value / 10), static_cast<char16_t>(u'0' + value % 10)};
}

}  // namespace

std::u16string PlayingTime(int64_t samples, int32_t sampleRate) {
  const int64_t seconds = sampleRate > 0 ? (samples + sampleRate / 2) / sampleRate : 0;
  return IntToStr(seconds / 3600) + u":" + TwoDigits(seconds / 60 % 60) + u":" + TwoDigits(seconds % 60);
}

void NamePendingRecovery(const std::u16string& output) {
  const std::u16string record = RecordNameFor(output);
  if (!platform::FileExists(record)) return;
  WriteLine(Format(u"Neben der Outdatei \"%s\" liegt die Wiederherstellungsdatei \"%s\" eines abgebrochenen Laufs.",
                   {output, record}));
}

TRunOutcome Preview(const TOptions& options) {
  std::optional<TMpegFrameHeaderInfo> format;
  const std::vector<TPartPreview> parts = PlanParts(options, format);
  TRunOutcome outcome;
  // All joined parts share one format, so their samples add up at one rate.
  int64_t samples = 0;
  WriteLine(u"");
  int number = 0;
  for (const TPartPreview& part : parts) {
    WriteLine(PartLine(++number, part, format ? &*format : nullptr));
    if (part.Status != TPartPreview::TStatus::Join) {
      ++outcome.LeftOut;
      continue;
    }
    ++outcome.Joined;
    samples += part.Samples;
  }
  WriteLine(u"");
  WriteLine(Format(u"Gesamtdauer: %s", {PlayingTime(samples, format ? format->samplerate : 0)}));
  return outcome;
}

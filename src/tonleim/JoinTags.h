// The tags a join writes: chapters for the joined inputs (/K), the
// first input's tags for an output that has none (/T), and with /A the
// joined audio's ReplayGain track values (REPLAYGAIN_TRACK_GAIN/_PEAK).
//
// Everything is learnt before the first byte is copied: the inputs' titles
// and exact audio lengths while the join plans them, the output's own
// chapters, title and audio length before it changes. A new output then
// gets its whole tag at once, and the audio follows it: the chapters cost
// no pass over the audio. An existing output gets its tag once its audio
// is in place, through the tag writer, as one more step of the join.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "tagwerk/audio/AudioLayout.h"
#include "tagwerk/id3v2/Chapter.h"
#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/io/ChangeJournal.h"
#include "tagwerk/io/Streams.h"
#include "tonleim/ChapterPlan.h"
#include "tonleim/Tonleim.h"

// How a step of the tags went; a failed step fails the join.
enum class TTagStep { Done, ReadFailed, WriteFailed };

class TJoinTags {
 public:
  explicit TJoinTags(const TOptions& options);

  // /K or /T asked for.
  bool Wanted() const;

  // While the join plans an input, its stream open: its title and the
  // length of its audio. Exceptions of the stream pass.
  void ReadInput(const TInputFile& input, tagwerk::TFileStream& stream,
                 const tagwerk::TAudioLayout& layout);

  // An input whose audio the join converted (/U): the length of its new
  // audio, which its chapter takes. Exceptions of the stream pass.
  void ReadConvertedInput(const TInputFile& input, tagwerk::TFileStream& stream,
                          const tagwerk::TAudioLayout& layout);

  // Once the join knows which inputs it joins (in joining order) and the
  // format of the joined audio (nullptr: no audio at all). An existing
  // output's chapters, title and audio length are read; a new output
  // receives its tag now, at its start, where the audio will follow it.
  TTagStep Plan(tagwerk::TFileStream& output, const tagwerk::TAudioLayout& outputLayout, bool outputIsNew,
                const std::vector<const TInputFile*>& joined,
                const tagwerk::TMpegFrameHeaderInfo* format);

  // /A: the true peak of the joined audio as the loudness plan found it
  // (linear; NaN: unknown). A known peak spares the measurement of the
  // joined audio its true peak, which costs several times its loudness.
  void KnowPeak(double peak) { knownPeak_ = peak; }

  // An input the plan joins that could not be copied after all: it gets no
  // chapter and gives no tags.
  void LeaveOut(const TInputFile& input);

  // A seam made gapless (/G) in front of an input, or in front of the
  // output's own audio (input nullptr): its chapter moves to where its
  // audio now plays. A new output's tag is then written again at the end.
  void PlaceSeam(const TInputFile* input, const TChapterSeam& seam);

  // Once the audio is in place: an existing output's tag gets the chapters
  // (or the first input's tags), a new one its ID3v1 tag. A journal that
  // runs the join takes the change; without one the tag write runs under
  // its own recovery record.
  TTagStep Finish(tagwerk::TFileStream& output, tagwerk::TChangeJournal* journal);

  // Why the last step failed, in the system's words when it has them.
  const std::u16string& Reason() const { return reason_; }

 private:
  std::vector<const TInputFile*> JoinedInputs() const;
  std::vector<tagwerk::TChapter> Chapters() const;
  TTagStep ReadOutput(tagwerk::TFileStream& output, const tagwerk::TAudioLayout& layout);
  // The tag the output gets, built on its own (old) one.
  void BuildTag(tagwerk::TID3v2Tag& tag);
  void TakeOverFrom(const TInputFile& source, tagwerk::TID3v2Tag& tag);
  TTagStep WriteNewOutputTag(tagwerk::TFileStream& output);
  TTagStep TagToWrite(tagwerk::TFileStream& output, std::unique_ptr<tagwerk::TID3v2Tag>& tag);
  void MeasureReplayGain(tagwerk::TFileStream& output, tagwerk::TID3v2Tag& tag);
  TTagStep AppendID3v1(tagwerk::TFileStream& output, tagwerk::TChangeJournal& journal);
  TTagStep Failed(TTagStep step, const std::u16string& reason);

  const TOptions& options_;
  std::unordered_map<const TInputFile*, TChapterPiece> pieces_;
  std::vector<const TInputFile*> planned_;
  std::set<const TInputFile*> leftOut_;
  int32_t sampleRate_ = 0;
  bool outputIsNew_ = false;
  bool outputHasID3v2_ = false;
  std::vector<tagwerk::TChapter> oldChapters_;
  TChapterPiece ownAudio_;
  // The input whose tags the output takes (/T), and its ID3v1 record.
  const TInputFile* tagSource_ = nullptr;
  std::string sourceID3v1_;
  // What the new output's tag was written for.
  std::vector<const TInputFile*> writtenFor_;
  bool seamsPlaced_ = false;
  double knownPeak_ = std::numeric_limits<double>::quiet_NaN();
  std::u16string reason_;
};

// Carries out a join's plan on the output, through the library's write
// transaction: the recovery record (TChangeJournal) and the output's
// stream, or, where the output's folder cannot hold a record, a temporary
// file for the saved rest. The writer says how each step went; the run
// decides what follows and what the user is told.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tagwerk/audio/AudioLayout.h"
#include "tagwerk/io/ChangeJournal.h"
#include "tagwerk/io/Streams.h"
#include "tagwerk/mpeg/VbrSummary.h"
#include "tonleim/JoinPlan.h"
#include "tonleim/JoinSegments.h"
#include "tonleim/GaplessSeams.h"

// One piece of the joined audio that the summary frame describes, in the
// output's order, with the summary frame of the file it came from.
struct TJoinedAudio {
  TAudioSegment Segment;
  tagwerk::TVbrSummary Summary;
};

// How a step that saves or reads went.
enum class TWriteFault { None, Reading, Writing, FullDisk };

class TJoinWriter {
 public:
  // The plan and layouts belong to the run; the writer reads them and
  // fills in the output's layout when it opens it.
  TJoinWriter(const std::u16string& outputName, const TJoinPlan& plan, TJoinLayouts& layouts,
              const TJoinSwitches& switches);

  // ------------------------------------------------------------ opening

  // Creates the output or opens it for writing, and reads its layout.
  bool Open();
  // The name turned out to be no ordinary file.
  bool NotAnOrdinaryFile() const { return odd_; }
  bool IsOpen() const { return output_ != nullptr; }
  tagwerk::TFileStream& Output() { return *output_; }
  // Where the padding of the output's ID3v2 tag begins, behind its frames
  // (-1: the padding cannot simply take another size), read through the
  // library.
  int64_t TagPaddingStart();

  // ------------------------------------------------------------ before the first change

  enum class TBegin { Started, NoRecordHere, Failed };
  // Nothing to record for an output that has no name yet (Started).
  TBegin BeginRecord();
  // Why beginning or sizing the record failed, in the system's words.
  const std::u16string& RecordReason() const;
  // The record's largest size of the output.
  bool ExpectSize(int64_t size);
  // Where the output's folder cannot hold a record: the rest is saved to a
  // temporary file instead.
  bool UseTempFile();
  bool HasRecord() const { return journal_ != nullptr; }
  bool Unnamed() const { return unnamed_; }
  tagwerk::TChangeJournal* Journal() { return journal_.get(); }
  // The bytes from the plan's save position to the output's end, which
  // are saved before anything changes.
  int64_t MeasureRest();
  int64_t RestSize() const { return tailSize_; }
  // Space on the disk for the output and for what is saved beside it.
  bool ReserveOutput(int64_t size, bool& fullDisk);
  bool ReserveSaved(int64_t size, bool& fullDisk);
  // The rest of the output from the plan's save position (and the
  // output's own summary frame) saved, where it can be put back from.
  TWriteFault SaveRest();
  // Without a record, the summary frame rewritten in place is kept here.
  bool SaveSummaryFrame();

  // ------------------------------------------------------------ the block path

  enum class TShift { Done, NotSupported, Failed, WriteFailed };
  // The old tag and summary frame into the record, then the blocks in
  // front and the new tag; NotSupported leaves everything as it was.
  TShift ShiftFront();

  // ------------------------------------------------------------ writing

  // One part's audio (count bytes from start of from, of that layout)
  // at the insertion point. The run hands each input's audio here; a part
  // made by converting another file would be handed in the same way.
  bool CopyPart(tagwerk::TFileStream& from, int64_t start, int64_t count, const tagwerk::TAudioLayout& layout,
                int gainSteps);
  // The new frames of a seam, behind the piece in front of it.
  bool WriteSeam(const std::string& frames);
  // The output's own audio as a piece of the joined audio (cut at its
  // seam for /G).
  TWriteFault PlaceOldAudio(const TPieceCut& cut);
  // The saved rest behind the old audio, back behind everything written.
  bool WriteRestBack();
  bool WriteSummaryFrame();

  // ------------------------------------------------------------ the end

  // The joined output is on the disk (named, when it was made without a
  // name), and then the record goes.
  bool Commit();
  // Puts the output back as it was before the join; a new output is
  // removed. True when that worked.
  bool Restore();
  // A new output goes again: closed, removed, and then its record.
  bool RemoveNewOutput();
  // Where the saved rest waits when the output could not be put back.
  std::u16string SavedRestPath() const;
  // The temporary file closed, and removed when asked.
  void DropTempFile(bool remove);
  void DropRecord() { journal_.reset(); }
  void Close() { output_.reset(); }

 private:
  bool CreateUnnamed();
  bool OpenOrCreate();
  bool CopyCounted(tagwerk::TFileStream& fromFile, int64_t from, int64_t count, const tagwerk::TAudioLayout& layout,
                   tagwerk::TFileStream* toFile, int64_t to, int gainSteps = 0);
  bool NeedsCrc() const { return plan_.WithSummary && plan_.WithLame; }
  TWriteFault SaveRestToTempFile();
  TWriteFault SaveRestToRecord();
  bool WriteShiftedTag();
  bool NameNewOutput();
  bool AllOneBitrate() const;
  tagwerk::TSummaryFrameContent SummaryContent() const;

  const std::u16string& name_;
  const TJoinPlan& plan_;
  TJoinLayouts& layouts_;
  const TJoinSwitches& switches_;
  std::u16string tempFileName_;
  std::unique_ptr<tagwerk::TFileStream> output_;
  // After the output, so that it goes first: it refers to the output.
  std::unique_ptr<tagwerk::TChangeJournal> journal_;
  // Only where the output's directory cannot hold a recovery record.
  std::unique_ptr<tagwerk::TFileStream> temp_;
  // Where the saved rest lives: the journal's side file or the temporary
  // file, from tailBase_ on.
  tagwerk::TFileStream* tail_ = nullptr;
  int64_t tailBase_ = 0;
  int64_t tailSize_ = 0;
  int64_t insertAt_ = 0;  // where the next piece goes
  bool unnamed_ = false;  // created without a name, which it gets when complete
  bool odd_ = false;
  std::string originalSummaryFrame_;  // the output's own, when it is rewritten in place
  std::vector<TJoinedAudio> audio_;
};

// tonleim-tag loudness: ReplayGain 2.0 values (EBU R128 loudness against a
// reference of -18 LUFS, true peak) for each file and, with --album, for
// all of them together; written to the tag, or applied to the audio
// losslessly in 1.5 dB steps, and that undone.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "codec/AudioLoudness.h"
#include "codec/GainSteps.h"
#include "codec/LoudnessMeter.h"
#include "tagwerk/io/FileChange.h"
#include "tagwerk/platform/Files.h"
#include "tagwerk/platform/Text.h"
#include "tagwerk/support/TagResult.h"
#include "tonleim-tag/CommandLine.h"
#include "tonleim-tag/EditCommands.h"
#include "tonleim-tag/FileList.h"
#include "tonleim-tag/GainChange.h"
#include "tonleim-tag/Help.h"
#include "tonleim-tag/FileChanges.h"
#include "tonleim-tag/JsonWriter.h"
#include "tonleim-tag/OrderedWork.h"
#include "tonleim-tag/ReplayGainTags.h"
#include "tonleim-tag/TagTool.h"

using namespace tagwerk;

namespace tagtool {
namespace {

// The gain stored for a file is this reference minus its measured loudness, so a file 4 LU louder
// than the reference gets a gain of -4 dB.
constexpr double kReferenceLoudness = services::kReplayGainReference;
constexpr double kQuietest = -70.0;           // LUFS; below it nothing is gated in

// One file's measurement and what became of it.
struct Track {
  std::string path;
  // Empty while the file is fine. Once it is set, the file is left out of album measuring and of
  // changes, and this text is reported.
  std::string problem;
  // Null when the file could not be opened or read; TrackGain and the report lines need it to be
  // set.
  std::unique_ptr<codec::TAudioLoudness> audio;
  std::string album;  // the group it is measured with under --album
  // Set only by MeasureAlbums, and only then are the album values written and reported.
  bool hasAlbum = false;
  double albumGain = 0;
  double albumPeak = 0;
  // Set by Apply only when the gain change succeeded; appliedSteps is then reported.
  bool applied = false;
  int appliedSteps = 0;

  double TrackGain() const { return kReferenceLoudness - audio->loudness; }
};

// Uses fixed notation with `decimals` places, so Fixed(-6.5, 2) gives "-6.50".
std::string Fixed(double value, int decimals) {
  std::ostringstream text;
  text.setf(std::ios::fixed);
  text.precision(decimals);
  text << value;
  return text.str();
}

// Rounds half away from zero at `decimals` places: Rounded(-6.518, 2) is round(-651.8) / 100 =
// -6.52.
double Rounded(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

// A path that is not an existing file gets the not-a-file message; otherwise the reason from
// OpenProblem, when it gives one, follows the fixed text.
std::string OpenFailure(const std::string& path) {
  if (!platform::FileExists(platform::Utf8ToU16(path))) return NotAFileProblem(path);
  const std::string reason = OpenProblem(path, false);
  return "cannot be opened for reading" + (reason.empty() ? "" : ": " + reason);
}

// Works in order: a directory is refused, a pending recovery record is applied, the audio is
// measured, and a measurement problem or too quiet a result becomes the track's problem. Every
// early return leaves audio null.
Track Measure(const std::string& path) {
  Track track;
  track.path = path;
  if (platform::DirectoryExists(platform::Utf8ToU16(path))) {
    track.problem = "is a directory";
    return track;
  }
  // A change cut off earlier is put back before the audio is measured.
  TTagResult recovery;
  // Recovery is tried only for an existing file; a missing one goes on to the open below and is
  // reported by OpenFailure.
  if (platform::FileExists(platform::Utf8ToU16(path)) &&
      !RecoverBeforeUse(platform::Utf8ToU16(path), recovery)) {
    track.problem = "a recovery record beside the file cannot be applied (" +
                    Utf8(recovery.Reason) + "); the file was left as it is";
    return track;
  }
  try {
    TFileStream stream(platform::Utf8ToU16(path), TFileMode::ReadShareDenyWrite);
    track.audio = std::make_unique<codec::TAudioLoudness>(codec::MeasureAudioOf(stream));
  } catch (const EFOpenError&) {
    track.problem = OpenFailure(path);
    return track;
  } catch (const std::exception& error) {
    track.problem = "read error (" + Utf8(FailureReason(error)) + ")";
    return track;
  }
  if (!track.audio->problem.empty()) {
    track.problem = track.audio->problem;
  } else if (!(track.audio->loudness >= kQuietest)) {
    track.problem = "the audio is too quiet to measure (below -70 LUFS)";
  }
  return track;
}

// Without -r all files are one album; with it, each folder's files.
std::string AlbumOf(const std::string& path, bool byFolder) {
  if (!byFolder) return {};
  // The UTF-8 bytes of the path are read as char8_t, so the parent folder also comes out as UTF-8:
  // "music/a/x.mp3" gives "music/a".
  const std::filesystem::path name(reinterpret_cast<const char8_t*>(path.c_str()));
  const std::u8string folder = name.parent_path().u8string();
  return std::string(folder.begin(), folder.end());
}

// Groups the measured tracks by album key and measures each group as a whole from its members'
// meters, not from their separate gains, and every member gets the same album gain and peak. The
// meters must still hold their blocks, which LoudnessCommand keeps only under --album. The
// pointers stay valid because the vector is not resized here.
void MeasureAlbums(std::vector<Track>& tracks) {
  std::map<std::string, std::vector<Track*>> albums;
  for (Track& track : tracks)
    if (track.problem.empty()) albums[track.album].push_back(&track);
  for (auto& [name, members] : albums) {
    std::vector<const codec::TLoudnessMeter*> meters;
    for (const Track* track : members) meters.push_back(&track->audio->meter);
    const double loudness = codec::TLoudnessMeter::CombinedLoudness(meters);
    const double peak = codec::TLoudnessMeter::CombinedTruePeak(meters);
    for (Track* track : members) {
      track->hasAlbum = true;
      track->albumGain = kReferenceLoudness - loudness;
      track->albumPeak = peak;
    }
  }
}

// ------------------------------------------------------------ changes

void PutValues(ReplayGainTags& tags, const Track& track, int steps) {
  // When steps have already been applied to the audio, the stored gain drops by what was applied
  // and the peak scales with it. With 1.5 dB steps, a -10.00 dB gain after -4 steps is written as
  // -4.00 dB. WriteValues passes 0 steps.
  const double factor = codec::StepFactor(steps);
  const double lowered = steps * codec::kGainStepDb;
  tags.Put(kTrackGain, ReplayGainTags::GainText(track.TrackGain() - lowered));
  tags.Put(kTrackPeak, ReplayGainTags::PeakText(track.audio->truePeak * factor));
  if (!track.hasAlbum) return;
  tags.Put(kAlbumGain, ReplayGainTags::GainText(track.albumGain - lowered));
  tags.Put(kAlbumPeak, ReplayGainTags::PeakText(track.albumPeak * factor));
}

// Puts the measured values into the tag without touching the audio or the undo record.
std::optional<std::string> WriteValues(const Track& track, ToolOutput& io) {
  return ChangeFile(track.path, false, io, [&](TMP3File& file, TagEditor& editor, TagWrites& writes) {
    writes.v2 = true;
    ReplayGainTags tags(file, editor);
    PutValues(tags, track, 0);
    return std::optional<std::string>();
  });
}

// The undo record: the steps applied, then the four frames' texts as they
// were before the first --apply (empty for a frame that was not there):
// "-4;-6.52 dB;0.988312;;".
constexpr const char* kRecorded[] = {kTrackGain, kTrackPeak, kAlbumGain, kAlbumPeak};

struct UndoRecord {
  int steps = 0;
  std::vector<std::optional<std::string>> before;
};

// Splits on every ';', so "-4;-6.52 dB;0.988312;;" gives "-4", "-6.52 dB", "0.988312", "" and "".
// The first field must be a whole integer, and one field must follow for each recorded frame; an
// empty field stands for a frame that was absent.
std::optional<UndoRecord> ParseUndo(const std::string& text) {
  UndoRecord record;
  std::vector<std::string> fields;
  size_t from = 0;
  for (;;) {
    const size_t semicolon = text.find(';', from);
    fields.push_back(text.substr(from, semicolon == std::string::npos ? std::string::npos : semicolon - from));
    if (semicolon == std::string::npos) break;
    from = semicolon + 1;
  }
  char* end = nullptr;
  record.steps = static_cast<int>(std::strtol(fields[0].c_str(), &end, 10));
  if (fields[0].empty() || *end != '\0' || fields.size() != 1 + std::size(kRecorded)) return std::nullopt;
  for (size_t i = 1; i < fields.size(); ++i)
    record.before.push_back(fields[i].empty() ? std::nullopt : std::optional<std::string>(fields[i]));
  return record;
}

// Does the reverse of ParseUndo: an absent frame becomes an empty field.
std::string UndoText(const UndoRecord& record) {
  std::string text = std::to_string(record.steps);
  for (const auto& value : record.before) text += ";" + value.value_or("");
  return text;
}

// Refuses audio that is not Layer III. It then picks the steps for the track or album gain within
// the audio's limits and, inside one file change, writes the values and the undo record. A file
// that already carries a record keeps its first before-texts and adds the new steps, so repeated
// --apply runs are undone in one go.
std::optional<std::string> Apply(Track& track, bool album, ToolOutput& io) {
  const codec::TAudioLoudness& audio = *track.audio;
  if (!audio.layerIII)
    return std::string("only Layer III audio can change its gain losslessly; the file was not changed");
  const double gain = album ? track.albumGain : track.TrackGain();
  const int steps = codec::GainSteps(gain, audio.truePeak, audio.lowestGain, audio.highestGain);
  auto problem = ChangeAudioGain(track.path, steps, io, [&](TMP3File& file, TagEditor& editor) {
    ReplayGainTags tags(file, editor);
    UndoRecord record;
    if (const auto text = tags.Text(kGainUndo)) {
      const auto earlier = ParseUndo(*text);
      if (!earlier)
        return std::optional<std::string>("its " + std::string(kGainUndo) +
                                          " frame cannot be read; the file was not changed");
      record = *earlier;
    } else {
      for (const char* description : kRecorded) record.before.push_back(tags.Text(description));
    }
    // The values were measured from the audio as it is now, so PutValues subtracts only this
    // call's steps, while the record keeps the total: -4 earlier and +4 now makes 0.
    record.steps += steps;
    PutValues(tags, track, steps);
    if (record.steps == 0) {
      // Back where it began: the frames are as they were before.
      for (size_t i = 0; i < std::size(kRecorded); ++i)
        if (record.before[i]) tags.Put(kRecorded[i], *record.before[i]);
        else tags.Remove(kRecorded[i]);
      tags.Remove(kGainUndo);
    } else {
      tags.Put(kGainUndo, UndoText(record));
    }
    return std::optional<std::string>();
  });
  // applied is set only when the change succeeded, so the report shows no steps for a failed file.
  if (!problem) {
    track.applied = true;
    track.appliedSteps = steps;
  }
  return problem;
}

// Gives the problem, or nothing; `steps` gets the steps taken back.
std::optional<std::string> Undo(const std::string& path, ToolOutput& io, int& steps) {
  // First reads the record without changing anything, so a file without one is left untouched and
  // reported with 0 steps. The block ends the reading objects before ChangeAudioGain works on the
  // file, and that change then takes the total back.
  steps = 0;
  {
    LibraryMessages messages;
    TMP3File file;
    if (auto problem = ReadForChange(file, path, messages)) return problem;
    TagEditor editor(file);
    ReplayGainTags tags(file, editor);
    const auto text = tags.Text(kGainUndo);
    if (!text) return std::nullopt;
    const auto record = ParseUndo(*text);
    if (!record)
      return "its " + std::string(kGainUndo) + " frame cannot be read; the file was not changed";
    steps = record->steps;
  }
  return ChangeAudioGain(path, -steps, io, [&](TMP3File& file, TagEditor& editor) {
    ReplayGainTags tags(file, editor);
    // The record is read again inside the change; if it is gone or its steps differ from the first
    // read, nothing is changed.
    const auto record = ParseUndo(tags.Text(kGainUndo).value_or(""));
    if (!record || record->steps != steps)
      return std::optional<std::string>("the file changed while it was being read; it was not changed");
    for (size_t i = 0; i < std::size(kRecorded); ++i)
      if (record->before[i]) tags.Put(kRecorded[i], *record->before[i]);
      else tags.Remove(kRecorded[i]);
    tags.Remove(kGainUndo);
    return std::optional<std::string>();
  });
}

// ------------------------------------------------------------ output

std::string StepsText(int steps) {
  // StepsText(-4) gives "-4 steps (-6.00 dB)" and StepsText(1) gives "+1 step (+1.50 dB)". Only
  // positive counts get the added sign, because to_string already writes the minus.
  const std::string sign = steps > 0 ? "+" : "";
  return sign + std::to_string(steps) + (std::abs(steps) == 1 ? " step (" : " steps (") + sign +
         Fixed(steps * codec::kGainStepDb, 2) + " dB)";
}

// Called only for tracks without a problem, whose audio is set.
std::string TextLine(const Track& track) {
  std::string line = track.path + ": loudness " + Fixed(track.audio->loudness, 2) +
                     " LUFS, track gain " + ReplayGainTags::GainText(track.TrackGain()) +
                     ", track peak " + ReplayGainTags::PeakText(track.audio->truePeak);
  if (track.hasAlbum)
    line += ", album gain " + ReplayGainTags::GainText(track.albumGain) + ", album peak " +
            ReplayGainTags::PeakText(track.albumPeak);
  if (track.applied) line += ", applied " + StepsText(track.appliedSteps);
  return line + "\n";
}

// A failed file gets only its path and error; otherwise loudness and gains are rounded to 2 places
// and peaks to 6.
void WriteJsonEntry(JsonWriter& json, const Track& track) {
  json.BeginObject();
  json.Key("path").String(track.path);
  if (!track.problem.empty()) {
    json.Key("error").String(track.problem);
    json.EndObject();
    return;
  }
  json.Key("loudness_lufs").Number(Rounded(track.audio->loudness, 2));
  json.Key("track_gain_db").Number(Rounded(track.TrackGain(), 2));
  json.Key("track_peak").Number(Rounded(track.audio->truePeak, 6));
  if (track.hasAlbum) {
    json.Key("album_gain_db").Number(Rounded(track.albumGain, 2));
    json.Key("album_peak").Number(Rounded(track.albumPeak, 6));
  }
  if (track.applied) json.Key("applied_steps").Number(track.appliedSteps);
  json.EndObject();
}

// Each listed file is undone on its own, and a file never changed by --apply is reported as having
// nothing to undo rather than as an error.
int UndoFiles(const std::vector<FileListEntry>& files, ToolOutput& io) {
  return ChangeListedFiles(io, files, [&](const std::string& path, ToolOutput& shown) {
    int steps = 0;
    if (auto problem = Undo(path, shown, steps)) return problem;
    if (steps == 0)
      shown.out << path << ": no gain applied by " << kProgram << " --apply; nothing to undo\n";
    else
      shown.out << path << ": undone " << StepsText(-steps) << "\n";
    return std::optional<std::string>();
  }, false);
}

}  // namespace

// Help comes before any usage check, and --undo runs before the availability check because it
// measures nothing. Files are measured in parallel and delivered in order, grouped under --album,
// and then changed and reported one by one through FileChanges; JSON goes out last as one
// document.
int LoudnessCommand(const std::vector<std::string>& arguments, ToolOutput& io) {
  const ParsedCommandLine line = ParseCommandLine(
      arguments, {{"help"}, {"album"}, {"json"}, {"write"}, {"apply"}, {"undo"}, {"recursive"}});
  if (line.Has("help")) {
    io.out << LoudnessHelp();
    return kExitSuccess;
  }
  if (line.error) return UsageError(io, "loudness", *line.error);
  if (line.operands.empty()) return UsageError(io, "loudness", "no file given");
  if (line.Has("undo") && (line.Has("apply") || line.Has("write") || line.Has("album")))
    return UsageError(io, "loudness", "--undo goes with no other change");
  const std::vector<FileListEntry> files = ListFiles(line.operands, line.Has("recursive"));
  if (line.Has("undo")) return UndoFiles(files, io);
  if (!codec::TLoudnessMeter::Available()) {
    io.err << kProgram << ": this build cannot measure loudness (it was made without libmpg123 "
              "and libebur128)\n";
    return kExitFailure;
  }

  std::vector<Track> tracks(files.size());
  // Uses one thread per core but no more than there are files, and work runs at most four items
  // per thread ahead of delivery.
  const size_t threads = std::min<size_t>(files.size(), std::max(1u, std::thread::hardware_concurrency()));
  LibraryMessages whileReading;
  size_t delivered = 0;
  OrderedWork<Track>::Run(
      files.size(), threads, 4 * threads,
      [&](size_t index) {
        // A file the listing already found a problem with is not measured; its problem is carried
        // into the track.
        if (files[index].problem.empty()) return Measure(files[index].path);
        Track track;
        track.path = files[index].path;
        track.problem = files[index].problem;
        return track;
      },
      [&](Track& track) {
        // Delivery runs on the calling thread in file order, so delivered counts up in step with
        // the files and tracks[i] belongs to files[i].
        track.album = AlbumOf(track.path, line.Has("recursive"));
        // Only an album needs the measured blocks after the file's own values.
        if (!line.Has("album") && track.audio) track.audio->meter = codec::TLoudnessMeter();
        tracks[delivered++] = std::move(track);
      });
  if (line.Has("album")) MeasureAlbums(tracks);

  const bool json = line.Has("json");
  const bool changing = line.Has("write") || line.Has("apply");
  std::vector<std::string> paths;
  for (const Track& track : tracks) paths.push_back(track.path);
  const bool apply = line.Has("apply"), album = line.Has("album");
  // FileChanges gets the paths in the same order, so its index is the track's index.
  const int status = FileChanges(std::move(paths)).Run(io, [&](size_t index, ToolOutput& shown) {
    Track& track = tracks[index];
    if (track.problem.empty() && changing) {
      const auto problem = apply ? Apply(track, album, shown) : WriteValues(track, shown);
      if (problem) track.problem = *problem;
    } else if (!track.problem.empty() && changing) {
      track.problem += "; the file was not changed";
    }
    if (!track.problem.empty()) return std::optional<std::string>(track.problem);
    if (!json) shown.out << TextLine(track);
    return std::optional<std::string>();
  }, false);
  if (json) {
    // The entries go out at the end, after the error lines, as one document.
    std::string entries;
    JsonWriter document(entries);
    document.BeginObject().Key("files").BeginArray();
    for (const Track& track : tracks) WriteJsonEntry(document, track);
    document.EndArray().EndObject();
    io.out << entries << "\n";
  }
  return status;
}

}  // namespace tagtool

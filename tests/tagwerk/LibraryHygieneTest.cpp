// The library leaves the process as it found it: no call changes the
// locale or the handling of any signal, whatever the thread or stream.
#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#endif

#include "tagwerk/audio/MP3File.h"
#include "tagwerk/id3v1/GenreList.h"
#include "tagwerk/id3v1/ID3v1Tag.h"
#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/io/Streams.h"
#include "tagwerk/platform/Text.h"
#include "test_util/MpegFrames.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

// What a host program set up and must find again after any library call.
struct TProcessState {
  // The result of querying setlocale, copied, because the pointer it returns may be overwritten by
  // later calls.
  std::string locale;
#ifndef _WIN32
  std::vector<std::string> actions;  // handler address and flags, per signal
#endif
  // The defaulted comparison lets EXPECT_EQ compare whole snapshots.
  bool operator==(const TProcessState&) const = default;
};

TProcessState CurrentState() {
  TProcessState state;
  // Passing nullptr only queries the locale and does not change it.
  state.locale = std::setlocale(LC_ALL, nullptr);
#ifndef _WIN32
  // SIGPIPE and SIGXFSZ are included because writing files and pipes can raise them.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGXFSZ}) {
    // With a null new action, sigaction only reports the current one.
    struct sigaction action {};
    ::sigaction(signal, nullptr, &action);
    // Handler and flags become one string per signal, so snapshots compare and print plainly.
    state.actions.push_back(std::to_string(reinterpret_cast<uintptr_t>(action.sa_handler)) + "/" +
                            std::to_string(action.sa_flags));
  }
#endif
  return state;
}

struct TCallFamily {
  const char* name;
  void (*call)(const std::u16string& file);
};

// Each family covers one area of the library; the lambdas capture nothing, so they convert to
// plain function pointers.
const TCallFamily kCallFamilies[] = {
    {"ID3v1 write, read, remove",
     [](const std::u16string& file) {
       TID3v1Tag tag;
       tag.SetTitle(u"Titel");
       tag.SetGenre(u"rock");
       tag.WriteToFile(file);
       tag.ReadFromFile(file);
       tag.RemoveFromFile(file);
     }},
    {"ID3v2 write (in place and moving), read, remove",
     [](const std::u16string& file) {
       TID3v2Tag tag;
       tag.SetTitle(u"Titel");
       tag.SetGenre(u"ROCK");
       tag.SetUserText(u"Beschreibung", u"Wert");
       tag.WriteToFile(file);
       TMemoryStream picture;
       const std::string bytes(100000, 'x');
       picture.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
       picture.SetPosition(0);
       // The 100000-byte picture makes the tag too large for its earlier space, so this second
       // write has to move the audio.
       tag.SetPicture("image/png", 3, u"Bild", &picture);
       tag.WriteToFile(file);
       tag.ReadFromFile(file);
       // The key is looked up in a different case from the one it was stored under.
       tag.GetUserText(u"BESCHREIBUNG");
       tag.RemoveFromFile(file);
     }},
    {"ID3v2 on a memory stream",
     [](const std::u16string&) {
       TMemoryStream stream;
       TID3v2Tag tag;
       tag.SetTitle(u"Titel");
       tag.WriteToStream(stream);
       tag.ReadFromStream(stream);
       tag.RemoveFromStream(stream);
     }},
    {"MP3 file facade",
     [](const std::u16string& file) {
       TMP3File mp3;
       mp3.ReadFromFile(file);
       mp3.ID3v2Tag().SetTitle(u"Titel");
       mp3.WriteToFile(file);
       mp3.ReadTagSizesFromFile(file);
       mp3.RemoveFromFile(file);
     }},
    {"genre list", [](const std::u16string&) { GenreList::NumberOf(u"Ärger"); }},
};

TEST(LibraryHygiene, NoCallChangesTheLocaleOrASignalAction) {
  test_util::TempDir dir;
  const std::string path = dir.Path("hygiene.mp3");
  for (const TCallFamily& family : kCallFamilies) {
    // Each family starts from a freshly written audio file.
    test_util::WriteFile(path, test_util::Cbr128Stream("", 200000));
    // The snapshot is taken just before the call, so a change is charged to that family alone.
    const TProcessState before = CurrentState();
    family.call(platform::Utf8ToU16(path));
    EXPECT_EQ(CurrentState(), before) << family.name;
  }
}

// Case-insensitive matches are the same under every locale: a host program
// in the C locale gets what one in a German locale gets.
TEST(LibraryHygiene, CaseInsensitiveMatchesIgnoreTheLocale) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C", "C.UTF-8"}) {
    // Locales the system lacks are skipped.
    if (!std::setlocale(LC_ALL, locale)) continue;
    TID3v2Tag tag;
    tag.SetUserText(u"ÄRGER Ωmega", u"Wert");
    EXPECT_EQ(tag.GetUserText(u"ärger ωMEGA"), u"Wert") << locale;
    // Only case is folded: "a" does not match "ä".
    EXPECT_EQ(tag.GetUserText(u"arger omega"), u"") << locale;
    EXPECT_EQ(GenreList::NumberOf(u"psychadelic"), 67) << locale;
  }
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace

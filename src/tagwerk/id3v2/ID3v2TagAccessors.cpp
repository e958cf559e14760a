// The tag's frames by meaning: finders by kind and key, getters and setters
// over the frames' content accessors, named properties, frame lists,
// uniqueness checks, adding and deleting frames.

#include <algorithm>
#include <charconv>
#include <optional>

#include "tagwerk/support/CaseFold.h"
#include "tagwerk/id3v1/GenreList.h"
#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/support/TagHelpers.h"

namespace tagwerk {

namespace {

// As a key, "*" matches any language in IndexOfCommentLyricFrame and any e-mail in
// IndexOfPopularimeterFrame. SetRatingAndCounter replaces it with the found frame's owner or with
// DefaultRatingEMail. As a MIME type in SetPicture, it keeps the old type, or gives a new frame
// kNewPictureMime.
const std::string kAnyKey = "*";
// As a description, "*" matches any comment, lyric or picture. SetPicture replaces it with the old
// frame's description, or clears it for a new frame.
const std::u16string kAnyDescription = u"*";
constexpr char kNewPictureMime[] = "image/jpeg";
// AllowedFrames leaves out a kind whose table ID for the tag's major version starts with this
// character.
constexpr char kVersionLacksFrame = '-';

// Frame kinds the allowed-frame lists run over, by ordinal.
constexpr TFrameIDs kFirstTextFrame = IDv2_ARTIST;
// Both ranges are inclusive and walked by ordinal, so every enumerator between first and last is
// offered, in enum order.
constexpr TFrameIDs kLastTextFrame = IDv2_SETSUBTITLE;
constexpr TFrameIDs kFirstURLFrame = IDv2_AUDIOFILEURL;
constexpr TFrameIDs kLastURLFrame = IDv2_PAYMENTURL;

// Returned by every IndexOf finder when nothing matches. Getters then return an empty string or
// zero, and setters create a frame.
constexpr int kNoFrame = -1;
// Other negative ratings or counters are stored as 0, because the conversions in
// SetRatingAndCounter map them there.
constexpr int kKeepValue = -1;  // SetRatingAndCounter: leave this part alone

// SetYear keeps only years 1 through 9999. A shorter number is padded with leading zeros to
// kYearDigits.
constexpr int kMaxYear = 9999;
constexpr size_t kYearDigits = 4;
// Used when the text between the parentheses is not a number. After masking it stays 255, so the
// genre name is returned only if GenreList::Count() exceeds 255.
constexpr int kGenreNotANumber = 255;

// Strips code units up to 32 (space, NUL and control characters) from both ends. u"\0 1999 " gives
// u"1999", and text made only of padding gives an empty string.
std::u16string TrimPadding(const std::u16string& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && text[first] <= 32) ++first;
  while (last > first && text[last - 1] <= 32) --last;
  return text.substr(first, last - first);
}

// An optional minus sign and decimal digits that fit 32 bits.
std::optional<int32_t> ParseInteger(const std::u16string& text) {
  // Any code unit above 0x7F rejects the whole text before narrowing. Otherwise a static_cast to
  // char could turn a non-ASCII character into something that looks like a digit.
  std::string ascii;
  for (char16_t c : text) {
    if (c > 0x7F) return std::nullopt;
    ascii.push_back(static_cast<char>(c));
  }
  int32_t value = 0;
  const char* end = ascii.data() + ascii.size();
  // from_chars accepts a leading '-' but not '+' or whitespace. It reports result_out_of_range
  // beyond 32 bits, so u"2147483648" yields nullopt.
  const auto [stop, error] = std::from_chars(ascii.data(), end, value);
  // The stop != end test rejects trailing characters: u"12a" fails even though from_chars read 12.
  if (ascii.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

// ------------------------------------------------------------------- finders

std::string TID3v2Tag::GetFrameIDString(TFrameIDs FrameID) const {
  return FrameTableID(FrameID, fVersion.Major);
}

// A linear scan in frame order where the first match wins. An int is returned so that kNoFrame can
// signal no match.
template <typename Match>
int TID3v2Tag::IndexOfFirst(Match match) const {
  for (size_t i = 0; i < fFrames.size(); ++i)
    if (match(*fFrames[i])) return static_cast<int>(i);
  return kNoFrame;
}

// Matches only by ID string, so this finds the first frame of that kind; later frames with the
// same ID are never reached by the getters and setters.
int TID3v2Tag::IndexOfFrame(TFrameIDs FrameID) const {
  const std::string id = GetFrameIDString(FrameID);
  return IndexOfFirst([&id](const TID3v2Frame& frame) { return frame.FrameIDString() == id; });
}

int TID3v2Tag::IndexOfUserTextFrame(const std::u16string& Description) const {
  return IndexOfFirst([&Description](const TID3v2Frame& frame) {
    // User text descriptions are compared ignoring case, so u"MOOD" finds a frame described
    // u"mood". The picture, URL and comment finders compare exactly.
    if (frame.FrameType() != FT_UserTextFrame) return false;
    std::u16string description;
    frame.GetUserText(description);
    return SameTextIgnoringCase(description, Description);
  });
}

int TID3v2Tag::IndexOfCommentLyricFrame(TFrameIDs FrameID, const std::string& Language,
                                        const std::u16string& Description) const {
  const std::string id = GetFrameIDString(FrameID);
  return IndexOfFirst([&](const TID3v2Frame& frame) {
    if (frame.FrameIDString() != id) return false;
    std::string language;
    std::u16string description;
    frame.GetCommentsLyrics(language, description);
    // An empty or "*" language matches any language; any other language must equal the frame's
    // exactly.
    const bool languageMatches = Language == kAnyKey || Language.empty() || Language == language;
    return languageMatches && (Description == kAnyDescription || Description == description);
  });
}

int TID3v2Tag::IndexOfPictureFrame(const std::u16string& Description) const {
  const std::string id = GetFrameIDString(IDv2_PICTURE);
  return IndexOfFirst([&](const TID3v2Frame& frame) {
    if (frame.FrameIDString() != id) return false;
    // With "*", the first picture frame matches without its data being read. Otherwise each
    // candidate's picture is copied into a scratch stream only to learn its description.
    if (Description == kAnyDescription) return true;
    std::string mime;
    uint8_t type = 0;
    std::u16string description;
    TMemoryStream scratch;
    frame.GetPicture(mime, type, description, scratch);
    return description == Description;
  });
}

// Has no wildcard: "*" matches only a frame whose description is literally "*".
int TID3v2Tag::IndexOfUserDefinedURLFrame(const std::u16string& Description) const {
  const std::string id = GetFrameIDString(IDv2_USERDEFINEDURL);
  return IndexOfFirst([&](const TID3v2Frame& frame) {
    if (frame.FrameIDString() != id) return false;
    std::u16string description;
    frame.GetUserdefinedURL(description);
    return description == Description;
  });
}

int TID3v2Tag::IndexOfPopularimeterFrame(const std::string& EMail) const {
  const std::string id = GetFrameIDString(IDv2_RATING);
  return IndexOfFirst([&](const TID3v2Frame& frame) {
    if (frame.FrameIDString() != id) return false;
    if (EMail == kAnyKey) return true;
    std::string email;
    frame.GetRating(email);
    return email == EMail;
  });
}

// Owner IDs compare exactly, with no wildcard. The scratch stream only receives content that is
// then discarded.
int TID3v2Tag::IndexOfPrivateFrame(const std::string& OwnerID) const {
  const std::string id = GetFrameIDString(IDv2_PRIVATE);
  return IndexOfFirst([&](const TID3v2Frame& frame) {
    if (frame.FrameIDString() != id) return false;
    std::string owner;
    TMemoryStream scratch;
    frame.GetPrivateFrame(owner, scratch);
    return owner == OwnerID;
  });
}

// ------------------------------------------------------- creating, deleting

TID3v2Frame& TID3v2Tag::NewFrame(TFrameIDs FrameID) {
  // The frame is heap-owned by fFrames, so the returned reference survives vector growth and stays
  // valid until that frame is erased.
  auto frame = std::make_unique<TID3v2Frame>(GetFrameIDString(FrameID), fVersion.Major);
  frame->SetAlwaysWriteUnicode(fAlwaysWriteUnicode);
  // fCharCode must point to a char code here; it is dereferenced without a check.
  frame->SetCharCode(*fCharCode);
  frame->SetAutoCorrectCodepage(fAutoCorrectCodepage);
  fFrames.push_back(std::move(frame));
  return *fFrames.back();
}

// Erasing shifts the later frames, so any index found before this call goes stale. Callers find
// and then delete at once.
void TID3v2Tag::DeleteFrameAt(int index) {
  fFrames.erase(fFrames.begin() + index);
}

// The returned pointer is owned by fFrames and dangles once the frame is deleted.
TID3v2Frame* TID3v2Tag::AddFrame(TFrameIDs aID) {
  // Unlike NewFrame: the frame keeps its own default text settings.
  fFrames.push_back(std::make_unique<TID3v2Frame>(GetFrameIDString(aID), fVersion.Major));
  return fFrames.back().get();
}

// A pointer that is not in the list leaves the tag unchanged.
void TID3v2Tag::DeleteFrame(TID3v2Frame* aFrame) {
  const auto it = std::find_if(fFrames.begin(), fFrames.end(),
                               [aFrame](const auto& frame) { return frame.get() == aFrame; });
  if (it != fFrames.end()) fFrames.erase(it);
}

// ------------------------------------------------------------ text and URLs

std::u16string TID3v2Tag::GetText(TFrameIDs FrameID) const {
  const int index = IndexOfFrame(FrameID);
  return index == kNoFrame ? std::u16string() : fFrames[static_cast<size_t>(index)]->GetText();
}

void TID3v2Tag::SetText(TFrameIDs FrameID, const std::u16string& Value) {
  // SetText only acts on IDs that IsTextFrameID accepts. An empty value deletes the first frame of
  // that kind, and with no frame an empty value adds nothing.
  if (!IsTextFrameID(GetFrameIDString(FrameID))) return;
  const int index = IndexOfFrame(FrameID);
  if (index != kNoFrame) {
    if (Value.empty()) {
      DeleteFrameAt(index);
    } else {
      fFrames[static_cast<size_t>(index)]->SetText(Value);
    }
  } else if (!Value.empty()) {
    NewFrame(FrameID).SetText(Value);
  }
}

std::string TID3v2Tag::GetURL(TFrameIDs FrameID) const {
  const int index = IndexOfFrame(FrameID);
  return index == kNoFrame ? std::string() : fFrames[static_cast<size_t>(index)]->GetURL();
}

void TID3v2Tag::SetURL(TFrameIDs FrameID, const std::string& Value) {
  // This guard checks only that the ID has valid frame characters, unlike SetText's text-frame
  // test.
  if (!ValidFrameChars(GetFrameIDString(FrameID))) return;
  const int index = IndexOfFrame(FrameID);
  if (index != kNoFrame) {
    if (Value.empty()) {
      DeleteFrameAt(index);
    } else {
      fFrames[static_cast<size_t>(index)]->SetURL(Value);
    }
  } else if (!Value.empty()) {
    NewFrame(FrameID).SetURL(Value);
  }
}

std::u16string TID3v2Tag::GetUserText(const std::u16string& Description) const {
  const int index = IndexOfUserTextFrame(Description);
  if (index == kNoFrame) return {};
  std::u16string description;
  // The description output is discarded; only the returned text matters.
  return fFrames[static_cast<size_t>(index)]->GetUserText(description);
}

void TID3v2Tag::SetUserText(const std::u16string& Description, const std::u16string& Value) {
  const int index = IndexOfUserTextFrame(Description);
  if (index != kNoFrame) {
    if (Value.empty()) {
      DeleteFrameAt(index);
    } else {
      // The lookup ignores case but the frame is rewritten with the caller's spelling. Setting
      // u"MOOD" over a u"mood" frame therefore stores u"MOOD".
      fFrames[static_cast<size_t>(index)]->SetUserText(Description, Value);
    }
  } else if (!Value.empty()) {
    NewFrame(IDv2_USERDEFINEDTEXT).SetUserText(Description, Value);
  }
}

// ---------------------------------------------------------- comments, lyrics

std::u16string TID3v2Tag::GetCommentLyric(TFrameIDs FrameID, const std::string& Language,
                                          const std::u16string& Description) const {
  const int index = IndexOfCommentLyricFrame(FrameID, Language, Description);
  if (index == kNoFrame) return {};
  std::string language;
  std::u16string description;
  return fFrames[static_cast<size_t>(index)]->GetCommentsLyrics(language, description);
}

void TID3v2Tag::SetCommentLyric(TFrameIDs FrameID, const std::string& Language,
                                const std::u16string& Description, const std::u16string& Value) {
  if (!ValidFrameChars(GetFrameIDString(FrameID))) return;
  // "*" searches any language; the frame then stores "eng" for it.
  const std::string language =
      Language == kAnyKey || Language.size() == 3 ? Language : std::string("eng");
  // A language that is not "*" and not three characters becomes "eng" before searching. "de" and
  // "" both become "eng", so an empty language matches any language in GetCommentLyric but not
  // here.
  const int index = IndexOfCommentLyricFrame(FrameID, language, Description);
  if (index != kNoFrame) {
    if (Value.empty()) {
      DeleteFrameAt(index);
    } else {
      fFrames[static_cast<size_t>(index)]->SetCommentsLyrics(language, Description, Value);
    }
  } else if (!Value.empty()) {
    NewFrame(FrameID).SetCommentsLyrics(language, Description, Value);
  }
}

std::u16string TID3v2Tag::GetExtendedComment(const std::string& Language,
                                             const std::u16string& Description) const {
  // IDv2_COMMENT and IDv2_LYRICS share SetCommentLyric's language and deletion rules.
  return GetCommentLyric(IDv2_COMMENT, Language, Description);
}

void TID3v2Tag::SetExtendedComment(const std::string& Language, const std::u16string& Description,
                                   const std::u16string& value) {
  SetCommentLyric(IDv2_COMMENT, Language, Description, value);
}

std::u16string TID3v2Tag::GetLyrics(const std::string& Language,
                                    const std::u16string& Description) const {
  return GetCommentLyric(IDv2_LYRICS, Language, Description);
}

void TID3v2Tag::SetLyrics(const std::string& Language, const std::u16string& Description,
                          const std::u16string& value) {
  SetCommentLyric(IDv2_LYRICS, Language, Description, value);
}

// ------------------------------------------------------------------ pictures

std::string TID3v2Tag::GetPicture(TStream& stream, const std::u16string& Description) const {
  const int index = IndexOfPictureFrame(Description);
  // With no match the caller's stream is left untouched and the MIME type is empty.
  if (index == kNoFrame) return {};
  std::string mime;
  uint8_t type = 0;
  std::u16string description;
  fFrames[static_cast<size_t>(index)]->GetPicture(mime, type, description, stream);
  return mime;
}

void TID3v2Tag::SetPicture(const std::string& MimeTyp, uint8_t PicType,
                           const std::u16string& Description, TStream* stream) {
  std::string mime = MimeTyp;
  std::u16string description = Description;
  const int index = IndexOfPictureFrame(Description);
  // A new picture frame is made only from a non-null, non-empty stream. A null or empty stream
  // with no match changes nothing.
  if (index == kNoFrame) {
    if (stream == nullptr || stream->Size() == 0) return;
    if (description == kAnyDescription) description.clear();
    if (mime == kAnyKey) mime = kNewPictureMime;
    NewFrame(IDv2_PICTURE).SetPicture(mime, PicType, description, *stream);
    return;
  }
  // A null stream deletes the matched frame, whereas an empty non-null stream keeps the old
  // picture data.
  if (stream == nullptr) {
    DeleteFrameAt(index);
    return;
  }
  TID3v2Frame& frame = *fFrames[static_cast<size_t>(index)];
  const bool emptyStream = stream->Size() == 0;
  // The old frame is read only when a wildcard or an empty stream needs one of its values.
  if (description == kAnyDescription || mime == kAnyKey || emptyStream) {
    std::string oldMime;
    uint8_t oldType = 0;
    std::u16string oldDescription;
    TMemoryStream oldData;
    frame.GetPicture(oldMime, oldType, oldDescription, oldData);
    if (description == kAnyDescription) description = oldDescription;
    if (mime == kAnyKey) mime = oldMime;
    if (emptyStream) {
      // The caller's stream receives the old picture, which is then stored again.
      // Written plainly: the accessors report no failures.
      if (oldData.Size() > 0) stream->Write(oldData.Memory(), oldData.Size());
    }
  }
  // With MimeTyp "*", PicType 3, Description "*" and an empty stream, the first picture is
  // rewritten with its own MIME type, description and data; only its type becomes 3.
  frame.SetPicture(mime, PicType, description, *stream);
}

// ---------------------------------------------------------- user-defined URL

std::string TID3v2Tag::GetUserDefinedURL(const std::u16string& Description) const {
  const int index = IndexOfUserDefinedURLFrame(Description);
  if (index == kNoFrame) return {};
  std::u16string description;
  return fFrames[static_cast<size_t>(index)]->GetUserdefinedURL(description);
}

void TID3v2Tag::SetUserDefinedURL(const std::u16string& Description, const std::string& Value) {
  const int index = IndexOfUserDefinedURLFrame(Description);
  if (index != kNoFrame) {
    if (Value.empty()) {
      DeleteFrameAt(index);
    } else {
      // The description is matched exactly, so a changed spelling creates a separate frame.
      fFrames[static_cast<size_t>(index)]->SetUserdefinedURL(Description, Value);
    }
  } else if (!Value.empty()) {
    NewFrame(IDv2_USERDEFINEDURL).SetUserdefinedURL(Description, Value);
  }
}

// ------------------------------------------------------------- popularimeter

uint8_t TID3v2Tag::GetRating(const std::string& aEMail) const {
  const int index = IndexOfPopularimeterFrame(aEMail);
  // Zero stands both for "no frame" and for a stored rating of 0.
  if (index == kNoFrame) return 0;
  std::string email;
  return fFrames[static_cast<size_t>(index)]->GetRating(email);
}

uint32_t TID3v2Tag::GetPersonalPlayCounter(const std::string& aEMail) const {
  const int index = IndexOfPopularimeterFrame(aEMail);
  if (index == kNoFrame) return 0;
  std::string email;
  return fFrames[static_cast<size_t>(index)]->GetPersonalPlayCounter(email);
}

void TID3v2Tag::SetRatingAndCounter(const std::string& aEMail, int32_t aRating,
                                    int32_t aCounter) {
  // Only the low eight bits of the rating are kept: 300 becomes 44, and negatives become 0.
  const uint8_t rating = aRating >= 0 ? static_cast<uint8_t>(aRating & 0xFF) : 0;
  const uint32_t counter = aCounter >= 0 ? static_cast<uint32_t>(aCounter) : 0;
  const int index = IndexOfPopularimeterFrame(aEMail);
  std::string owner = aEMail;
  TID3v2Frame* frame = nullptr;
  // When no frame matches, a new one is appended before anything is checked.
  if (index == kNoFrame) {
    frame = &NewFrame(IDv2_RATING);
    if (owner == kAnyKey) owner = DefaultRatingEMail();
  } else {
    frame = fFrames[static_cast<size_t>(index)].get();
    std::string frameOwner;
    // GetRating fills frameOwner, which then selects the counter. The owner is kept for rewriting
    // the frame.
    const uint8_t oldRating = frame->GetRating(frameOwner);
    const uint32_t oldCounter = frame->GetPersonalPlayCounter(frameOwner);
    // The frame is deleted when no non-zero part would remain. Rating 0 with counter 0 deletes it.
    // Rating 0 with the counter kept deletes it when the old counter is 0. The rating kept (old
    // rating 0) with counter 0 also deletes it.
    const bool nothingLeft = (aRating == 0 && aCounter == 0) ||
                             (aRating == 0 && aCounter == kKeepValue && oldCounter == 0) ||
                             (aRating == kKeepValue && oldRating == 0 && aCounter == 0);
    if (nothingLeft) {
      DeleteFrameAt(index);
      return;
    }
    // A "*" owner is replaced by the frame's own e-mail, so the rewrite does not rename it.
    if (owner == kAnyKey) owner = frameOwner;
  }
  // Each part is written only when it is not kKeepValue.
  if (aRating != kKeepValue) frame->SetRating(owner, rating);
  if (aCounter != kKeepValue) frame->SetPersonalPlayCounter(owner, counter);
}

// ------------------------------------------------------------------- private

bool TID3v2Tag::GetPrivateFrame(const std::string& aOwnerID, TStream& Content) const {
  const int index = IndexOfPrivateFrame(aOwnerID);
  // Returns false when no frame matches; otherwise returns whatever the frame's GetPrivateFrame
  // reports after filling Content.
  if (index == kNoFrame) return false;
  std::string owner;
  return fFrames[static_cast<size_t>(index)]->GetPrivateFrame(owner, Content);
}

void TID3v2Tag::SetPrivateFrame(const std::string& aOwnerID, TStream* Content) {
  // A null or empty Content deletes the matched frame, or adds nothing when none matches.
  const bool empty = Content == nullptr || Content->Size() == 0;
  const int index = IndexOfPrivateFrame(aOwnerID);
  if (index != kNoFrame) {
    if (empty) {
      DeleteFrameAt(index);
    } else {
      fFrames[static_cast<size_t>(index)]->SetPrivateFrame(aOwnerID, *Content);
    }
  } else if (!empty) {
    NewFrame(IDv2_PRIVATE).SetPrivateFrame(aOwnerID, *Content);
  }
}

// ------------------------------------------------------------ year and genre

void TID3v2Tag::SetYear(const std::u16string& value) {
  // u" 87 " is stored as u"0087", and u"00123" stays u"00123" because it already has four digits.
  // u"0", u"-5", u"10000" and u"abc" all store empty, which deletes the year frame through
  // SetText.
  const std::u16string trimmed = TrimPadding(value);
  const int32_t year = ParseInteger(trimmed).value_or(0);
  std::u16string stored;
  if (year > 0 && year <= kMaxYear) {
    stored = trimmed;
    if (stored.size() < kYearDigits) stored.insert(0, kYearDigits - stored.size(), u'0');
  }
  SetText(IDv2_YEAR, stored);
}

std::u16string TID3v2Tag::EncodeGenre(const std::u16string& Value) {
  const int number = GenreList::NumberOf(Value);
  // Names GenreList does not know are returned unchanged. If NumberOf returns 17, the result is
  // u"(17)" followed by the name.
  if (number < 0) return Value;
  const std::string digits = std::to_string(number);
  std::u16string encoded;
  encoded.reserve(digits.size() + 2 + Value.size());
  encoded += u'(';
  encoded.append(digits.begin(), digits.end());
  encoded += u')';
  encoded += Value;
  return encoded;
}

// "(17)", "(17)Rock" and even "17)" name genre 17; the number keeps its low
// eight bits, so "(300)" is genre 44.
std::u16string TID3v2Tag::DecodeGenre(const std::u16string& Text) {
  // Only the first '(' and the first ')' are considered.
  const size_t open = Text.find(u'(');
  const size_t close = Text.find(u')');
  // Positions counted from 1; 0 when absent.
  const size_t a = open == std::u16string::npos ? 0 : open + 1;
  const size_t b = close == std::u16string::npos ? 0 : close + 1;
  // Without a ')' after the '(', the text is returned unchanged. u"Rock" gives b = 0 and u")("
  // gives b = 1 with a = 2.
  if (b <= a) return Text;
  // The characters strictly between the two positions.
  const std::u16string inner = Text.substr(a, b - a - 1);
  // The mask keeps the value within 0 to 255. u"(-1)" becomes 255, and u"(300)" becomes 44.
  const int number = ParseInteger(inner).value_or(kGenreNotANumber) & 0xFF;
  return number < GenreList::Count() ? GenreList::Name(number) : Text;
}

// --------------------------------------------------------------- frame lists

template <typename Match>
void TID3v2Tag::CollectFrames(TFrameRefList& aList, Match match) const {
  // The list is cleared first, so a reused list is replaced, not appended to. Its pointers do not
  // own the frames.
  aList.clear();
  for (const auto& frame : fFrames)
    if (match(*frame)) aList.push_back(frame.get());
}

namespace {

auto OfKind(TID3v2FrameTypes kind) {
  return [kind](const TID3v2Frame& frame) { return frame.FrameType() == kind; };
}

// The ID is captured by value, so the predicate outlives the caller's string.
auto WithID(std::string id) {
  return [id = std::move(id)](const TID3v2Frame& frame) { return frame.FrameIDString() == id; };
}

}  // namespace

// Defines two overloads per name: one fills a caller's list, and one returns a new list.
#define TAGWERK_FRAME_LIST(Name, match)                            \
  void TID3v2Tag::Name(TFrameRefList& aList) const { CollectFrames(aList, match); } \
  TID3v2Tag::TFrameRefList TID3v2Tag::Name() const {               \
    TFrameRefList list;                                            \
    Name(list);                                                    \
    return list;                                                   \
  }

// The text, user-text and URL lists match by FrameType. The comment, lyric, picture, popularimeter
// and private lists match by ID string.
TAGWERK_FRAME_LIST(GetAllFrames, [](const TID3v2Frame&) { return true; })
TAGWERK_FRAME_LIST(GetAllTextFrames, OfKind(FT_TextFrame))
TAGWERK_FRAME_LIST(GetAllUserTextFrames, OfKind(FT_UserTextFrame))
TAGWERK_FRAME_LIST(GetAllURLFrames, OfKind(FT_URLFrame))
TAGWERK_FRAME_LIST(GetAllCommentFrames, WithID(GetFrameIDString(IDv2_COMMENT)))
TAGWERK_FRAME_LIST(GetAllLyricFrames, WithID(GetFrameIDString(IDv2_LYRICS)))
TAGWERK_FRAME_LIST(GetAllUserDefinedURLFrames, WithID(GetFrameIDString(IDv2_USERDEFINEDURL)))
TAGWERK_FRAME_LIST(GetAllPictureFrames, WithID(GetFrameIDString(IDv2_PICTURE)))
TAGWERK_FRAME_LIST(GetAllPopularimeterFrames, WithID(GetFrameIDString(IDv2_RATING)))
TAGWERK_FRAME_LIST(GetAllPrivateFrames, WithID(GetFrameIDString(IDv2_PRIVATE)))

#undef TAGWERK_FRAME_LIST

// --------------------------------------------------------- uniqueness checks

bool TID3v2Tag::ValidNewCommentFrame(const std::string& Language,
                                     const std::u16string& Description) const {
  // Returns true when no frame matches. Wildcards apply, so a "*" description makes this false as
  // soon as a comment in a matching language exists.
  return IndexOfCommentLyricFrame(IDv2_COMMENT, Language, Description) == kNoFrame;
}

bool TID3v2Tag::ValidNewLyricFrame(const std::string& Language,
                                   const std::u16string& Description) const {
  return IndexOfCommentLyricFrame(IDv2_LYRICS, Language, Description) == kNoFrame;
}

bool TID3v2Tag::ValidNewPictureFrame(const std::u16string& Description) const {
  return IndexOfPictureFrame(Description) == kNoFrame;
}

bool TID3v2Tag::ValidNewUserDefUrlFrame(const std::u16string& Description) const {
  return IndexOfUserDefinedURLFrame(Description) == kNoFrame;
}

bool TID3v2Tag::ValidNewPopularimeterFrame(const std::string& EMail) const {
  return IndexOfPopularimeterFrame(EMail) == kNoFrame;
}

// ------------------------------------------------------------ allowed frames

namespace {

template <typename Absent>
std::vector<TFrameIDs> AllowedFrames(TFrameIDs first, TFrameIDs last, uint8_t major,
                                     Absent absent) {
  std::vector<TFrameIDs> allowed;
  for (int id = first; id <= last; ++id) {
    const auto frameID = static_cast<TFrameIDs>(id);
    // A kind is offered only if its version ID exists and absent() reports no frame of it in the
    // tag.
    if (FrameTableID(frameID, major)[0] != kVersionLacksFrame && absent(frameID))
      allowed.push_back(frameID);
  }
  return allowed;
}

}  // namespace

// One frame per text kind: kinds already present are left out.
std::vector<TFrameIDs> TID3v2Tag::GetAllowedTextFrames() const {
  return AllowedFrames(kFirstTextFrame, kLastTextFrame, fVersion.Major,
                       [this](TFrameIDs id) { return IndexOfFrame(id) == kNoFrame; });
}

std::vector<TFrameIDs> TID3v2Tag::GetAllowedURLFrames() const {
  return AllowedFrames(kFirstURLFrame, kLastURLFrame, fVersion.Major,
                       [this](TFrameIDs id) { return IndexOfFrame(id) == kNoFrame; });
}

}  // namespace tagwerk

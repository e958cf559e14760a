// Setter -> getter round trips on fuzzed values, for single frames and for
// the tag's accessors: every setter's value comes back through its getter,
// as far as trimming (characters 32 and below at both ends), keys that
// contain a terminator and characters the ANSI code page lacks allow.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "tagwerk/support/CaseFold.h"
#include "tagwerk/id3v1/GenreList.h"
#include "tagwerk/id3v2/ID3v2Tag.h"

using namespace tagwerk;

namespace {

// ------------------------------------------------------------------- values

std::u16string FuzzText(FuzzedDataProvider& in) {
  // Values 0 and 1 of six return the empty string and a lone asterisk directly, so these two edge
  // cases come up in a third of the draws.
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0: return u"";
    case 1: return u"*";
    default: break;
  }
  std::u16string text;
  // The drawn length is a cap: the loop also stops when the provider runs dry, so text may be
  // shorter.
  const size_t length = in.ConsumeIntegralInRange<size_t>(1, 12);
  for (size_t i = 0; i < length && in.remaining_bytes() > 0; ++i) {
    switch (in.ConsumeIntegralInRange<int>(0, 11)) {
      case 0: text += u'*'; break;
      case 1: text += u' '; break;
      case 2: text += u'\0'; break;
      case 3: text += u'\u00E4'; break;
      // Appended as a surrogate pair, two units, both above 0xFF, so NeedsUnicode is true for such
      // text.
      case 4: text += u"\U0001F3B5"; break;  // above U+FFFF
      // Any 16-bit unit, a lone surrogate included.
      case 5: text += static_cast<char16_t>(in.ConsumeIntegral<uint16_t>()); break;
      // Exactly the U+0080..U+009F range that Survives rejects in 8-bit form.
      case 6: text += static_cast<char16_t>(in.ConsumeIntegralInRange<int>(0x80, 0x9F)); break;
      case 7: text += u'\u20AC'; break;
      // Any Latin-1 unit, including the controls at 32 and below that Trim strips.
      case 8: text += static_cast<char16_t>(in.ConsumeIntegralInRange<int>(0, 0xFF)); break;
      default: text += static_cast<char16_t>(u'a' + in.ConsumeIntegralInRange<int>(0, 25)); break;
    }
  }
  return text;
}

// Same shape as FuzzText but over bytes. maxLength is raised to 40 for picture and private data
// and lowered to 4 for languages, so three-byte and other lengths both occur.
std::string FuzzBytes(FuzzedDataProvider& in, size_t maxLength = 12) {
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0: return "";
    case 1: return "*";
    default: break;
  }
  std::string bytes;
  const size_t length = in.ConsumeIntegralInRange<size_t>(1, maxLength);
  for (size_t i = 0; i < length && in.remaining_bytes() > 0; ++i) {
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
      case 0: bytes += '\0'; break;
      case 1: bytes += ' '; break;
      // Any byte value, including those above 0x7F.
      case 2: bytes += static_cast<char>(in.ConsumeIntegral<uint8_t>()); break;
      default: bytes += static_cast<char>('a' + in.ConsumeIntegralInRange<int>(0, 25)); break;
    }
  }
  return bytes;
}

template <typename String>
String Trim(const String& text) {
  const auto padding = [](auto c) {
    // The cast to unsigned keeps a char such as 0xE4, negative when char is signed, from counting
    // as padding.
    return static_cast<std::make_unsigned_t<typename String::value_type>>(c) <= 32;
  };
  size_t first = 0;
  size_t last = text.size();
  while (first < last && padding(text[first])) ++first;
  while (last > first && padding(text[last - 1])) --last;
  // Padding in the middle stays; text that is all padding becomes empty. For example, u" \0a "
  // gives u"a", since the zero is also at most 32.
  return text.substr(first, last - first);
}

bool NeedsUnicode(const std::u16string& text) {
  // Any unit above U+00FF. The checks OR this with the always-Unicode flag to get the unicode
  // argument for Survives.
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
}

// Written in 8-bit form, U+0080..U+009F become what Windows-1252 makes of
// them; everything else up to U+00FF comes back unchanged.
bool Survives(const std::u16string& text, bool unicode) {
  return unicode || std::none_of(text.begin(), text.end(),
                                 [](char16_t c) { return c >= 0x80 && c <= 0x9F; });
}

// A key that ends at its first terminator and is found again by equality.
bool HasZero(const std::u16string& text) { return text.find(u'\0') != std::u16string::npos; }
bool HasZero(const std::string& text) { return text.find('\0') != std::string::npos; }
// A key counts as clean only when it has no zero, no padding at its ends and no character changed
// by 8-bit form. For example, u" x" fails because Trim gives u"x".
bool CleanKey(const std::u16string& text, bool unicode) {
  return !HasZero(text) && Trim(text) == text && Survives(text, unicode);
}

std::string Bytes(TMemoryStream& stream) {
  // Copies the stream content into a std::string so it can be compared with FuzzBytes output.
  return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

void Fill(TMemoryStream& stream, const std::string& bytes) {
  // Cleared first so the stream holds exactly these bytes and nothing left from before.
  stream.Clear();
  stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// -------------------------------------------------------------- frame level

void TextFrames(FuzzedDataProvider& in, TID3v2Frame& frame, bool always) {
  // The same frame object is overwritten by each setter in turn, so each check reads only what the
  // setter just before it stored.
  const std::u16string value = FuzzText(in);
  const std::u16string description = FuzzText(in);
  std::u16string gotDescription;
  std::string language;

  frame.SetText(value);
  const bool textUnicode = always || NeedsUnicode(value);
  if (Survives(value, textUnicode))
    fuzz::Check(frame.GetText() == Trim(value), "text comes back trimmed");

  frame.SetUserText(description, value);
  // The pair counts as Unicode when the flag is set or either string needs it; then C1 characters
  // in either one survive.
  const bool pairUnicode = textUnicode || NeedsUnicode(description);
  const std::u16string userValue = frame.GetUserText(gotDescription);
  // A description with a zero ends at that zero, so its round trip is not checked.
  if (!HasZero(description) && Survives(description, pairUnicode) &&
      Survives(value, pairUnicode)) {
    fuzz::Check(gotDescription == Trim(description), "user text description comes back");
    fuzz::Check(userValue == Trim(value), "user text value comes back");
  }

  const std::string wanted = FuzzBytes(in, 4);
  frame.SetCommentsLyrics(wanted, description, value);
  const std::u16string comment = frame.GetCommentsLyrics(language, gotDescription);
  // Checked whatever the text: a language of exactly three bytes is kept, and any other length,
  // such as "de" or "abcd", reads as "eng".
  fuzz::Check(language == (wanted.size() == 3 ? wanted : "eng"), "language rule");
  if (!HasZero(description) && Survives(description, pairUnicode) &&
      Survives(value, pairUnicode)) {
    fuzz::Check(gotDescription == Trim(description), "comment description comes back");
    fuzz::Check(comment == Trim(value), "comment text comes back");
  }
}

void URLFrames(FuzzedDataProvider& in, TID3v2Frame& frame) {
  const std::u16string description = FuzzText(in);
  const std::string url = FuzzBytes(in);
  std::u16string gotDescription;

  frame.SetURL(url);
  // The URL is not trimmed. An empty one reads back as a single space.
  fuzz::Check(frame.GetURL() == (url.empty() ? " " : url), "URL comes back untrimmed");

  frame.SetUserdefinedURL(description, url);
  const std::string gotURL = frame.GetUserdefinedURL(gotDescription);
  // Only the description's own needs decide Survives here, because the URL is bytes.
  if (!HasZero(description) && Survives(description, NeedsUnicode(description))) {
    fuzz::Check(gotDescription == Trim(description), "URL description comes back");
    fuzz::Check(gotURL == Trim(url), "user URL comes back trimmed");
  }
}

void PictureFrame(FuzzedDataProvider& in, TID3v2Frame& frame) {
  const std::string mime = FuzzBytes(in);
  const uint8_t type = in.ConsumeIntegral<uint8_t>();
  const std::u16string description = FuzzText(in);
  const std::string data = FuzzBytes(in, 40);
  TMemoryStream picture;
  Fill(picture, data);
  frame.SetPicture(mime, type, description, picture);

  std::string gotMime;
  uint8_t gotType = 0;
  std::u16string gotDescription;
  TMemoryStream gotData;
  const bool found = frame.GetPicture(gotMime, gotType, gotDescription, gotData);
  // Bodies this short hold no picture at all (empty description, no data).
  const int32_t shortestPicture = frame.Version() == 2 ? 7 : 5;
  // DataSize is read after SetPicture, so it measures the body the setter built.
  if (frame.DataSize() < shortestPicture) {
    fuzz::Check(!found && gotMime.empty() && gotType == 0 && gotDescription.empty(),
                "a short picture body reads as nothing");
    return;
  }
  if (frame.Version() == 2) {
    // A three-byte MIME type is kept as the format, "image/png" becomes "PNG", and anything else,
    // such as "image/gif", becomes "JPG".
    const std::string format = mime.size() == 3 ? mime : mime == "image/png" ? "PNG" : "JPG";
    fuzz::Check(gotMime == format, "image format comes back");
  } else if (HasZero(mime)) {
    return;  // the MIME type ends at its zero; the rest is read as other fields
  } else {
    fuzz::Check(gotMime == mime, "MIME type comes back");
  }
  // Types above 20 read back as 0: 21 gives 0, while 20 stays 20.
  fuzz::Check(gotType == (type > 20 ? 0 : type), "picture type comes back");
  if (HasZero(description) || !Survives(description, NeedsUnicode(description))) return;
  fuzz::Check(gotDescription == Trim(description), "picture description comes back");
  // An empty picture body still reads back its other fields, but counts as not found.
  fuzz::Check(found == !data.empty(), "picture found when it has data");
  fuzz::Check(Bytes(gotData) == data, "picture data comes back");
}

void PopularimeterFrame(FuzzedDataProvider& in, TID3v2Frame& frame) {
  const std::string email = FuzzBytes(in);
  const std::string otherEmail = FuzzBytes(in);
  const uint8_t rating = in.ConsumeIntegral<uint8_t>();
  // Half the draws force 0, so a zero counter is common.
  const uint32_t counter = in.ConsumeBool() ? 0 : in.ConsumeIntegral<uint32_t>();
  std::string gotEmail;

  frame.SetRating(email, rating);
  if (!HasZero(email)) {
    fuzz::Check(frame.GetRating(gotEmail) == rating, "rating comes back");
    fuzz::Check(gotEmail == email, "rating e-mail comes back");
  }
  frame.SetPersonalPlayCounter(otherEmail, counter);
  // The counter is set on the frame that already holds the rating. That rating must survive, and
  // the e-mail read back must now be otherEmail; both e-mails must be free of zeros for this to
  // hold.
  if (!HasZero(email) && !HasZero(otherEmail)) {
    fuzz::Check(frame.GetRating(gotEmail) == rating, "counter keeps the rating");
    fuzz::Check(frame.GetPersonalPlayCounter(gotEmail) == counter, "counter comes back");
    fuzz::Check(gotEmail == otherEmail, "counter e-mail comes back");
  }
}

void PrivateFrame(FuzzedDataProvider& in, TID3v2Frame& frame) {
  const std::string owner = FuzzBytes(in);
  const std::string data = FuzzBytes(in, 40);
  TMemoryStream content;
  Fill(content, data);
  frame.SetPrivateFrame(owner, content);
  // An owner with a zero ends early, so nothing after it is compared.
  if (HasZero(owner)) return;
  std::string gotOwner;
  TMemoryStream gotData;
  // Found is expected to be true exactly when the data is non-empty.
  fuzz::Check(frame.GetPrivateFrame(gotOwner, gotData) == !data.empty(), "private data found");
  fuzz::Check(gotOwner == owner, "owner comes back");
  fuzz::Check(Bytes(gotData) == data, "private data comes back");
}

// ---------------------------------------------------------------- tag level

void TagTexts(FuzzedDataProvider& in, TID3v2Tag& tag, bool always) {
  // Any entry of the frame table; FrameTableID gives its identifier for the tag's major version.
  const auto id = static_cast<TFrameIDs>(in.ConsumeIntegralInRange<int>(0, kFrameIDCount - 1));
  const std::u16string value = FuzzText(in);
  tag.SetText(id, value);
  const std::string idString = FrameTableID(id, tag.Version().Major);
  const bool unicode = always || NeedsUnicode(value);
  // An empty value deletes the first frame with the identifier, and user text
  // frames (TXXX) may share theirs: only a value set is checked.
  if (!value.empty() && idString[0] == 'T' && Survives(value, unicode))
    fuzz::Check(tag.GetText(id) == Trim(value), "tag text comes back");

  const std::u16string genre = FuzzText(in);
  tag.SetGenre(genre);
  // Only names in the genre list are checked, and case is ignored in the comparison.
  if (GenreList::NumberOf(genre) >= 0)
    fuzz::Check(SameTextIgnoringCase(tag.Genre(), genre), "genre name comes back");
  tag.SetYear(FuzzText(in));
  // The setter takes any fuzzed text. What comes back must be empty or at least four units long,
  // so setting "12" must not read back as "12".
  fuzz::Check(tag.Year().empty() || tag.Year().size() >= 4, "a year has four digits");
}

void TagKeyed(FuzzedDataProvider& in, TID3v2Tag& tag, bool always) {
  const std::string language = FuzzBytes(in, 4);
  const std::u16string description = FuzzText(in);
  const std::u16string value = FuzzText(in);
  const bool unicode = always || NeedsUnicode(value) || NeedsUnicode(description);
  // The language used for lookup follows the setter's rule: "*" and three-byte codes pass through,
  // and anything else, such as "de", is looked up as "eng".
  const std::string searched = language == "*" || language.size() == 3 ? language : "eng";
  tag.SetExtendedComment(language, description, value);
  // Each keyed check needs a non-empty value, a clean description and a value that survives; the
  // same guard is used for lyrics and user text below.
  if (!value.empty() && CleanKey(description, unicode) && Survives(value, unicode))
    fuzz::Check(tag.GetExtendedComment(searched, description) == Trim(value),
                "comment comes back through the tag");
  tag.SetLyrics(language, description, value);
  if (!value.empty() && CleanKey(description, unicode) && Survives(value, unicode))
    fuzz::Check(tag.GetLyrics(searched, description) == Trim(value),
                "lyrics come back through the tag");

  tag.SetUserText(description, value);
  if (!value.empty() && CleanKey(description, unicode) && Survives(value, unicode))
    fuzz::Check(tag.GetUserText(description) == Trim(value), "user text comes back");

  const std::string url = FuzzBytes(in);
  tag.SetUserDefinedURL(description, url);
  // The description's cleanliness is judged by its own needs alone, since the URL is bytes. The
  // URL comes back trimmed.
  if (!url.empty() && CleanKey(description, NeedsUnicode(description)))
    fuzz::Check(tag.GetUserDefinedURL(description) == Trim(url), "user URL comes back");
}

void TagBinary(FuzzedDataProvider& in, TID3v2Tag& tag) {
  const std::string mime = FuzzBytes(in);
  const std::u16string description = FuzzText(in);
  const std::string data = FuzzBytes(in, 40);
  TMemoryStream picture;
  Fill(picture, data);
  // Half the time no picture stream is passed at all.
  const bool missing = in.ConsumeBool();
  tag.SetPicture(mime, in.ConsumeIntegral<uint8_t>(), description, missing ? nullptr : &picture);
  // A version 3 or 4 MIME type ends at its first zero; what follows is read
  // as the other fields.
  const bool cleanMime = tag.Version().Major == 2 || !HasZero(mime);
  // Checked only when a picture stream with data was given.
  if (!missing && !data.empty() && cleanMime && CleanKey(description, NeedsUnicode(description))) {
    TMemoryStream out;
    tag.GetPicture(out, description);
    fuzz::Check(Bytes(out) == data, "picture comes back through the tag");
  }

  const std::string email = FuzzBytes(in);
  // The range covers negatives, zero and values above 255; 300 is expected back as 300 & 0xFF =
  // 44.
  const int32_t rating = in.ConsumeIntegralInRange<int32_t>(-2, 300);
  // Half the draws give -1; otherwise any int32, negatives included.
  const int32_t counter = in.ConsumeBool() ? -1 : in.ConsumeIntegral<int32_t>();
  tag.SetRatingAndCounter(email, rating, counter);
  if (!HasZero(email) && rating > 0)
    fuzz::Check(tag.GetRating(email) == (rating & 0xFF), "rating comes back through the tag");
  // Any non-zero rating, negative included, together with a positive counter, should leave the
  // counter readable.
  if (!HasZero(email) && rating != 0 && counter > 0)
    fuzz::Check(tag.GetPersonalPlayCounter(email) == static_cast<uint32_t>(counter),
                "counter comes back through the tag");

  const std::string owner = FuzzBytes(in);
  const std::string content = FuzzBytes(in, 40);
  TMemoryStream stream;
  Fill(stream, content);
  tag.SetPrivateFrame(owner, &stream);
  // Empty content is not checked.
  if (!HasZero(owner) && !content.empty()) {
    TMemoryStream out;
    fuzz::Check(tag.GetPrivateFrame(owner, out), "private frame found through the tag");
    fuzz::Check(Bytes(out) == content, "private data comes back through the tag");
  }
}

void ReadEmptyTag(TID3v2Tag& tag, uint8_t major) {
  // A ten-byte ID3v2 header (identifier, major version, revision 0, no flags, size 4) followed by
  // four zero bytes: a tag of padding only, which sets the tag's version to major.
  const uint8_t header[] = {'I', 'D', '3', major, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0};
  TMemoryStream stream;
  stream.Write(header, sizeof header);
  // The result is ignored; the caller checks the version instead.
  tag.ReadFromStream(stream);
}

// Every keyed setter and getter looks through all frames of the tag, and
// nearly every operation adds a frame: one tag for the whole input would cost
// time in the square of the input's size. A fresh tag after this many
// operations keeps an input's cost linear, while each lookup still has to
// find its frame among dozens.
constexpr int kOperationsPerTag = 32;

void TagOperations(FuzzedDataProvider& in, uint8_t major, bool always) {
  TID3v2Tag tag;
  // Set before the read, so that every operation on this tag follows the same flag as the frame
  // checks.
  tag.SetAlwaysWriteUnicode(always);
  ReadEmptyTag(tag, major);
  fuzz::Check(tag.Version().Major == major, "empty tag read");
  for (int i = 0; i < kOperationsPerTag && in.remaining_bytes() > 0; ++i) {
    // Each pass draws one byte here when any remain, so every operation consumes input.
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
      case 0: TagTexts(in, tag, always); break;
      case 1: TagKeyed(in, tag, always); break;
      default: TagBinary(in, tag); break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialise();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::TInputScope scope;
  FuzzedDataProvider in(data, size);
  // The version and the Unicode flag are drawn once and shared by the frame checks and every tag
  // built afterwards.
  const auto major = static_cast<uint8_t>(in.ConsumeIntegralInRange<int>(2, 4));
  const bool always = in.ConsumeBool();

  // The user text identifier for the drawn version; the setters then rewrite this one frame's
  // content.
  TID3v2Frame frame(major == 2 ? "TXX" : "TXXX", major);
  frame.SetAlwaysWriteUnicode(always);
  TextFrames(in, frame, always);
  URLFrames(in, frame);
  PictureFrame(in, frame);
  PopularimeterFrame(in, frame);
  PrivateFrame(in, frame);

  while (in.remaining_bytes() > 0) TagOperations(in, major, always);
  return 0;
}

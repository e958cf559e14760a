// The reason shown for a failed transfer: the failure's own reason first,
// then the stream's system words, then the failure's text.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "tagwerk/io/StreamFailure.h"
#include "tagwerk/io/Streams.h"
#include "tagwerk/support/Exceptions.h"

namespace {

// A memory stream whose LastErrorText reports a fixed text, so each case can set the stream's
// system words.
class TStreamWithError : public tagwerk::TMemoryStream {
 public:
  explicit TStreamWithError(std::u16string text) : text_(std::move(text)) {}
  std::u16string LastErrorText() const override { return text_; }

 private:
  std::u16string text_;
};

TEST(StreamFailureReason, TakesTheFailuresOwnReasonThenTheStreamsWordsThenTheFailuresText) {
  struct TCase {
    const char* name;
    std::u16string streamText;
    tagwerk::Exception error;
    std::u16string expected;
  };
  // The second argument of EWriteError or EReadError is the failure's own reason. A bare
  // EWriteError has none, and its text "Stream write error" comes out only when the stream is
  // silent too.
  const TCase cases[] = {
      {"own reason over stale stream words", u"No space left on device",
       tagwerk::EWriteError("Cannot change the size", "File too large"), u"File too large"},
      {"stream words for a bare failure", u"No space left on device", tagwerk::EWriteError(),
       u"No space left on device"},
      {"own reason without stream words", u"", tagwerk::EReadError("Cannot read", "Input/output error"),
       u"Input/output error"},
      {"the failure's text when nothing else", u"", tagwerk::EWriteError(), u"Stream write error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TStreamWithError stream(c.streamText);
    EXPECT_EQ(tagwerk::ReasonOf(stream, c.error), c.expected);
  }
  // An exception outside tagwerk::Exception still yields its what() text when the stream has no
  // words.
  const TStreamWithError quiet(u"");
  EXPECT_EQ(tagwerk::ReasonOf(quiet, std::runtime_error("plain")), u"plain");
}

}  // namespace

// The error box: the system's by default, replaceable by a program that
// embeds the library, and never the only place a failure's message goes.
#include "tagwerk/support/ErrorBox.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tagwerk/id3v1/ID3v1Tag.h"
#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/id3v2/ID3v2TagSizes.h"
#include "tagwerk/io/Streams.h"
#include "test_util/ID3v2Builder.h"

using namespace tagwerk;

namespace {

// A stream that fails with an error of no stream kind: what a caller's own
// stream may throw.
class ThrowingStream : public TMemoryStream {
 public:
  int64_t Read(void*, int64_t) override { throw std::runtime_error("caller's stream broke"); }
  int64_t Size() override { throw std::runtime_error("caller's stream broke"); }
};

// The handler is set for the test's life and put back to the default after.
class ScopedErrorBoxHandler {
 public:
  explicit ScopedErrorBoxHandler(TErrorBoxHandler handler) { SetErrorBoxHandler(std::move(handler)); }
  ~ScopedErrorBoxHandler() { SetErrorBoxHandler(nullptr); }
  ScopedErrorBoxHandler(const ScopedErrorBoxHandler&) = delete;
  ScopedErrorBoxHandler& operator=(const ScopedErrorBoxHandler&) = delete;
};

TEST(ErrorBox, DefaultWritesOneLineToStandardErrorAndHandlerCanReplaceIt) {
#ifndef _WIN32  // on Windows the default is a message box that waits for the user
  testing::internal::CaptureStderr();
  ShowErrorBox(u"Error", u"Stream read error \u00E4");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Stream read error \xC3\xA4\n");
#endif

  std::u16string seen;
  {
    ScopedErrorBoxHandler handler([&](const std::u16string& caption, const std::u16string& message) {
      seen = caption + u"|" + message;
    });
    testing::internal::CaptureStderr();
    ShowErrorBox(u"Error", u"boom");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(seen, u"Error|boom");
  }
#ifndef _WIN32
  // An empty handler is the default again.
  testing::internal::CaptureStderr();
  ShowErrorBox(u"Error", u"again");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: again\n");
#endif
}

// With a silent handler the library writes nothing, and every message it
// would have shown is the reason of the failed object's result.
TEST(ErrorBox, ASilentHandlerLeavesNoOutputAndTheMessageInTheResult) {
  ScopedErrorBoxHandler silent([](const std::u16string&, const std::u16string&) {});
  const std::u16string message = u"caller's stream broke";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();

  ThrowingStream broken;
  TID3v1Tag v1;
  EXPECT_EQ(v1.ReadFromStream(broken), ID3ERR_Unclassified);
  EXPECT_EQ(v1.LastResult().Reason, message);
  EXPECT_EQ(v1.WriteToStream(broken), ID3ERR_Unclassified);
  EXPECT_EQ(v1.LastResult().Reason, message);

  // The header read fails, then (with a readable header) the frame list.
  TID3v2Tag v2;
  EXPECT_EQ(v2.ReadFromStream(broken), ID3ERR_Unclassified);
  EXPECT_EQ(v2.LastResult().Code, ID3ERR_Unclassified);
  EXPECT_EQ(v2.LastResult().Reason, message);
  TMemoryStream badFrame;
  test_util::Fill(badFrame, test_util::ID3v2TagBuilder(3)
                                .Add(test_util::FrameBytes(3, "TALB", test_util::ToBytes("de"), 0,
                                                           0, 0x80000000u))
                                .Build());
  EXPECT_EQ(v2.ReadFromStream(badFrame), ID3ERR_Unclassified);
  EXPECT_EQ(v2.LastResult().Reason, u"Range check error");
  EXPECT_EQ(v2.WriteToStream(broken), ID3ERR_Unclassified);
  EXPECT_EQ(v2.LastResult().Reason, message);

  TID3v2TagSizes sizes;
  EXPECT_EQ(sizes.ReadFromStream(broken), ID3ERR_Unclassified);
  EXPECT_EQ(sizes.FailureReason(), message);
  badFrame.SetPosition(0);
  EXPECT_EQ(sizes.ReadFromStream(badFrame), ID3ERR_Unclassified);
  EXPECT_EQ(sizes.FailureReason(), u"Range check error");

  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace

// Dotted settings lines become trees the settings reader takes, values and
// children of one key included.
#include "engine/testing/rinfotext.h"

#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

namespace {

TEST(InfoText, DottedLinesReadBackThroughTheSettingsReader) {
  vtest::TempDir dir;
  // envmap.live_track has both a value and a child, the resolution keys stand apart, and the last
  // line has no equals sign.
  std::string text = RInfoText("resolution.width=640\nenvmap.live_track=1\nenvmap.enable=0\n"
                               "envmap.live_track.fbo=1\nresolution.height=480\nname=a b=c\n"
                               "a note\n");
  vtest::WriteFileBytes(dir.file("v.ini"), text);
  // Capture starts before the reader exists, so a complaint made while it opens the file counts
  // too.
  vtest::MessageCapture messages;
  QInfo info(dir.file("v.ini").c_str());
  EXPECT_EQ(messages.count(), 0u) << messages.all() << text;
  EXPECT_EQ(info.GetInt("resolution.width", 0), 640);
  EXPECT_EQ(info.GetInt("resolution.height", 0), 480);
  EXPECT_EQ(info.GetInt("envmap.live_track", 0), 1);
  EXPECT_EQ(info.GetInt("envmap.live_track.fbo", 0), 1);
  // The value is 0, which GetInt with default 0 would also give for a missing key, so presence is
  // tested.
  EXPECT_TRUE(info.PathExists("envmap.enable"));
  // Only the first equals sign separates key from value; the second stays in the text.
  EXPECT_STREQ(info.GetStringTemp("name", ""), "a b=c");
}

} // namespace

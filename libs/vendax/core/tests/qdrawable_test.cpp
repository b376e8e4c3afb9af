/*
 * Checks what QDrawable does on its own, through a subclass that adds only a size, and how an
 * owned canvas is disposed of. The deleter is set by a free function and not per object, so the
 * canvas test puts null back once it has counted.
 */
#include "vendax/core/qdrawable.h"

#include "support.h"

#include <gtest/gtest.h>

namespace {

class Plain : public QDrawable {
public:
  int GetWidth() override { return 3; }
  int GetHeight() override { return 4; }
};

int deleted = 0;
void CountDelete(QCanvas *) { deleted++; }

TEST(QDrawable, BaseCreateAndDestroyReportThemselves) {
  vtest::MessageCapture messages;
  Plain d;
  EXPECT_TRUE(d.Create());
  d.Destroy();
  ASSERT_EQ(messages.count(), 2u);
  EXPECT_NE(messages.texts()[0].find("QDrawable::Create() base class called"), std::string::npos);
  EXPECT_NE(messages.texts()[1].find("QDrawable::Destroy() base class called"), std::string::npos);
  EXPECT_STREQ(d.ClassName(), "QDrawable");
}

TEST(QDrawable, AnOwnedCanvasGoesThroughTheInstalledDeleter) {
  static char fakeCanvas;
  QCanvas *canvas = reinterpret_cast<QCanvas *>(&fakeCanvas);
  QDrawableSetCanvasDeleter(&CountDelete);
  deleted = 0;
  {
    Plain d;
    EXPECT_EQ(d.GetCanvas(), nullptr);
    d.SetCanvas(canvas);
    EXPECT_EQ(d.GetCanvas(), canvas);
  }
  { Plain none; }
  // The one call comes from d; none never got a canvas, so its destruction adds nothing.
  EXPECT_EQ(deleted, 1);
  QDrawableSetCanvasDeleter(nullptr);
  vtest::MessageCapture messages;
  {
    Plain d;
    d.SetCanvas(canvas);
  }
  EXPECT_TRUE(messages.contains("left undeleted"));
}

} // namespace

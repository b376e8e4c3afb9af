// The window pandel.ini asks for: the defaults, a place and size of its
// own, and a size too small for the layout, which grows to hold it.
#include "editortest.h"

#include "editormodes.h"

#include "vendax/core/qinfo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EditorSettings, TheWindowHoldsTheLayout) {
  struct Case {
    // A null ini means no pandel.ini is written at all.
    const char *name, *ini;
    QRect window, view;
  } cases[] = {
      {"no settings file", nullptr, {-1, -1, 1024, 768}, {15, 32, 512, 512}},
      {"a place and size of its own",
       "resolution\n{\n  x=10\n  y=20\n  width=1280\n  height=1024\n}\n",
       {10, 20, 1280, 1024},
       {15, 32, 512, 512}},
      {"too small for the layout",
       "resolution\n{\n  width=640\n  height=480\n}\n",
       {-1, -1, 1022, 644},
       {15, 32, 512, 512}},
      {"a larger view",
       "view\n{\n  width=900\n  height=700\n}\n",
       {-1, -1, 1410, 832},
       {15, 32, 900, 700}},
  };
  // The expected sizes follow from the view: the layout needs 510 more in width and 132 more in
  // height, so 512 x 512 needs 1022 x 644 and 900 x 700 needs 1410 x 832. The default 1024 x 768
  // already holds the first.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    vtest::TempDir dir(true);
    if (c.ini) vtest::WriteFileBytes(dir.file("pandel.ini"), c.ini);
    const QRect w = EditorReadSettings();
    EXPECT_EQ(w.x, c.window.x);
    EXPECT_EQ(w.y, c.window.y);
    EXPECT_EQ(w.width, c.window.width);
    EXPECT_EQ(w.height, c.window.height);
    EXPECT_EQ(editor.viewRect.width, c.view.width);
    EXPECT_EQ(editor.viewRect.height, c.view.height);
    const QRect need = EditorLayoutExtent(editor.viewRect);
    EXPECT_LE(need.width, w.width);
    EXPECT_LE(need.height, w.height);
    // Reading leaves its settings object in the global editor; it is freed here so that the next
    // case starts with none.
    delete editor.settings;
    editor.settings = nullptr;
    EXPECT_FALSE(std::filesystem::exists(dir.file("pandel.ini")) && !c.ini)
        << "reading writes nothing";
  }
  // The view is global too, and the last case leaves it at 900 x 700, so later tests in this
  // process get the default back.
  editor.viewRect = QRect(15, 32, 512, 512);
}

} // namespace

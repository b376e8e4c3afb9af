/*
 * Loads libraries by name and looks up symbols, comparing the captured messages with the results.
 * A failed load leaves an object that can still be asked for symbols and answers null.
 */
#include "vendax/core/qdynamiclibrary.h"

#include "support.h"

#include <gtest/gtest.h>

namespace {

TEST(QDynamicLibrary, MissingLibrary) {
  vtest::MessageCapture cap;
  QDynamicLibrary lib("libvelkor-no-such-library.so");
  EXPECT_FALSE(lib.IsOK());
  ASSERT_EQ(cap.count(), 1u);
  EXPECT_EQ(cap.texts()[0].rfind("** Error: QDynamicLibrary could not load: "
                                 "\"libvelkor-no-such-library.so\" (",
                                 0),
            0u)
      << cap.texts()[0];
  cap.clear();
  // Two lookups give two messages: a failed one is reported again each time, not just once.
  for (int i = 0; i < 2; i++) EXPECT_EQ(lib.GetSymbol("cos"), nullptr);
  ASSERT_EQ(cap.count(), 2u);
  EXPECT_EQ(cap.texts()[1],
            "** Error: QDynamicLibrary: Didn't load symbol 'cos' because library wasn't valid!\n");
}

TEST(QDynamicLibrary, FoundAndMissingSymbols) {
  vtest::MessageCapture cap;
  QDynamicLibrary lib("libm.so.6");
  ASSERT_TRUE(lib.IsOK());
  EXPECT_EQ(cap.count(), 0u);
  auto cosine = reinterpret_cast<double (*)(double)>(lib.GetSymbol("cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(cap.count(), 0u);
  EXPECT_EQ(lib.GetSymbol("velkor_no_such_symbol"), nullptr);
  EXPECT_EQ(cap.all(),
            "** Error: Failed to load symbol(velkor_no_such_symbol) from library(libm.so.6)\n");
}

TEST(QDynamicLibrary, WideNameIsNotHandedOn) {
  vtest::MessageCapture cap;
  qstring wide;
  wide = u"libm.so.6";
  // The same name loads in the test above, so the failure here comes from the 16-bit string, which
  // the message shows as a placeholder.
  QDynamicLibrary lib(wide);
  EXPECT_FALSE(lib.IsOK());
  EXPECT_TRUE(cap.contains("could not load: \"<unicodestr-nyi>\""));
}

} // namespace

/*
 * Runs filters over a fixed four-pixel bitmap and compares the resulting bytes with tables. A
 * filter takes its strength from its own control, so a test sets or keys that control first and
 * then calls Do, which changes the bitmap in place. The second test covers the base class, whose
 * Do only reports an error, and the callback that fires while a control is stepped.
 */
#include "vendax/app/qfilterfx.h"
#include "vendax/app/qfx.h"
#include "vendax/image/qbitmap.h"

#include "vendax/core/tests/support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// One pixel of each: white, black, mid grey, half-transparent red. Grey
// weights truncate per channel, so white turns 253 and 128 turns 127. Grey
// weights truncate per channel, so white turns 253 and 128 turns 127.
std::unique_ptr<QBitMap> Pixels() {
  auto bm = std::make_unique<QBitMap>(32, 4, 1);
  // Four bytes a pixel in the order red, green, blue, alpha; one row of four pixels makes the 16
  // bytes that Bytes reads back.
  const uint8_t px[16] = {255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 255, 200, 0, 0, 128};
  memcpy(bm->GetPixelPointer(0, 0), px, sizeof px);
  return bm;
}

std::vector<int> Bytes(QBitMap *bm) {
  // Two pointers in the braces can't become ints, so this picks the vector's range constructor and
  // widens 16 bytes, not a list of two elements.
  return {bm->GetPixelPointer(0, 0), bm->GetPixelPointer(0, 0) + 16};
}

TEST(QFilterObjects, StrengthIsTheControlsValue) {
  struct {
    QFilter *filter;
    int value;
    // Brightness keeps alpha, so 128 survives both extremes, while fade changes nothing else. The
    // colorize colour has alpha 7, which reaches no expected byte.
    std::vector<int> expected;
  } cases[] = {
      {new QFilterBrightness,
       100,
       {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 128}},
      {new QFilterBrightness, -100, {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 128}},
      {new QFilterBrightness,
       0,
       {255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 255, 200, 0, 0, 128}},
      {new QFilterFade, 100, {255, 255, 255, 0, 0, 0, 0, 0, 128, 128, 128, 0, 200, 0, 0, 0}},
      {new QFilterFade,
       -100,
       {255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 255, 200, 0, 0, 255}},
      {new QFilterGray,
       128,
       {253, 253, 253, 255, 0, 0, 0, 255, 127, 127, 127, 255, 58, 58, 58, 128}},
      {new QFilterColorize(QColor(255, 0, 0, 7)),
       1,
       {255, 0, 0, 255, 0, 0, 0, 255, 128, 0, 0, 255, 58, 0, 0, 128}},
  };
  for (auto &c : cases) {
    std::unique_ptr<QFilter> f(c.filter);
    // No Iterate follows: a value given by Set must already count in the next Do.
    f->GetControl()->Set(c.value);
    auto bm = Pixels();
    f->Do(bm.get());
    EXPECT_EQ(Bytes(bm.get()), c.expected) << f->ClassName() << " " << c.value;
  }
}

TEST(QFilterObjects, BaseDoIsAnErrorAndChangesReachTheCallback) {
  vtest::MessageCapture capture;
  QFilter base;
  auto bm = Pixels();
  base.Do(bm.get());
  EXPECT_TRUE(capture.contains("QFilter::Do abstract call"));
  // The first byte still holds the white pixel's red, so the failed call left it alone.
  EXPECT_EQ(Bytes(bm.get())[0], 255);

  int calls = 0;
  QFilterFade fade;
  // A lambda without captures converts to a plain function pointer, so the counter travels through
  // the void pointer. It is declared before fade and therefore outlives it.
  fade.SetCallback([](QFilter *, void *n) { ++*static_cast<int *>(n); }, &calls);
  fade.GetControl()->Key(0, 0);
  fade.GetControl()->Key(2, 50);
  for (int i = 0; i < 4; i++) fade.GetControl()->Iterate();
  EXPECT_GT(calls, 0);
  EXPECT_EQ(fade.GetControl()->GetValue(), 50);
}

} // namespace

// The painting functions in the engine's window under Xvfb, read back from
// the frame buffer: the paint colour, rectangles counted from the top edge,
// bitmaps at their opacity, text; refused outside the paint group; the
// textures a script makes, kept and freed with it.
#include "engine/scripting/rscripthandles.h"
#include "engine/scripting/rscriptpaint.h"
#include "engine/scripting/tests/scriptfamilytest.h"
#include "engine/track/race/rrace.h"
#include "platform/gl/pgl.h"
#include "vendax/core/qcolor.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using stest::Recorded;
using Strings = std::vector<std::string>;
using Rgb = std::array<int, 3>;

// W and H repeat the size in StartPainting's settings. PixelFromTop flips rows with H, so changing
// one without the other would read the wrong rows.
constexpr int W = 320, H = 240;

// The pixel at x, y counted from the window's top edge.
Rgb PixelFromTop(int x, int y) {
  uint8_t p[4] = {0, 0, 0, 0};
  // GL numbers rows from the bottom, so with H at 240 the row 32 from the top is read as row 207.
  glReadPixels(x, H - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2]};
}
// The pixel at x, y counted from the bottom edge, as GL counts.
Rgb PixelFromBottom(int x, int y) { return PixelFromTop(x, H - 1 - y); }

// Three steps per channel leave room for rounding in a blend: 127 and 128 both pass for a half,
// while 0 and 127 stay apart.
bool Near(const Rgb &a, const Rgb &b) {
  for (int k = 0; k < 3; k++)
    if (std::abs(a[k] - b[k]) > 3) return false;
  return true;
}

// A 4 x 4 uncompressed 32-bit TGA of one colour.
std::string Tga(uint8_t r, uint8_t g, uint8_t b) {
  // The header starts as 18 zero bytes, so whatever is not set below means no id field, no colour
  // map and a zero origin.
  std::string t(18, '\0');
  t[2] = 2;
  t[12] = 4;
  t[14] = 4;
  t[16] = 32;
  t[17] = 8;
  // TGA stores blue first, then green, red and alpha; the 16 rounds are the 4 x 4 pixels.
  for (int i = 0; i < 16; i++) t += std::string{char(b), char(g), char(r), char(255)};
  return t;
}

class ScriptPaintFuncsTest : public stest::ScriptFamilyTest {
protected:
  // The size must agree with W and H. The texture file is written before a script can ask for it,
  // and the clear comes last so that a test reads what its own scripts drew.
  void StartPainting() {
    StartEngine("resolution.width=320\nresolution.height=240\n");
    host_->WriteFile("red.tga", Tga(255, 0, 0));
    Black();
  }
  static void Black() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // A paint script run once as the scene's paint runs it, then removed.
  void Paint(const std::string &source) {
    // Run by hand, the group draws once per call. The pixels and the paint colour outlast the
    // script, which the tests rely on when they read them afterwards.
    Add(RScriptManager::PAINT_GROUP, "paint", source);
    scripts_->Run(RScriptManager::PAINT_GROUP);
    scripts_->RemoveAllScripts();
  }
};

TEST_F(ScriptPaintFuncsTest, ARectangleInThePaintColourCountsYFromTheTop) {
  StartPainting();
  Paint("float $c[4] = float[4] {1, 0.5, 0, 1}\nset color $c\n"
        "int $at[2] = int[2] {20, 30}\nint $size[2] = int[2] {40, 50}\npaint rect at $at size "
        "$size\n");
  // 0.5 * 255 is 127.5, which is cut to 127 and not rounded up.
  EXPECT_EQ(scripts_->GetPaint()->GetColor().GetRGBA(), QColor(255, 127, 0, 255).GetRGBA());
  const Rgb orange = {255, 127, 0}, black = {0, 0, 0};
  // The rectangle covers 20 to 60 across and 30 to 80 down. Two of the orange points lie 2 pixels
  // inside opposite corners, and the black ones lie 4 pixels outside the top, bottom, left and
  // right edges.
  struct {
    int x, y;
    Rgb want;
  } pixels[] = {{22, 32, orange}, {58, 78, orange}, {40, 55, orange}, {40, 26, black},
                {40, 84, black},  {16, 55, black},  {64, 55, black}};
  for (auto &p : pixels) {
    Rgb got = PixelFromTop(p.x, p.y);
    EXPECT_TRUE(Near(got, p.want))
        << p.x << "," << p.y << ": " << got[0] << " " << got[1] << " " << got[2];
  }
  // Row 55 from the bottom is row 184 from the top, far below the rectangle's end at 80; it would
  // be orange if y were counted upwards.
  EXPECT_TRUE(Near(PixelFromBottom(40, 55), black)) << "not counted from the bottom";
}

TEST_F(ScriptPaintFuncsTest, BitmapsAtTheirOpacityClampedToOneAndZero) {
  StartPainting();
  Paint("rtex $t = create tex \"red.tga\"\nint $s[2] = int[2] {30, 30}\n"
        "int $a[2] = int[2] {10, 10}\npaint $t at $a size $s\n"
        "int $b[2] = int[2] {60, 10}\npaint $t at $b alpha 1.5 size $s\n"
        "int $c[2] = int[2] {110, 10}\npaint $t at $c alpha -1 size $s\n"
        "int $d[2] = int[2] {160, 10}\npaint $t at $d alpha 0.5 size $s\n"
        "rtex $none = create tex \"missing.tga\"\nrecord $none == 0\nint $e[2] = int[2] {210, 10}\n"
        "paint $none at $e size $s\n");
  // The one record is the null check on the texture of the missing file.
  EXPECT_EQ(Recorded::Take(), Strings{"1"});
  // y counts from the bottom edge, as the texture font's does.
  EXPECT_TRUE(Near(PixelFromBottom(25, 25), {255, 0, 0}));
  EXPECT_TRUE(Near(PixelFromBottom(75, 25), {255, 0, 0})) << "1.5 is opaque";
  EXPECT_TRUE(Near(PixelFromBottom(125, 25), {0, 0, 0})) << "-1 is transparent";
  // Half of 255 over black is 127.5, so either neighbour is accepted.
  EXPECT_TRUE(Near(PixelFromBottom(175, 25), {128, 0, 0}) ||
              Near(PixelFromBottom(175, 25), {127, 0, 0}));
  EXPECT_TRUE(Near(PixelFromBottom(225, 25), {0, 0, 0})) << "the null texture draws nothing";
  // The first bitmap spans rows 10 to 40 from the bottom, so row 45 shows that it is not drawn
  // taller than asked.
  EXPECT_TRUE(Near(PixelFromBottom(25, 45), {0, 0, 0}));
}

TEST_F(ScriptPaintFuncsTest, TextInTheChosenFontAndColour) {
  StartPainting();
  // Counted before the script runs: an equal count afterwards means that neither spelling of the
  // name added a font.
  const int fonts = scripts_->GetPaint()->GetFontCount();
  Paint("set font \"data/fonts/din14.dtf\"\nset font \"data/fonts/din14\"\n"
        "float $c[4] = float[4] {0, 1, 0, 1}\nset color $c\nset fontsize x 2 y 2\n"
        "int $at[2] = int[2] {20, 100}\npaint \"HHHH\" at $at\n");
  EXPECT_EQ(scripts_->GetPaint()->GetFontCount(), fonts)
      << "din14 with or without its extension is one font";
  int green = 0, other = 0;
  for (int y = 95; y < 160; y++)
    for (int x = 15; x < 200; x++) {
      Rgb p = PixelFromBottom(x, y);
      // Dim green edge pixels count on neither side: {0, 60, 0} is too dark for green, and adds
      // nothing to other because green is still its strongest channel. {50, 40, 0} would add one.
      if (p[1] > 100 && p[0] < 60 && p[2] < 60)
        green++;
      else if (p != Rgb{0, 0, 0})
        other += p[1] < p[0] || p[1] < p[2];
    }
  EXPECT_GT(green, 50) << "the text, in green";
  EXPECT_EQ(other, 0);
}

TEST_F(ScriptPaintFuncsTest, PaintingOutsideThePaintGroupIsRefusedWithOneWarning) {
  StartPainting();
  RProblems problems;
  Strings got = RunOnce(
      "float $c[4] = float[4] {1, 1, 1, 1}\nset color $c\n"
      "int $at[2] = int[2] {20, 30}\nint $size[2] = int[2] {40, 50}\n"
      "paint rect at $at size $size\npaint rect at $at size $size\npaint \"x\" at $at\n"
      "rtex $t = create tex \"red.tga\"\nrecord $t == 0\nset font \"data/fonts/arial24\"\n");
  // Creating a texture is refused here as well: the handle is null, with no warning of its own.
  EXPECT_EQ(got, Strings{"1"});
  EXPECT_TRUE(Near(PixelFromTop(40, 55), {0, 0, 0})) << "nothing drawn from the physics group";
  ASSERT_EQ(problems.count(), 1u) << problems.all();
  EXPECT_TRUE(problems.contains(
      "Script function 'paint.rect.at.$.size.$' only paints in a paint script; refused here."))
      << problems.all();
  // The set font was refused too, so arial24 was not added to the count.
  EXPECT_EQ(scripts_->GetPaint()->GetFontCount(), 1);
}

TEST_F(ScriptPaintFuncsTest, AScriptMakingTexturesIsWarnedAtTheLimitAndTheyGoWithIt) {
  StartPainting();
  RProblems problems;
  // The loop overwrites $t 300 times, yet each texture stays held for the script: 300 and the two
  // below make 302. Passing 256 warns once and does not stop the creation.
  RScriptRecord *r =
      Add(RScriptManager::PAINT_GROUP, "many",
          "rtex $t = 0\nint $i = 0\nwhile $i < 300 do $i++ { $t = create tex \"red.tga\" }\n"
          "rtex $u = create tex \"red.tga\"\nrtex $v = create tex \"red.tga\"\nrecord $u == $v\n");
  ASSERT_NE(r, nullptr);
  scripts_->Run(RScriptManager::PAINT_GROUP);
  EXPECT_EQ(Recorded::Take(), Strings{"0"}) << "the same file twice makes two textures";
  EXPECT_EQ(scripts_->GetPaint()->GetObjectCount(r->vm), 302);
  EXPECT_EQ(problems.count(), 1u) << problems.all();
  EXPECT_TRUE(problems.contains("A script holds 256 textures it made")) << problems.all();
  // Kept aside so that the record need not be read after the removal; from there on the pointer
  // only serves to look up the count.
  QScriptVirtualMachine *vm = r->vm;
  scripts_->RemoveAllScripts();
  EXPECT_EQ(scripts_->GetPaint()->GetObjectCount(vm), 0);
  EXPECT_EQ(scripts_->GetHandles()->GetCount(RSCRIPT_RTEX), 0);
}

TEST_F(ScriptPaintFuncsTest, ResolutionAndTheRaceStatistics) {
  StartPainting();
  EXPECT_EQ(RunOnce("int $r[2] = resolution\nrecord $r[0]\nrecord $r[1]\n"),
            (Strings{"320", "240"}));
  RRace *race = RRace::GetCurrent();
  ASSERT_NE(race, nullptr);
  // 0 raises HIDE_PANELS and a non-zero value, here 7, clears it again.
  RunOnce("set paint racestats 0\n");
  EXPECT_TRUE(race->GetFlags() & RRace::HIDE_PANELS);
  RunOnce("set paint racestats 7\n");
  EXPECT_FALSE(race->GetFlags() & RRace::HIDE_PANELS);
}

} // namespace

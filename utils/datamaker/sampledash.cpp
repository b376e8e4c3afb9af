// The coupe's dashboard (views.ini: a rev gauge with its needle, a speed
// strip of digits and five shift lights (clipped away while off); dash.crv: the rpm of
// each light per gear), the oval's pacenotes and their twelve pictures, and
// the loading indicator's three symbols.
#include "enginedata.h"
#include "samplemodels.h"

#include "vendax/core/log.h"
#include "vendax/core/qcurve3d.h"
#include "vendax/core/qinfo.h"
#include "vendax/image/qbitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

namespace dash {

// y counts from the image's top here; the bitmap's rows from its bottom.
void DashPut(QBitMap *b, int x, int y, int r, int g, int bl, int a) {
  uint8_t *p = b->GetPixelPointer(x, b->GetHeight() - 1 - y);
  if (!p) return;
  p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(bl), p[3] = uint8_t(a);
}

void DashFill(QBitMap *b, int x0, int y0, int x1, int y1, int r, int g, int bl, int a) {
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) DashPut(b, x, y, r, g, bl, a);
}

void DashClear(QBitMap *b) { DashFill(b, 0, 0, b->GetWidth(), b->GetHeight(), 0, 0, 0, 0); }

// The rev gauge's face: a dark disc with a light rim and 9 ticks from
// 0 (left) to 8000 rpm (right) over the upper half.
void DashGauge(QBitMap *b) {
  DashClear(b);
  const int s = b->GetWidth();
  const double c = (s - 1) / 2.0, r = s / 2.0 - 1;
  for (int y = 0; y < s; y++)
    for (int x = 0; x < s; x++) {
      double d = std::hypot(x - c, y - c);
      if (d <= r - 4)
        DashPut(b, x, y, 25, 25, 30, 230);
      else if (d <= r)
        DashPut(b, x, y, 200, 200, 200, 255);
    }
  for (int i = 0; i <= 8; i++) {
    double a = M_PI * (1 - i / 8.0);
    for (double t = r - 16; t < r - 5; t += 0.5)
      for (int w = -1; w <= 1; w++)
        DashPut(b, int(std::lround(c + t * std::cos(a) - w * std::sin(a))),
                int(std::lround(c - t * std::sin(a) + w * std::cos(a))), i >= 7 ? 230 : 240,
                i >= 7 ? 40 : 240, i >= 7 ? 30 : 240, 255);
  }
}

// The needle: an orange bar, its pivot end at the left.
void Needle(QBitMap *b) {
  DashClear(b);
  DashFill(b, 0, 2, b->GetWidth(), b->GetHeight() - 2, 255, 120, 20, 255);
}

// 14 glyph cells of 16 x 32: "0".."9", ".", ":", "+", "-" as seven-segment
// figures in light green on clear.
void Digits(QBitMap *b) {
  DashClear(b);
  static const int SEGMENTS[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
  auto seg = [&](int cell, int x0, int y0, int x1, int y1) {
    DashFill(b, cell * 16 + x0, y0, cell * 16 + x1, y1, 120, 255, 140, 255);
  };
  for (int d = 0; d < 10; d++) {
    int m = SEGMENTS[d];
    if (m & 0x01) seg(d, 3, 2, 13, 5);    // top
    if (m & 0x02) seg(d, 11, 3, 14, 16);  // upper right
    if (m & 0x04) seg(d, 11, 16, 14, 29); // lower right
    if (m & 0x08) seg(d, 3, 27, 13, 30);  // bottom
    if (m & 0x10) seg(d, 2, 16, 5, 29);   // lower left
    if (m & 0x20) seg(d, 2, 3, 5, 16);    // upper left
    if (m & 0x40) seg(d, 3, 15, 13, 18);  // middle
  }
  seg(10, 6, 26, 10, 30);                         // "."
  seg(11, 6, 9, 10, 13), seg(11, 6, 20, 10, 24);  // ":"
  seg(12, 3, 15, 13, 18), seg(12, 6, 10, 10, 23); // "+"
  seg(13, 3, 15, 13, 18);                         // "-"
}

// A round light: red, lit by the view only when its rpm is reached.
void ShiftLight(QBitMap *b) {
  DashClear(b);
  const int s = b->GetWidth();
  const double c = (s - 1) / 2.0;
  for (int y = 0; y < s; y++)
    for (int x = 0; x < s; x++)
      if (std::hypot(x - c, y - c) <= s / 2.0 - 1) DashPut(b, x, y, 255, 30, 20, 255);
}

// Pacenote pictures: a white card with an arrow bending left or right and
// bars for the corner's grade (1 sharpest .. 5 fastest); start green, finish
// chequered.
void DashCard(QBitMap *b) {
  DashFill(b, 0, 0, 64, 64, 250, 250, 250, 235);
  DashFill(b, 0, 0, 64, 2, 30, 30, 30, 255), DashFill(b, 0, 62, 64, 64, 30, 30, 30, 255);
  DashFill(b, 0, 0, 2, 64, 30, 30, 30, 255), DashFill(b, 62, 0, 64, 64, 30, 30, 30, 255);
}
template <int SIDE, int GRADE> void Corner(QBitMap *b) {
  DashCard(b);
  DashFill(b, 28, 24, 36, 56, 20, 20, 20, 255); // the stem
  if (SIDE == 0)
    DashFill(b, 12, 16, 36, 24, 20, 20, 20, 255), DashFill(b, 8, 12, 14, 28, 20, 20, 20, 255);
  else
    DashFill(b, 28, 16, 52, 24, 20, 20, 20, 255), DashFill(b, 50, 12, 56, 28, 20, 20, 20, 255);
  for (int i = 0; i < GRADE; i++) DashFill(b, 6 + i * 6, 50, 10 + i * 6, 58, 200, 30, 30, 255);
}
void Start(QBitMap *b) {
  DashCard(b);
  DashFill(b, 12, 12, 52, 52, 40, 180, 60, 255);
}
void Finish(QBitMap *b) {
  DashCard(b);
  for (int y = 12; y < 52; y++)
    for (int x = 12; x < 52; x++) {
      bool dark = ((x - 12) / 8 + (y - 12) / 8) % 2;
      DashPut(b, x, y, dark ? 20 : 250, dark ? 20 : 250, dark ? 20 : 250, 255);
    }
}

// The loading indicator: a ring of eight dots fading round (it turns by
// eighths), a check mark, and a small network symbol for over the ring.
void Busy(QBitMap *b) {
  DashClear(b);
  for (int i = 0; i < 8; i++) {
    double a = i * M_PI / 4;
    int cx = int(std::lround(31.5 + 22 * std::cos(a))),
        cy = int(std::lround(31.5 - 22 * std::sin(a)));
    int level = 80 + i * 25;
    for (int y = cy - 5; y <= cy + 5; y++)
      for (int x = cx - 5; x <= cx + 5; x++)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= 25) DashPut(b, x, y, 255, 255, 255, level);
  }
}
void Ready(QBitMap *b) {
  DashClear(b);
  for (int i = 0; i < 16; i++) DashFill(b, 12 + i, 32 + i, 18 + i, 38 + i, 60, 220, 80, 255);
  for (int i = 0; i < 26; i++) DashFill(b, 28 + i, 46 - i, 34 + i, 52 - i, 60, 220, 80, 255);
}
void Network(QBitMap *b) {
  DashClear(b);
  DashFill(b, 20, 20, 44, 28, 80, 160, 255, 255);
  DashFill(b, 29, 28, 35, 40, 80, 160, 255, 255);
  DashFill(b, 14, 40, 50, 46, 80, 160, 255, 255);
}

const EngineImage IMAGES[] = {
    {"data/cars/coupe/gauge.tga", &DashGauge, 128, 128},
    {"data/cars/coupe/needle.tga", &Needle, 64, 8},
    {"data/cars/coupe/digits.tga", &Digits, 256, 32},
    {"data/cars/coupe/shiftlight.tga", &ShiftLight, 16, 16},
    {"data/images/pacenotes/l1.tga", &Corner<0, 1>, 64, 64},
    {"data/images/pacenotes/l2.tga", &Corner<0, 2>, 64, 64},
    {"data/images/pacenotes/l3.tga", &Corner<0, 3>, 64, 64},
    {"data/images/pacenotes/l4.tga", &Corner<0, 4>, 64, 64},
    {"data/images/pacenotes/l5.tga", &Corner<0, 5>, 64, 64},
    {"data/images/pacenotes/r1.tga", &Corner<1, 1>, 64, 64},
    {"data/images/pacenotes/r2.tga", &Corner<1, 2>, 64, 64},
    {"data/images/pacenotes/r3.tga", &Corner<1, 3>, 64, 64},
    {"data/images/pacenotes/r4.tga", &Corner<1, 4>, 64, 64},
    {"data/images/pacenotes/r5.tga", &Corner<1, 5>, 64, 64},
    {"data/images/pacenotes/start.tga", &Start, 64, 64},
    {"data/images/pacenotes/finish.tga", &Finish, 64, 64},
    {"data/images/loading_busy.tga", &Busy, 64, 64},
    {"data/images/loading_ready.tga", &Ready, 64, 64},
    {"data/images/loading_network.tga", &Network, 64, 64},
};

// The coupe's dashboard, in the lower right of the 800 x 600 screen.
const char *const VIEWS = R"(views
{
  view0
  {
    name=dashboard
    elt0
    {
      type=static
      image=gauge.tga
      x=680
      y=110
      width=160
      height=160
    }
    elt1
    {
      type=angular
      image=needle.tga
      var=rpm
      x=715
      y=110
      width=70
      height=8
      pivot_x=-35
      min_value=0
      max_value=8000
      min_angle=180
      max_angle=0
    }
    elt2
    {
      type=digital
      image=digits.tga
      var=velocity
      factor=3.6
      format=simple
      digits=3
      x=630
      y=40
      src_char_wid=16
      src_char_hgt=32
      char_wid=16
      char_hgt=32
    }
)";

const char *const VIEWS_END = R"(  }
}
)";

std::string ShiftLights() {
  std::string s;
  for (int i = 0; i < 5; i++) {
    s += "    elt" + std::to_string(3 + i) +
         "\n    {\n      type=clip\n      image=shiftlight.tga\n"
         "      var=rpm_warning_matrix\n      min_value=0\n      max_value=1\n      led_index=" +
         std::to_string(i) + "\n      x=" + std::to_string(640 + 20 * i) +
         "\n      y=200\n      width=14\n      height=14\n    }\n";
  }
  return s;
}

// The oval's pacenotes: the start, two right-hand bends and the finish.
const char *const PACENOTES = R"(pacenotes
{
  count=4
  pacenote0
  {
    start=0
    end=60
    image=10
  }
  pacenote1
  {
    start=150
    end=300
    image=7
  }
  pacenote2
  {
    start=650
    end=800
    image=7
  }
  pacenote3
  {
    start=900
    end=1000
    image=11
  }
}
)";

} // namespace dash
using namespace dash;

bool MakeSampleDash(const std::string &root, std::vector<std::string> *made) {
  for (const EngineImage &i : IMAGES) {
    std::string path = root + "/" + i.path;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    QBitMap bitmap(32, i.width, i.height);
    i.draw(&bitmap);
    if (!bitmap.WriteTGA(path.c_str(), QBitMap::TGA_32)) {
      qerr("datamaker: can't write '%s'", path.c_str());
      return false;
    }
    if (made) made->push_back(i.path);
  }
  if (!WriteDataFile(root, "data/cars/coupe/views.ini",
                     std::string(VIEWS) + ShiftLights() + VIEWS_END, made) ||
      !WriteDataFile(root, "data/tracks/oval/pacenotes.ini", PACENOTES, made))
    return false;
  // Five lights, 300 rpm apart, from 5000 rpm in first gear and 200 rpm
  // higher in each gear up to the fifth.
  const std::string crv = "data/cars/coupe/dash.crv";
  std::filesystem::remove(root + "/" + crv);
  QInfo info((root + "/" + crv).c_str(), QInfo::NO_WARN_MISSING);
  QCurve3D curve;
  curve.SetSize(10, 5);
  for (int r = 0; r < 5; r++)
    for (int l = 0; l < 10; l++) curve.SetZ(l, r, float(5000 + 200 * r + 300 * std::min(l, 4)));
  if (!curve.Save(&info, "curve") || !info.Write()) {
    qerr("datamaker: can't write '%s'", crv.c_str());
    return false;
  }
  if (made) made->push_back(crv);
  return true;
}

#include "enginedata.h"

#include "vendax/core/log.h"
#include "vendax/image/qbitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

void Put(QBitMap *b, int x, int row, int r, int g, int bl, int a) {
  uint8_t *p = b->GetPixelPointer(x, row);
  if (!p) return;
  p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(bl), p[3] = uint8_t(a);
}

int Byte(double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// The sample tracks' ground: grey asphalt and green grass, each with a
// faint fixed grain so that motion shows.
void Ground(QBitMap *b, int r, int g, int bl) {
  for (int y = 0; y < b->GetHeight(); y++)
    for (int x = 0; x < b->GetWidth(); x++) {
      int grain = ((x * 7 + y * 13) % 5) * 4 - 8;
      Put(b, x, y, std::clamp(r + grain, 0, 255), std::clamp(g + grain, 0, 255),
          std::clamp(bl + grain, 0, 255), 255);
    }
}
void Asphalt(QBitMap *b) { Ground(b, 90, 90, 95); }
// The sample car's paint: plain red, so a dent shows in the red channel.
void Paint(QBitMap *b) {
  for (int y = 0; y < b->GetHeight(); y++)
    for (int x = 0; x < b->GetWidth(); x++) Put(b, x, y, 150, 20, 15, 255);
}
void Grass(QBitMap *b) { Ground(b, 50, 140, 40); }

// Opaque black: the fade quad modulates it with its colour and alpha.
void FadeOut(QBitMap *b) {
  for (int y = 0; y < b->GetHeight(); y++)
    for (int x = 0; x < b->GetWidth(); x++) Put(b, x, y, 0, 0, 0, 255);
}

// Four white symbols on clear, 64 pixels each: rewind, stop, play, forward.
void ReplayButtons(QBitMap *b) {
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 256; x++) {
      int button = x / 64, u = x % 64 - 32, v = y - 32;
      bool on = false;
      int au = std::abs(u);
      switch (button) {
        case 0:
          on = std::abs(v) < 20 - std::abs(u + 10) + 10 && u > -20 && u < 20 &&
               std::abs(v) <= (u < 0 ? u + 20 : u);
          break; // two left triangles
        case 1:
          on = au < 16 && std::abs(v) < 16;
          break;
        case 2:
          on = u > -14 && u < 18 && std::abs(v) <= (18 - u) * 9 / 16;
          break;
        case 3:
          on = u > -20 && u < 20 && std::abs(v) <= (u < 0 ? -u : 20 - u);
          break;
      }
      Put(b, x, y, 255, 255, 255, on ? 255 : 0);
    }
}

// A soft white streak down the middle, fading at both ends.
void Rain(QBitMap *b) {
  int w = b->GetWidth(), h = b->GetHeight();
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      double across = (x - (w - 1) / 2.0) / 2.5;
      double along = std::sin(M_PI * (y + 0.5) / h);
      Put(b, x, y, 255, 255, 255, Byte(std::exp(-across * across) * along * 0.8));
    }
}

// A round soft dot.
void SoftDot(QBitMap *b, int r, int g, int bl, double sharpness) {
  int w = b->GetWidth(), h = b->GetHeight();
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      double dx = (x - (w - 1) / 2.0) / (w / 2.0), dy = (y - (h - 1) / 2.0) / (h / 2.0);
      double d = std::sqrt(dx * dx + dy * dy);
      Put(b, x, y, r, g, bl, Byte(std::pow(std::max(0.0, 1 - d), sharpness)));
    }
}

void Snowflake(QBitMap *b) { SoftDot(b, 255, 255, 255, 1.5); }
void Smoke(QBitMap *b) { SoftDot(b, 200, 200, 200, 2.0); }
void Spark(QBitMap *b) { SoftDot(b, 255, 220, 120, 3.0); }
// A lamp's glow, seen head on.
void LightFlare(QBitMap *b) { SoftDot(b, 255, 250, 225, 2.0); }

// A headlight's beam as the road sees it: bright in the middle, dark at the
// rim, so nothing is lit beyond the beam's edge.
void Headlight(QBitMap *b) {
  int w = b->GetWidth(), h = b->GetHeight();
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      double dx = (x - (w - 1) / 2.0) / (w / 2.0), dy = (y - (h - 1) / 2.0) / (h / 2.0);
      int v = Byte(std::pow(std::max(0.0, 1 - std::sqrt(dx * dx + dy * dy)), 0.5));
      Put(b, x, y, v, v, v, v);
    }
}

// Dark rubber with tread grooves across the mark.
void Skidmark(QBitMap *b) {
  int w = b->GetWidth(), h = b->GetHeight();
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      double edge = std::sin(M_PI * (x + 0.5) / w);
      bool groove = (x / 4) % 4 == 3;
      Put(b, x, y, 20, 20, 20, Byte(edge * (groove ? 0.35 : 0.75)));
    }
}

// The best line's strip: white, to take the speed colour, solid along its
// middle and fading towards both sides (x runs across the strip).
void BestLine(QBitMap *b) {
  int w = b->GetWidth(), h = b->GetHeight();
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      Put(b, x, y, 255, 255, 255, Byte(0.3 + 0.7 * std::sin(M_PI * (x + 0.5) / w)));
}

// The identity colour grade: 16 maps of 16 x 16, red along x, green along
// y, blue from map to map.
void ColorGrade(QBitMap *b) {
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 256; x++) Put(b, x, y, (x % 16) * 17, y * 17, (x / 16) * 17, 255);
}

// The race's picture sheet: five strips of 153 x 50 stacked from the top
// (no light, then one to three red lights, then three green), and the
// chequered finish flag from x 155 (281 x 246).
void RaceSheet(QBitMap *b) {
  for (int y = 0; y < b->GetHeight(); y++)
    for (int x = 0; x < b->GetWidth(); x++) Put(b, x, y, 0, 0, 0, 0);
  for (int strip = 0; strip < 5; strip++)
    for (int y = 0; y < 50; y++)
      for (int x = 0; x < 153; x++) {
        const int light = x / 51, cx = light * 51 + 25, cy = 25;
        const bool lamp = (x - cx) * (x - cx) + (y - cy) * (y - cy) < 20 * 20;
        const int row = strip * 50 + y;
        if (!lamp) {
          Put(b, x, row, 30, 30, 30, 220);
        } else if (strip == 4) {
          Put(b, x, row, 20, 230, 40, 255);
        } else if (light < strip) {
          Put(b, x, row, 240, 20, 20, 255);
        } else {
          Put(b, x, row, 70, 10, 10, 255);
        }
      }
  for (int y = 0; y < 246; y++)
    for (int x = 155; x < 155 + 281; x++) {
      const bool white = ((x - 155) / 35 + y / 41) % 2 == 0;
      Put(b, x, y, white ? 240 : 10, white ? 240 : 10, white ? 240 : 10, 255);
    }
}

// The standings panel's background: a dark translucent plate.
void Standings(QBitMap *b) {
  for (int y = 0; y < b->GetHeight(); y++)
    for (int x = 0; x < b->GetWidth(); x++) Put(b, x, y, 10, 20, 40, 160);
}

// The race flags over the focus car: a plain field with a dark border.
void Flag(QBitMap *b, int r, int g, int bl) {
  for (int y = 0; y < b->GetHeight(); y++)
    for (int x = 0; x < b->GetWidth(); x++) {
      const bool border = x < 3 || y < 3 || x >= b->GetWidth() - 3 || y >= b->GetHeight() - 3;
      if (border)
        Put(b, x, y, 20, 20, 20, 255);
      else
        Put(b, x, y, r, g, bl, 255);
    }
}
void FlagCarProblem(QBitMap *b) { Flag(b, 240, 200, 20); }
void FlagDisqualify(QBitMap *b) { Flag(b, 20, 20, 20); }
void FlagWrongDir(QBitMap *b) { Flag(b, 220, 30, 30); }

// The mini-map's car marks, two arrows pointing up on clear: white for the
// other cars on the left, yellow for the focus car and the ghost on the right.
void CarIndicator(QBitMap *b) {
  const int half = b->GetWidth() / 2, h = b->GetHeight();
  for (int y = 0; y < h; y++)
    for (int x = 0; x < b->GetWidth(); x++) {
      const int u = x % half;
      const bool on = std::abs(2 * u - half + 1) <= y * half / h + 1 && y < h - 2;
      if (x < half)
        Put(b, x, y, 255, 255, 255, on ? 255 : 0);
      else
        Put(b, x, y, 255, 220, 0, on ? 255 : 0);
    }
}

// What a model or particle shows when its own image is missing: an opaque
// checker of 4 x 4 cells, light and mid grey, plain to see as a stand-in.
void Stub(QBitMap *b) {
  for (int y = 0; y < b->GetHeight(); y++)
    for (int x = 0; x < b->GetWidth(); x++) {
      uint8_t v = ((x / 4) + (y / 4)) % 2 ? 128 : 224;
      Put(b, x, y, v, v, v, 255);
    }
}

// The sun's lens flare: five pictures added onto the frame (the brighter,
// the more light; black adds nothing), so they hold no alpha. r runs from
// the centre (0) to the middle of an edge (1).
void Flare(QBitMap *b, double (*level)(double r), double red, double green, double blue) {
  const int w = b->GetWidth(), h = b->GetHeight();
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const double dx = (x + 0.5) / w * 2 - 1, dy = (y + 0.5) / h * 2 - 1;
      const double v = level(std::sqrt(dx * dx + dy * dy));
      Put(b, x, y, Byte(v * red), Byte(v * green), Byte(v * blue), 255);
    }
}
double Ring(double r, double radius, double width) {
  const double d = (r - radius) / width;
  return std::exp(-d * d);
}
// A soft disc, brightest in the middle: the glow around the sun.
void FlareGlow(QBitMap *b) {
  Flare(
      b, [](double r) { return r < 1 ? (1 - r) * (1 - r) : 0.0; }, 1, 0.95, 0.8);
}
void FlareRing(QBitMap *b) {
  Flare(
      b, [](double r) { return Ring(r, 0.75, 0.08); }, 0.6, 0.8, 1);
}
// A disc with a soft rim, the reflections along the line.
void FlareDisc(QBitMap *b) {
  Flare(
      b, [](double r) { return std::clamp((0.6 - r) / 0.1, 0.0, 1.0) * 0.5; }, 0.5, 1, 0.6);
}
void FlareThinRing(QBitMap *b) {
  Flare(
      b, [](double r) { return Ring(r, 0.9, 0.03); }, 1, 0.6, 0.3);
}
void FlareHalo(QBitMap *b) {
  Flare(
      b, [](double r) { return r < 1 ? (1 - r) * 0.4 : 0.0; }, 0.8, 0.8, 1);
}

// 24-bit BMP, rows from the bottom as the reader takes them.
bool WriteBMP(const std::string &path, const QBitMap &b) {
  const int w = b.GetWidth(), h = b.GetHeight(), stride = (w * 3 + 3) & ~3;
  const uint32_t pixels = uint32_t(stride * h), fileSize = 54 + pixels;
  std::vector<uint8_t> out(fileSize, 0);
  auto le16 = [&](size_t at, uint32_t v) { out[at] = uint8_t(v), out[at + 1] = uint8_t(v >> 8); };
  auto le32 = [&](size_t at, uint32_t v) { le16(at, v & 0xffff), le16(at + 2, v >> 16); };
  out[0] = 'B', out[1] = 'M';
  le32(2, fileSize);
  le32(10, 54);
  le32(14, 40);
  le32(18, uint32_t(w));
  le32(22, uint32_t(h));
  le16(26, 1);
  le16(28, 24);
  le32(34, pixels);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint8_t *p = b.GetPixelPointer(x, y);
      uint8_t *q = &out[54 + size_t(y) * stride + size_t(x) * 3];
      q[0] = p[2], q[1] = p[1], q[2] = p[0];
    }
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
  return fclose(f) == 0 && ok;
}

// The GPS display's background, stretched over the whole window: night blue,
// lighter towards the top (row 0 is the bottom). A power of two on each
// side, since the display draws the whole texture.
void Background(QBitMap *b) {
  const int h = b->GetHeight();
  for (int y = 0; y < h; y++) {
    const double t = double(y) / double(h - 1);
    for (int x = 0; x < b->GetWidth(); x++)
      Put(b, x, y, int(std::lround(10 + 18 * t)), int(std::lround(18 + 30 * t)),
          int(std::lround(46 + 46 * t)), 255);
  }
}

// A round dot on clear with a soft rim, for a car on the minimap.
void Dot(QBitMap *b, int r, int g, int bl) {
  const double c = (b->GetWidth() - 1) / 2.0, radius = c - 1;
  for (int y = 0; y < b->GetHeight(); y++)
    for (int x = 0; x < b->GetWidth(); x++) {
      const double d = std::hypot(x - c, y - c);
      const double a = std::clamp(radius - d + 0.5, 0.0, 1.0);
      Put(b, x, y, r, g, bl, int(std::lround(a * 255)));
    }
}
void CarDot(QBitMap *b) { Dot(b, 255, 255, 255); }
void LeaderDot(QBitMap *b) { Dot(b, 255, 196, 32); }

// The advertising area's two pictures: a chequered flag on a red band, and
// bands of the display's teal and white.
void SlideFlag(QBitMap *b) {
  for (int y = 0; y < b->GetHeight(); y++)
    for (int x = 0; x < b->GetWidth(); x++) {
      if (x < b->GetWidth() / 2) {
        const bool white = (x / 16 + y / 16) % 2 == 0;
        Put(b, x, y, white ? 240 : 16, white ? 240 : 16, white ? 240 : 16, 255);
      } else {
        Put(b, x, y, 200, 30, 30, 255);
      }
    }
}
void SlideBands(QBitMap *b) {
  for (int y = 0; y < b->GetHeight(); y++)
    for (int x = 0; x < b->GetWidth(); x++) {
      const bool teal = (y / 16) % 2 == 0;
      Put(b, x, y, teal ? 85 : 235, teal ? 194 : 240, teal ? 192 : 240, 255);
    }
}

} // namespace

const std::vector<EngineImage> &EngineImages() {
  static const std::vector<EngineImage> images = {
      {"data/tracks/oval/road.tga", &Asphalt, 32, 32},
      {"data/tracks/oval/grass.tga", &Grass, 32, 32},
      {"data/tracks/strip/road.tga", &Asphalt, 32, 32},
      {"data/tracks/strip/grass.tga", &Grass, 32, 32},
      {"data/cars/coupe/paint.tga", &Paint, 64, 64},
      {"data/cars/coupe/headlight.tga", &Headlight, 64, 64},
      {"data/images/lightflare.tga", &LightFlare, 32, 32},
      {"data/images/flare0.bmp", &FlareGlow, 64, 64},
      {"data/images/flare1.bmp", &FlareRing, 64, 64},
      {"data/images/flare2.bmp", &FlareDisc, 64, 64},
      {"data/images/flare3.bmp", &FlareThinRing, 64, 64},
      {"data/images/flare4.bmp", &FlareHalo, 64, 64},
      {"data/images/fadeout.tga", &FadeOut, 64, 64},
      {"data/images/black.tga", &FadeOut, 16, 16}, // the race reset's picture
      {"data/images/repbuts.tga", &ReplayButtons, 256, 64},
      {"data/images/rain01.tga", &Rain, 16, 128},
      {"data/images/snowflake.tga", &Snowflake, 32, 32},
      {"data/images/skidmark.tga", &Skidmark, 64, 64},
      {"data/images/bestline.tga", &BestLine, 64, 16},
      {"data/images/car_indicator.tga", &CarIndicator, 64, 32},
      {"data/images/colorgrade_default.tga", &ColorGrade, 256, 16},
      {"data/images/particles/smoke.tga", &Smoke, 64, 64},
      {"data/images/particles/spark.tga", &Spark, 16, 16},
      {"data/images/race.tga", &RaceSheet, 512, 256},
      {"data/images/standings.tga", &Standings, 64, 64},
      {"data/images/flag_carproblem.tga", &FlagCarProblem, 64, 64},
      {"data/images/flag_disqualify.tga", &FlagDisqualify, 64, 64},
      {"data/images/flag_wrongdir.tga", &FlagWrongDir, 64, 64},

      // The stand-ins: a particle system without a texture name, a VRML
      // material without a texture, the cube of a model that would not load.
      {"data/images/stub.tga", &Stub, 16, 16},
      {"data/images/mytexture.tga", &Stub, 16, 16},
  };
  return images;
}

const std::vector<EngineImage> &GpsDisplayImages() {
  static const std::vector<EngineImage> images = {
      {"data/gpstracker/images/bgr.tga", &Background, 128, 128},
      {"data/gpstracker/images/car_dot.tga", &CarDot, 32, 32},
      {"data/gpstracker/images/car_dot_leader.tga", &LeaderDot, 32, 32},
      {"data/gpstracker/slideshow/slide1.tga", &SlideFlag, 256, 128},
      {"data/gpstracker/slideshow/slide2.tga", &SlideBands, 256, 128},
  };
  return images;
}

bool MakeImages(const std::string &root, const std::vector<EngineImage> &images,
                std::vector<std::string> *made) {
  for (const EngineImage &i : images) {
    std::string path = root + "/" + i.path;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    QBitMap bitmap(32, i.width, i.height);
    i.draw(&bitmap);
    const bool bmp = path.size() > 4 && path.compare(path.size() - 4, 4, ".bmp") == 0;
    if (!(bmp ? WriteBMP(path, bitmap) : bitmap.WriteTGA(path.c_str(), QBitMap::TGA_32))) {
      qerr("datamaker: can't write '%s'", path.c_str());
      return false;
    }
    if (made) made->push_back(i.path);
  }
  return true;
}

bool MakeEngineImages(const std::string &root, std::vector<std::string> *made) {
  return MakeImages(root, EngineImages(), made);
}

// The sample tracks: a closed oval of about 1 km and a point-to-point strip,
// each a folder under data/tracks with track.ini, geometry.ini and its ground
// model, special.ini and spline.ini (the oval also its AI lines and the GPS
// display's map picture). Both are laid out from a centre line
// with a 10 m road; the model is the road with grass beside it (materials
// "road" and "grass"), and the spline lines run across the road at the
// centre line's points, left edge first.
//
// Axes: y up; a driver facing +x has +z on the right.
#include "enginedata.h"

#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "vendax/core/log.h"
#include "vendax/core/qfile.h"
#include "vendax/image/qbitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr float HALF_ROAD = 5; // m
constexpr float GRASS = 60;    // m of grass outside the road
constexpr double PI = 3.14159265358979323846;

struct P {
  float x, y, z;
};

P Add(P a, P b, float s) { return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s}; }

// The value "%f" writes, so that the model and the settings files hold the
// same points.
float Written(float v) {
  char text[32];
  snprintf(text, sizeof text, "%f", v);
  return std::strtof(text, nullptr);
}
P Written(P p) { return {Written(p.x), Written(p.y), Written(p.z)}; }

// A point of the centre line and the unit vector to the driver's right.
struct CentrePoint {
  P c, right;
};

struct Camera {
  P pos, pos2;
  float radius;
};

struct TrackPlan {
  const char *folder, *name, *id, *length;
  std::vector<CentrePoint> centre; // a closed track repeats its first point last
  bool pointToPoint;
  float infield;              // m from the centre line to the inner edge of the grass on the right
  std::vector<int> timeLines; // spline lines the timing lines run across
  std::vector<std::pair<P, P>>
      grid; // where the cars stand and a point 10 m ahead along the centre line
  std::vector<Camera> cameras;
};

// --- The two layouts ---------------------------------------------------------------

constexpr int MAX_GRID = 50; // the grid places a track's special.ini holds

// n grid places two abreast, 2.5 m either side of the centre line, one every
// 6 m back along the centre line from 8 m before its first point (a row
// every 12 m in each lane, about 7.7 m between a coupe's tail and the nose
// behind), the left lane first. A closed track's grid runs on into the
// bend behind the start; each car faces along the centre line where it
// stands.
void GridBehindTheStart(TrackPlan &t, int n) {
  const std::vector<CentrePoint> &c = t.centre;
  size_t seg = c.size() - 1; // walking back along segment seg-1 -> seg
  float into = 0;            // metres back from c[seg]
  float back = 8;
  for (int i = 0; i < n; i++, back = 6) {
    for (;;) {
      const P a = c[seg - 1].c, b = c[seg].c;
      const float len = std::hypot(b.x - a.x, b.z - a.z);
      if (into + back <= len) {
        into += back;
        break;
      }
      back -= len - into;
      into = 0;
      seg = seg > 1 ? seg - 1 : c.size() - 1;
    }
    const P a = c[seg - 1].c, b = c[seg].c;
    const float len = std::hypot(b.x - a.x, b.z - a.z);
    const P dir = {(b.x - a.x) / len, 0, (b.z - a.z) / len};
    const P right = {-dir.z, 0, dir.x};
    P from = Add(b, dir, -into);
    from = Add(from, right, i % 2 ? 2.5f : -2.5f);
    from.y = 0.5f;
    t.grid.push_back({Written(from), Written(Add(from, dir, 10))});
  }
}

// Straights of 250 m at z = -80 and z = 80, bends of radius 80 around
// x = +-125; the start in the middle of the lower straight, driving +x, so
// the bends turn right. 30 segments a straight, 30 a bend (6 degrees).
TrackPlan Oval() {
  TrackPlan t{"oval", "Oval", "oval", "1.0 km", {}, false, 80, {0, 40, 80}, {}, {}};
  auto straight = [&](float x0, float x1, float z, int n, int dir) {
    for (int i = 0; i < n; i++) {
      float x = x0 + (x1 - x0) * float(i) / float(n);
      t.centre.push_back({{x, 0, z}, {0, 0, float(dir)}});
    }
  };
  auto bend = [&](float cx, double from) {
    for (int i = 0; i < 30; i++) {
      double a = from + PI * i / 30;
      float c = float(std::cos(a)), s = float(std::sin(a));
      t.centre.push_back({{cx + 80 * c, 0, 80 * s}, {-c, 0, -s}});
    }
  };
  straight(0, 125, -80, 15, 1);
  bend(125, -PI / 2);
  straight(125, -125, 80, 30, -1);
  bend(-125, PI / 2);
  straight(-125, 0, -80, 15, 1);
  t.centre.push_back(t.centre.front());
  GridBehindTheStart(t, MAX_GRID);
  t.cameras = {{{0, 6, -100}, {40, 6, -100}, 150}, {{0, 6, 100}, {-40, 6, 100}, 150}};
  return t;
}

// 300 m straight along +x, 30 segments, start at x = 0 and finish at the end.
TrackPlan Strip() {
  TrackPlan t{"strip", "Strip", "strip", "0.3 km", {}, true, HALF_ROAD + GRASS, {0, 30}, {}, {}};
  for (int i = 0; i <= 30; i++) t.centre.push_back({{float(i) * 10, 0, 0}, {0, 0, 1}});
  t.grid = {{{-8, 0.5f, -2.5f}, {2, 0.5f, -2.5f}}, {{-16, 0.5f, 2.5f}, {-6, 0.5f, 2.5f}}};
  t.cameras = {{{150, 6, -20}, {190, 6, -20}, 200}};
  return t;
}

// --- Files --------------------------------------------------------------------------

P Left(const CentrePoint &p) { return Written(Add(p.c, p.right, -HALF_ROAD)); }
P Right(const CentrePoint &p) { return Written(Add(p.c, p.right, HALF_ROAD)); }

std::string Vec(P p) {
  char text[96];
  snprintf(text, sizeof text, "%f %f %f", p.x, p.y, p.z);
  return text;
}

std::string Num(float v) {
  char text[32];
  snprintf(text, sizeof text, "%f", v);
  return text;
}

void Xyz(std::string &out, const std::string &indent, const std::string &name, P p) {
  out += indent + name + "\n" + indent + "{\n";
  out += indent + "  x=" + Num(p.x) + "\n" + indent + "  y=" + Num(p.y) + "\n";
  out += indent + "  z=" + Num(p.z) + "\n" + indent + "}\n";
}

std::string TrackIni(const TrackPlan &t) {
  return std::string("; Made by datamaker.\ntrack\n{\n  name=") + t.name +
         "\n  creator=Velkor\n  length=" + t.length + "\n  type=vrml\n  id=" + t.id +
         "\n  version=100\n  racing_class=0\n}\n";
}

std::string GeometryIni() {
  return "; Made by datamaker.\nobjects\n{\n  ground\n  {\n    file=ground.dof\n    flags=6\n  "
         "}\n}\n";
}

// A timing line across spline line i, twice the road's width beyond each edge.
// One shader a material of the ground model, each its texture beside it
// and its physics material (data/physics/materials.ini).
std::string ShaderFile() {
  std::string s = "; Made by datamaker.\n";
  const char *const shaders[][2] = {{"road", "asphalt"}, {"grass", "grass"}};
  for (const auto &m : shaders)
    s += std::string("shader_") + m[0] + "\n{\n  material=" + m[1] +
         "\n  layer0\n  {\n    map=" + m[0] + ".tga\n  }\n}\n";
  return s;
}

void TimeLine(std::string &out, const TrackPlan &t, int n, int line) {
  P a = Left(t.centre[line]), b = Right(t.centre[line]);
  P d = {b.x - a.x, b.y - a.y, b.z - a.z};
  static const char *const NAMES[] = {"start", "split1", "split2"};
  std::string name = t.pointToPoint && n == int(t.timeLines.size()) - 1 ? "finish" : NAMES[n];
  out += "  line" + std::to_string(n) + "\n  {\n";
  Xyz(out, "    ", "from", Add(a, d, -2));
  Xyz(out, "    ", "to", Add(b, d, 2));
  out += "    name=" + name + "\n  }\n";
}

constexpr const char *GPS_MAP_RECT = "0.020000 0.100000 0.450000 0.800000";

// The GPS display's picture of a closed track, "gpstracker.tga": the road
// (light, with a dark rim) on clear, laid out as the display's minimap lays
// out the spline lines on its 512-unit square (the same bounds, scale and
// border), two units a pixel, the first row at the bottom. The display
// stretches the picture over its minimap rectangle and puts the cars' dots
// where the minimap maps them, so they land on the road.
void DrawGpsMap(QBitMap *b, const TrackPlan &t) {
  constexpr float BORDER = 11, FILL = 489, UNITS_A_PIXEL = 2;
  float minX = 99999, maxX = -99999, minZ = 99999, maxZ = -99999;
  for (size_t i = 0; i + 1 < t.centre.size(); i++)
    for (const P &p : {Left(t.centre[i]), Right(t.centre[i])}) {
      minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
      minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
    }
  float scaleX = FILL / (maxX - minX), scaleZ = FILL / (maxZ - minZ), x0 = BORDER;
  if (scaleZ < scaleX) {
    x0 = float(int((1 - scaleZ / scaleX) * FILL + BORDER));
    scaleX = scaleZ;
  } else {
    scaleZ = scaleX;
  }
  for (int row = 0; row < b->GetHeight(); row++)
    for (int col = 0; col < b->GetWidth(); col++) {
      const float x = ((float(col) + 0.5f) * UNITS_A_PIXEL - x0) / scaleX + minX;
      const float z = ((float(row) + 0.5f) * UNITS_A_PIXEL - BORDER) / scaleZ + minZ;
      float nearest = 1e9f;
      for (size_t i = 0; i + 1 < t.centre.size(); i++) {
        const P a = t.centre[i].c, e = t.centre[i + 1].c;
        const float dx = e.x - a.x, dz = e.z - a.z;
        const float along =
            std::clamp(((x - a.x) * dx + (z - a.z) * dz) / (dx * dx + dz * dz), 0.0f, 1.0f);
        nearest = std::min(nearest, std::hypot(a.x + dx * along - x, a.z + dz * along - z));
      }
      uint8_t *p = b->GetPixelPointer(col, row);
      const bool road = nearest <= HALF_ROAD, rim = !road && nearest <= HALF_ROAD + 3;
      const uint8_t grey = road ? 210 : rim ? 30 : 0;
      p[0] = p[1] = p[2] = grey;
      p[3] = road || rim ? 255 : 0;
    }
}

std::string SpecialIni(const TrackPlan &t) {
  std::string out = "; Made by datamaker.\n";
  out += "grid\n{\n  count=" + std::to_string(t.grid.size()) + "\n";
  for (size_t i = 0; i < t.grid.size(); i++) {
    out += "  pos" + std::to_string(i) + "\n  {\n";
    Xyz(out, "    ", "from", t.grid[i].first);
    Xyz(out, "    ", "to", t.grid[i].second);
    out += "  }\n";
  }
  out += "}\npit\n{\n  count=0\n  side=1\n}\n";
  out += "timeline\n{\n  count=" + std::to_string(t.timeLines.size()) + "\n";
  out += std::string("  point_to_point=") + (t.pointToPoint ? "1" : "0") + "\n  auto_return=0\n";
  for (size_t i = 0; i < t.timeLines.size(); i++) TimeLine(out, t, int(i), t.timeLines[i]);
  out += "}\ntriggerline\n{\n  count=0\n}\n";
  out += "tcam\n{\n  count=" + std::to_string(t.cameras.size()) + "\n";
  for (size_t i = 0; i < t.cameras.size(); i++) {
    const Camera &c = t.cameras[i];
    out += "  cam" + std::to_string(i) + "\n  {\n";
    Xyz(out, "    ", "pos", c.pos);
    Xyz(out, "    ", "pos2", c.pos2);
    out += "    radius=" + Num(c.radius) + "\n    group=0\n    flags=1\n";
    out += "    zoom_edge=40\n    zoom_close=20\n    zoom_far=40\n";
    for (const char *f : {"src", "dst"})
      out += std::string("    ") + f + "\n    {\n      k=0\n      mass=1\n      damping=10\n" +
             "      maxdist=10\n    }\n";
    out += "  }\n";
  }
  out += "}\n";
  out += "gfx\n{\n  sky=0.5 0.7 1 1\n  night=0\n  fog\n  {\n    mode=0\n    density=0.001\n"
         "  }\n  shadows\n  {\n    intensity_projected=0.3\n  }\n}\n";
  // Where the GPS display puts the track's map (x, y, width and height as
  // shares of its window: a square on a 16:9 one).
  if (!t.pointToPoint) out += std::string("gpstracker\n{\n  rect=") + GPS_MAP_RECT + "\n}\n";
  out += "surfaces\n{\n"
         "  road\n  {\n    type=road\n    pattern=road\n    grip_factor=1\n  }\n"
         "  grass\n  {\n    type=grass\n    pattern=grass\n    grip_factor=0.6\n"
         "    rolling_resistance_factor=3\n  }\n}\n";
  return out;
}

std::string SplineIni(const TrackPlan &t) {
  std::string out = "; Made by datamaker.\n";
  int n = int(t.centre.size());
  out += "lines\n{\n  count=" + std::to_string(n) +
         "\n  paint_start=0\n  paint_end=" + std::to_string(n - 1) + "\n}\n";
  for (int i = 0; i < n; i++) {
    out += "line" + std::to_string(i) + "\n{\n";
    out += "  cp0=" + Vec(Left(t.centre[i])) + "\n  cp1=" + Vec(Right(t.centre[i])) + "\n";
    out += "  long_grip=1.000000\n  elevation=0.000000\n  flags=0\n}\n";
  }
  return out;
}

// --- The ground model ------------------------------------------------------------------

// A strip between two rows of points, the first on the left: two triangles
// a segment, facing up. A triangle whose right points meet (the inside of a
// bend) is left out.
DGeob *GroundStrip(DGeode *model, int material, const std::vector<P> &left,
                   const std::vector<P> &right, float uLeft, float uRight) {
  DGeob *g = new DGeob(model);
  int n = int(left.size());
  float along = 0;
  for (int i = 0; i < n; i++) {
    if (i > 0) along += std::hypot(left[i].x - left[i - 1].x, left[i].z - left[i - 1].z);
    for (int side = 0; side < 2; side++) {
      P p = side ? right[i] : left[i];
      g->positions.insert(g->positions.end(), {p.x, p.y, p.z});
      g->normals.insert(g->normals.end(), {0, 1, 0});
      g->texCoords.insert(g->texCoords.end(), {side ? uRight : uLeft, along / 10});
    }
  }
  for (int i = 0; i + 1 < n; i++) {
    uint16_t l0 = uint16_t(2 * i), r0 = uint16_t(2 * i + 1), l1 = uint16_t(2 * i + 2),
             r1 = uint16_t(2 * i + 3);
    g->indices.insert(g->indices.end(), {l0, r0, l1});
    bool rightMeets = std::hypot(right[i].x - right[i + 1].x, right[i].z - right[i + 1].z) < 0.001f;
    if (!rightMeets) g->indices.insert(g->indices.end(), {r1, l1, r0});
  }
  g->vertices = 2 * n;
  g->bursts = 1;
  g->burstStart[0] = 0;
  g->burstCount[0] = int32_t(g->indices.size());
  g->burstMtlID[0] = material;
  g->burstVperP[0] = 3;
  g->materialIndex = material;
  return g;
}

DMaterial *Material(const char *name, float r, float g, float b) {
  DMaterial *m = new DMaterial();
  m->name = name;
  m->diffuse[0] = r, m->diffuse[1] = g, m->diffuse[2] = b, m->diffuse[3] = 1;
  m->ambient[0] = r * 0.5f, m->ambient[1] = g * 0.5f, m->ambient[2] = b * 0.5f, m->ambient[3] = 1;
  return m;
}

bool WriteGround(const TrackPlan &t, const std::string &path) {
  DGeode model("ground");
  model.AddMaterial(Material("road", 0.35f, 0.35f, 0.37f));
  model.AddMaterial(Material("grass", 0.2f, 0.55f, 0.15f));
  std::vector<P> roadLeft, roadRight, outer, inner;
  for (const CentrePoint &p : t.centre) {
    roadLeft.push_back(Left(p));
    roadRight.push_back(Right(p));
    outer.push_back(Written(Add(p.c, p.right, -HALF_ROAD - GRASS)));
    inner.push_back(Written(Add(p.c, p.right, t.infield)));
  }
  model.AddGeob(GroundStrip(&model, 0, roadLeft, roadRight, 0, 1));
  DGeob *grass = GroundStrip(&model, 1, outer, roadLeft, 0, 1);
  DGeob *infield = GroundStrip(&model, 1, roadRight, inner, 0, 1);
  // One object for all the grass: the infield's points follow the outer ones.
  uint16_t base = uint16_t(grass->vertices);
  for (uint16_t i : infield->indices) grass->indices.push_back(uint16_t(i + base));
  grass->positions.insert(grass->positions.end(), infield->positions.begin(),
                          infield->positions.end());
  grass->normals.insert(grass->normals.end(), infield->normals.begin(), infield->normals.end());
  grass->texCoords.insert(grass->texCoords.end(), infield->texCoords.begin(),
                          infield->texCoords.end());
  grass->vertices += infield->vertices;
  grass->burstCount[0] = int32_t(grass->indices.size());
  delete infield;
  model.AddGeob(grass);
  QFile f(path.c_str(), QFile::WRITE);
  return f.IsOpen() && model.ExportDOF(&f);
}

// The sample coupe's AI lines of a closed track: the middle of the road, at
// a speed that keeps the sideways pull in the bends below 4 m/s^2 (24 m/s
// at most), eased down at 2.5 m/s^2 before each bend.
std::string CoupeAIIni(const TrackPlan &t) {
  const int n = int(t.centre.size());
  std::vector<float> v(size_t(n), 24.0f), segment(size_t(n), 0.0f);
  for (int i = 0; i < n; i++) {
    const P a = t.centre[size_t((i + n - 2) % (n - 1))].c, b = t.centre[size_t(i % (n - 1))].c,
            c = t.centre[size_t((i + 1) % (n - 1))].c;
    const float ax = b.x - a.x, az = b.z - a.z, cx = c.x - b.x, cz = c.z - b.z;
    const float la = std::hypot(ax, az), lc = std::hypot(cx, cz);
    segment[size_t(i)] = lc;
    if (la < 0.001f || lc < 0.001f) continue;
    const float turn = std::fabs(std::atan2(ax * cz - az * cx, ax * cx + az * cz));
    const float curvature = turn / (0.5f * (la + lc));
    if (curvature > 0.00001f) v[size_t(i)] = std::fmin(v[size_t(i)], std::sqrt(4.0f / curvature));
  }
  // Twice round: the easing crosses the start line.
  for (int k = 2 * n - 1; k >= 0; k--) {
    const int i = k % n, next = (i + 1) % n;
    v[size_t(i)] = std::fmin(
        v[size_t(i)], std::sqrt(v[size_t(next)] * v[size_t(next)] + 2 * 2.5f * segment[size_t(i)]));
  }
  std::string out = "; Made by datamaker.\nglobal\n{\n  scale_velocity=1\n}\nlines\n{\n  count=" +
                    std::to_string(n) + "\n";
  for (int i = 0; i < n; i++)
    out += "  line" + std::to_string(i) +
           "\n  {\n    u_racingline=0.5\n    u_overtake=0.5\n    flags=0\n"
           "    velocity=" +
           Num(v[size_t(i)]) + "\n  }\n";
  return out + "}\n";
}

bool WriteText(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return bool(out.flush());
}

bool MakeTrack(const std::string &root, const TrackPlan &t, std::vector<std::string> *made) {
  std::string folder = std::string("data/tracks/") + t.folder;
  std::filesystem::create_directories(root + "/" + folder);
  const struct {
    const char *file;
    std::string text;
  } files[] = {{"track.ini", TrackIni(t)},
               {"geometry.ini", GeometryIni()},
               {"track.shd", ShaderFile()},
               {"special.ini", SpecialIni(t)},
               {"spline.ini", SplineIni(t)}};
  for (const auto &f : files) {
    std::string path = folder + "/" + f.file;
    if (!WriteText(root + "/" + path, f.text)) {
      qerr("datamaker: can't write '%s'", path.c_str());
      return false;
    }
    if (made) made->push_back(path);
  }
  if (!t.pointToPoint) {
    std::filesystem::create_directories(root + "/" + folder + "/ai");
    std::string path = folder + "/ai/coupe.ini";
    if (!WriteText(root + "/" + path, CoupeAIIni(t))) {
      qerr("datamaker: can't write '%s'", path.c_str());
      return false;
    }
    if (made) made->push_back(path);
    QBitMap map(32, 256, 256);
    DrawGpsMap(&map, t);
    path = folder + "/gpstracker.tga";
    if (!map.WriteTGA((root + "/" + path).c_str(), QBitMap::TGA_32)) {
      qerr("datamaker: can't write '%s'", path.c_str());
      return false;
    }
    if (made) made->push_back(path);
  }
  std::string ground = folder + "/ground.dof";
  if (!WriteGround(t, root + "/" + ground)) {
    qerr("datamaker: can't write '%s'", ground.c_str());
    return false;
  }
  if (made) made->push_back(ground);
  return true;
}

} // namespace

bool MakeSampleTracks(const std::string &root, std::vector<std::string> *made) {
  return MakeTrack(root, Oval(), made) && MakeTrack(root, Strip(), made);
}

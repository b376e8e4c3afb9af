// Curve files (.crv) on any bytes: the curve and the grid read the same
// tree, are evaluated, and whatever loads and saves must load back with the
// same contents (every float as its stored text reads).
#include "fuzz_support.h"
#include "vendax/core/qcurve.h"
#include "vendax/core/qcurve3d.h"
#include "vendax/core/qinfo.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Saving a tree of n points costs n^2 look-ups: long curves only load.
constexpr int MAX_ROUND_TRIP = 500;

bool SameName(const qstring &a, const qstring &b) {
  const char *x = a.GetCString(), *y = b.GetCString();
  return strcmp(x ? x : "", y ? y : "") == 0;
}

// Saves under "curve" in a fresh file; loads it back into `back`.
template <class Curve> bool SaveAndLoad(Curve &c, Curve &back) {
  std::string path = fuzz::PrivateFile("saved.crv");
  remove(path.c_str());
  {
    QInfo out(path.c_str(), QInfo::NO_WARN_MISSING);
    if (!c.Save(&out, "curve")) return false; // a name the format can't hold
  }
  QInfo in(path.c_str());
  if (!back.Load(&in, "curve")) abort();
  return true;
}

void Curve2D(QInfo &info) {
  QCurve c;
  if (!c.Load(&info, "curve")) return;
  for (float x : {-1e9f, 0.0f, 0.5f, 1.0f, 50.0f, 1e9f}) c.GetValue(x);
  c.GetMaxY(nullptr);
  c.GetMinY(nullptr);
  QCurve back;
  if (c.GetCount() > MAX_ROUND_TRIP || !SaveAndLoad(c, back)) return;
  if (!SameName(c.xname, back.xname) || !SameName(c.yname, back.yname) || c.xsteps != back.xsteps ||
      c.ysteps != back.ysteps || c.GetCount() != back.GetCount() ||
      !fuzz::SameFloat(fuzz::AsStored(c.xmin), back.xmin) ||
      !fuzz::SameFloat(fuzz::AsStored(c.xmax), back.xmax) ||
      !fuzz::SameFloat(fuzz::AsStored(c.ymin), back.ymin) ||
      !fuzz::SameFloat(fuzz::AsStored(c.ymax), back.ymax))
    abort();
  for (int i = 0; i < c.GetCount(); i++) {
    const QCurvePoint *a = c.GetPoint(i), *b = back.GetPoint(i);
    if (!fuzz::SameFloat(fuzz::AsStored(a->x), b->x) ||
        !fuzz::SameFloat(fuzz::AsStored(a->y), b->y) || a->type != b->type)
      abort();
  }
}

void Grid(QInfo &info) {
  QCurve3D g;
  if (!g.Load(&info, "curve")) return;
  for (float v : {-1e9f, 0.0f, 0.5f, 3.0f, 1e9f}) g.GetValue(v, v);
  g.GetPointZ(-1, 99);
  g.GetMaxZ(nullptr, nullptr);
  g.GetMinZ(nullptr, nullptr);
  QCurve3D back;
  if (g.GetSizeX() * g.GetSizeY() > MAX_ROUND_TRIP || !SaveAndLoad(g, back)) return;
  if (!SameName(g.xname, back.xname) || !SameName(g.yname, back.yname) ||
      g.GetSizeX() != back.GetSizeX() || g.GetSizeY() != back.GetSizeY())
    abort();
  for (int iy = 0; iy < g.GetSizeY(); iy++)
    for (int ix = 0; ix < g.GetSizeX(); ix++) {
      if (!fuzz::SameFloat(fuzz::AsStored(g.GetPointZ(ix, iy)), back.GetPointZ(ix, iy)) ||
          g.GetPointType(ix, iy) != back.GetPointType(ix, iy))
        abort();
    }
  for (int ix = 0; ix < g.GetSizeX(); ix++)
    if (!fuzz::SameFloat(fuzz::AsStored(g.GetX(ix)), back.GetX(ix))) abort();
  for (int iy = 0; iy < g.GetSizeY(); iy++)
    if (!fuzz::SameFloat(fuzz::AsStored(g.GetY(iy)), back.GetY(iy))) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Silence();
  std::string path = fuzz::WriteFile("in.crv", data, size);
  QInfo info(path.c_str());
  Curve2D(info);
  Grid(info);
  return 0;
}

#include "engine/manager/rtod.h"

#include "engine/manager/rmanager.h"
#include "engine/manager/rsun.h"
#include "vaska/toolkit/plut.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qcurve.h"
#include "vendax/core/qinfo.h"

#include <string>

const char *const RTOD::NAMES[COUNT] = {"exposure",      "exposure_factor", "rayleigh",      "mie",
                                        "sun_diffuse_r", "sun_diffuse_g",   "sun_diffuse_b", "sun_ambient_r",
                                        "sun_ambient_g", "sun_ambient_b",   "sun_intensity", "extinction_factor",
                                        "night"};

RTOD::~RTOD() {
  for (int i = 0; i < COUNT; i++) {
    delete curves_[i];
    delete luts_[i];
  }
}

void RTOD::LoadBatch(const char *folder, const char *fallback) {
  qmsg("RTOD:LoadBatch(%s)\n", folder);
  for (int i = 0; i < COUNT; i++) {
    delete curves_[i];
    delete luts_[i];
    curves_[i] = nullptr;
    luts_[i] = nullptr;
    LoadCurve(folder, fallback, NAMES[i], &curves_[i], &luts_[i]);
  }
  qmsg("RTOD:LoadBatch(); generating luts\n");
  BuildLuts();
}

void RTOD::LoadCurve(const char *folder, const char *fallback, const char *name, QCurve **curve, PLut **lut) {
  std::string path = std::string(folder) + "/" + name + ".crv";
  if (!QFileExists(path.c_str()) && fallback) path = std::string(fallback) + "/" + name + ".crv";
  bool found = QFileExists(path.c_str());
  if (!found) qwarn("RTOD:LoadCurve: can't find '%s'", path.c_str());
  // A missing curve reads as an empty tree: the warning above says it all.
  QInfo info(path.c_str(), found ? 0 : QInfo::NO_WARN_MISSING);
  *curve = new QCurve;
  (*curve)->Load(&info, "curve");
  *lut = new PLut(LUT_SIZE);
}

void RTOD::BuildLuts() {
  for (int i = 0; i < COUNT; i++)
    if (curves_[i] && luts_[i]) luts_[i]->CreateFromCurve(curves_[i]);
}

float RTOD::GetValue(int index, float hours) const {
  return luts_[index] ? luts_[index]->GetValue(hours) : 0;
}

void RTOD::AddTime(int seconds) {
  RSun *sun = RMGR ? RMGR->sun : nullptr;
  if (sun) sun->SetTimeOfDay((sun->GetTimeOfDay() + seconds + 86400) % 86400, true);
}

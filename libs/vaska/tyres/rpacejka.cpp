// Construction, loading and import of the tyre model's coefficients, the
// input setters and the load-time camber check.
#include "vaska/tyres/rpacejka.h"

#include "vaska/tyres/ptirfile.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qstring.h"

#include <iterator>
#include <string>

namespace {

// Pairs a key name with a pointer to the member it fills, so the same tables serve the defaults,
// the settings tree and the property file import.
struct Coefficient {
  const char *name;
  float RPacejka::*field;
};

// The key text is made from the member's own name: C(a111) gives {"a111", &RPacejka::a111}.
// Renaming a member therefore also changes the key looked up in settings and property files.
#define C(n)                                                                                       \
  { #n, &RPacejka::n }
// Read from the settings tree for model 0 only; the property file import doesn't touch this set.
const Coefficient CLASSIC[] = {
    C(a0),  C(a1),   C(a2),   C(a3),  C(a4),  C(a5),  C(a6),  C(a7),  C(a8),  C(a9),
    C(a10), C(a111), C(a112), C(a12), C(a13), C(b0),  C(b1),  C(b2),  C(b3),  C(b4),
    C(b5),  C(b6),   C(b7),   C(b8),  C(b9),  C(b10), C(b11), C(b12), C(c0),  C(c1),
    C(c2),  C(c3),   C(c4),   C(c5),  C(c6),  C(c7),  C(c8),  C(c9),  C(c10), C(c11),
    C(c12), C(c13),  C(c14),  C(c15), C(c16), C(c17),
};
const Coefficient LONGITUDINAL[] = {
    C(pcx1), C(pdx1), C(pdx2), C(pdx3), C(pex1), C(pex2), C(pex3), C(pex4), C(pkx1),
    C(pkx2), C(pkx3), C(phx1), C(phx2), C(pvx1), C(pvx2), C(rbx1), C(rbx2), C(rbx3),
    C(rcx1), C(rex1), C(rex2), C(rhx1), C(ptx1), C(ptx2), C(ptx3),
};
const Coefficient LATERAL[] = {
    C(pcy1), C(pdy1), C(pdy2), C(pdy3), C(pey1), C(pey2), C(pey3), C(pey4), C(pky1),
    C(pky2), C(pky3), C(phy1), C(phy2), C(phy3), C(pvy1), C(pvy2), C(pvy3), C(pvy4),
    C(rby1), C(rby2), C(rby3), C(rby4), C(rcy1), C(rey1), C(rey2), C(rhy1), C(rhy2),
    C(rvy1), C(rvy2), C(rvy3), C(rvy4), C(rvy5), C(rvy6), C(pty1), C(pty2),
};
// qbz4 first: the property files don't carry it.
const Coefficient ALIGNING[] = {
    C(qbz4), C(qbz1), C(qbz2), C(qbz3), C(qbz5), C(qbz6), C(qbz9), C(qbz10), C(qcz1), C(qdz1),
    C(qdz2), C(qdz3), C(qdz4), C(qdz6), C(qdz7), C(qdz8), C(qdz9), C(qez1),  C(qez2), C(qez3),
    C(qez4), C(qez5), C(qhz1), C(qhz2), C(qhz3), C(qhz4), C(ssz1), C(ssz2),  C(ssz3), C(ssz4),
};
// These are multipliers, so their neutral value is 1. A zero lfz0 would make the scaled nominal
// load 0, for which the SI models return zero forces.
const Coefficient SCALING[] = {
    C(lfz0), C(lcx),  C(lmux),  C(lex), C(lkx),   C(lhx),   C(lvx),  C(lgax), C(lcy),
    C(lmuy), C(ley),  C(lky),   C(lhy), C(lvy),   C(lgay),  C(ltr),  C(lres), C(lgaz),
    C(lxal), C(lyka), C(lvyka), C(ls),  C(lsgkp), C(lsgal), C(lgyr), C(lmx),  C(lvmx),
    C(lmy),  C(lmr),  C(lt),    C(lmp), C(lkyc),  C(lkzc),
};
// Neither the tree nor a property file supplies these; they stay at 1 unless a caller sets the
// members directly.
const Coefficient ZETA[] = {
    C(zeta0), C(zeta1), C(zeta2), C(zeta3), C(zeta4), C(zeta5), C(zeta6), C(zeta7), C(zeta8),
};
#undef C

template <size_t N> void SetAll(RPacejka *p, const Coefficient (&set)[N], float v) {
  for (const Coefficient &c : set) p->*c.field = v;
}

std::string Key(const char *prefix, const char *name) { return std::string(prefix) + "." + name; }

// The upper limit is applied last, so a range with lo above hi always yields hi. A NaN input fails
// both comparisons and passes through.
float Clamp(float v, float lo, float hi) {
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return v;
}

// RAD in rpacejka_calc.cpp is the inverse of this same figure; change both together, or angles no
// longer convert back to the radians that were set.
constexpr float DEG = 57.29578f;

} // namespace

// SetDefaults covers only the members listed in the tables and the model. Everything else has to
// be given a value here, and a new coefficient left out of the tables would stay uninitialised.
RPacejka::RPacejka() {
  SetDefaults();
  camberDeg = slipAngleDeg = slipRatioPct = fzKN = 0;
  fx = fy = mz = 0;
  // corneringStiffness needs a defined start because model 0 keeps the previous value when its
  // lateral coefficients are degenerate.
  longStiffness = corneringStiffness = peakFx = peakFy = 0;
  mbelt = 0;
  r0 = 0.3f;
  fz0 = 1500;
  longv = 30;
  vykLoadFactor = 1;
  // Angle limits are in radians and slip ratio is a fraction, so 99 hardly restricts anything
  // until a file or the tree narrows it.
  slipangle_min = slipratio_min = camber_min = -99;
  slipangle_max = slipratio_max = camber_max = 99;
  fz_min = 0;
  fz_max = 999999;
}

// Ranges, dimensions and vykLoadFactor are not reset, so a repeated Load without an import starts
// from those the object already holds.
void RPacejka::SetDefaults() {
  SetAll(this, CLASSIC, 0);
  SetAll(this, LONGITUDINAL, 0);
  SetAll(this, LATERAL, 0);
  SetAll(this, ALIGNING, 0);
  SetAll(this, SCALING, 1);
  SetAll(this, ZETA, 1);
  model = PACEJKA89;
}

// The order matters: the import replaces the defaults, and LoadCoefficients then uses the current
// values as fallbacks for keys the tree lacks. The check comes last because it evaluates the
// finished set.
bool RPacejka::Load(QInfo *info, const char *prefix) {
  SetDefaults();
  qstring file;
  info->GetString(Key(prefix, "import_file").c_str(), file);
  if (file.IsNotEmpty()) {
    // Beside the settings file that holds the tree.
    std::string path = info->GetFileName() ? info->GetFileName() : "";
    // With settings in "cars/one/car.ini" and import_file "front.tir", the path becomes
    // "cars/one/front.tir". Without a slash the directory is empty and the name is used alone.
    size_t slash = path.find_last_of("/\\");
    path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    path += file.GetCString();
    ImportTirFile(path.c_str());
  }
  LoadCoefficients(info, prefix);
  CheckCamber();
  return true;
}

bool RPacejka::LoadCoefficients(QInfo *info, const char *prefix) {
  // Read first because it selects the tables below. The current model is the fallback, so one
  // chosen by an import survives unless the tree names another.
  model = info->GetInt(Key(prefix, "model").c_str(), model);
  struct Range {
    const char *name;
    float RPacejka::*field;
  };
  static const Range ranges[] = {
      {"slipangle_min", &RPacejka::slipangle_min},
      {"slipangle_max", &RPacejka::slipangle_max},
      {"slipratio_min", &RPacejka::slipratio_min},
      {"slipratio_max", &RPacejka::slipratio_max},
      {"camber_min", &RPacejka::camber_min},
      {"camber_max", &RPacejka::camber_max},
      {"fz_min", &RPacejka::fz_min},
      {"fz_max", &RPacejka::fz_max},
  };
  for (const Range &r : ranges)
    this->*r.field = info->GetFloat(Key(prefix, r.name).c_str(), this->*r.field);

  // With keepCurrent false a missing key gives 0, even over a value set earlier; with true, the
  // imported or default value remains.
  auto read = [&](const Coefficient &c, bool keepCurrent) {
    this->*c.field = info->GetFloat(Key(prefix, c.name).c_str(), keepCurrent ? this->*c.field : 0);
  };
  switch (model) {
    case PACEJKA89:
      for (const Coefficient &c : CLASSIC) read(c, false);
      break;
    case MF52:
    case PACEJKA2006:
    case MF61: {
      static const Coefficient dimensions[] = {{"r0", &RPacejka::r0},
                                               {"fz0", &RPacejka::fz0},
                                               {"longv", &RPacejka::longv},
                                               {"mbelt", &RPacejka::mbelt}};
      for (const Coefficient &c : dimensions) read(c, true);
      for (const Coefficient &c : LONGITUDINAL) read(c, true);
      for (const Coefficient &c : LATERAL) read(c, true);
      for (const Coefficient &c : ALIGNING) read(c, true);
      for (const Coefficient &c : SCALING) read(c, true);
      break;
    }
    // An unknown model reads no coefficients, though Calculate still evaluates it with the MF52
    // equations.
    default:
      break;
  }
  return true;
}

// If the file can't be read, every lookup returns its fallback: model MF52, radius 0.3, load 1500,
// coefficients 0 and scaling 1, with the ranges unchanged. Nothing is set on tir, so its
// destructor doesn't rewrite the file.
bool RPacejka::ImportTirFile(const char *path) {
  PTirFile tir(path);
  model = tir.GetInt("model.fittyp", 0) == 61 ? MF61 : MF52;
  r0 = tir.GetFloat("dimensions.unloaded_radius", 0.3f);
  fz0 = tir.GetFloat("vertical.fnomin", 1500);
  longv = 30;
  mbelt = 0;
  slipratio_min = tir.GetFloat("long_slip_range.kpumin", slipratio_min);
  slipratio_max = tir.GetFloat("long_slip_range.kpumax", slipratio_max);
  slipangle_min = tir.GetFloat("slip_angle_range.alpmin", slipangle_min);
  slipangle_max = tir.GetFloat("slip_angle_range.alpmax", slipangle_max);
  camber_min = tir.GetFloat("inclination_angle_range.cammin", camber_min);
  camber_max = tir.GetFloat("inclination_angle_range.cammax", camber_max);
  fz_min = tir.GetFloat("vertical_force_range.fzmin", fz_min);
  fz_max = tir.GetFloat("vertical_force_range.fzmax", fz_max);

  // Takes a begin and end pointer instead of a whole array so that the aligning set can start past
  // qbz4, which keeps its value.
  auto import = [&](const char *section, const Coefficient *begin, const Coefficient *end,
                    float def) {
    for (const Coefficient *c = begin; c != end; c++)
      this->*c->field = tir.GetFloat(Key(section, c->name).c_str(), def);
  };
  import("longitudinal_coefficients", std::begin(LONGITUDINAL), std::end(LONGITUDINAL), 0);
  import("lateral_coefficients", std::begin(LATERAL), std::end(LATERAL), 0);
  import("aligning_coefficients", std::begin(ALIGNING) + 1, std::end(ALIGNING), 0);
  import("scaling_coefficients", std::begin(SCALING), std::end(SCALING), 1);
  return true;
}

// Clamping happens in radians, before conversion: with camber_max 0.1, an input of 0.2 is stored
// as about 5.73 degrees.
void RPacejka::SetCamber(float rad) { camberDeg = Clamp(rad, camber_min, camber_max) * DEG; }
void RPacejka::SetSlipAngle(float rad) {
  slipAngleDeg = Clamp(rad, slipangle_min, slipangle_max) * DEG;
}
void RPacejka::SetSlipRatio(float ratio) {
  slipRatioPct = Clamp(ratio, slipratio_min, slipratio_max) * 100;
}
// Stored in kN, so 4000 N becomes 4; the SI models multiply by 1000 again.
void RPacejka::SetNormalForce(float n) { fzKN = Clamp(n, fz_min, fz_max) * 0.001f; }

const char *RPacejka::GetModelName() const {
  switch (model) {
    case PACEJKA89:
      return "Pacejka89/96";
    case MF52:
      return "Magic Formula 5.2";
    case PACEJKA2006:
      return "Pacejka2006";
    case MF61:
      return "Magic Formula 6.1";
    default:
      return "<PacejkaModel}";
  }
}

// The classic peak is Fz * (b1 * Fz + b2) with Fz in kN, so b2 is in N per kN and 1100 means a
// friction of 1.1. Load dependence and scaling factors are left out.
float RPacejka::GetMuX() const { return model == MF52 || model == MF61 ? pdx1 : b2 * 0.001f; }
float RPacejka::GetMuY() const { return model == MF52 || model == MF61 ? pdy1 : a2 * 0.001f; }

// Compares two evaluations at zero slip that differ only in camber, and only warns. The test
// inputs and outputs stay in the object, so the setters and Calculate must run before the getters
// describe a real step.
void RPacejka::CheckCamber() {
  camberDeg = 0;
  SetSlipAngle(0);
  SetSlipRatio(0);
  SetNormalForce(1000);
  Calculate();
  const float fy0 = fy, mz0 = mz;
  // Written directly, past SetCamber, so the test uses 2 degrees even when the camber range is
  // narrower.
  camberDeg = 2;
  Calculate();
  if (fy > fy0) {
    qwarn("Pacejka warning; with 2 degrees of inclination angle,");
    qwarn("lateral force (Fy) goes UP (unexpected) from %.3f to %.3fN.", double(fy0), double(fy));
    qwarn("This may indicate a sign error in a5/a8/a111/a112.");
  }
  if (mz < mz0) {
    qwarn("Pacejka warning; with 2 degrees of inclination angle,");
    qwarn("aligning moment (Mz) goes DOWN (unexpected) from %.3f to %.3fN.", double(mz0),
          double(mz));
    qwarn("This may indicate a sign error in c6/c10/c11/c14/c15.");
  }
}

// Every model type against the values of the independent reference script
// (data/pacejka_reference.py) over a grid of load, slip angle, slip ratio
// and camber, for realistic and for fully populated coefficient sets.
#include "vaska/tyres/rpacejka.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string DATA = std::string(VELKOR_TEST_DIR) + "/data/";

// The reference output is fixed: regenerating it must be a deliberate change here.
constexpr uint64_t GOLDEN_HASH = 17296303526541009138ull;

uint64_t Fnv1a(const std::string &bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

struct Row {
  std::string set;
  float fz, alpha, kappa, gamma;
  double out[7]; // fx fy mz Kx Ky peakFx peakFy; NAN: not produced
};

std::vector<Row> ReadGolden() {
  std::vector<Row> rows;
  std::istringstream in(vtest::ReadFileBytes(DATA + "pacejka_golden.txt"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    Row r;
    ls >> r.set >> r.fz >> r.alpha >> r.kappa >> r.gamma;
    for (double &v : r.out) {
      std::string t;
      ls >> t;
      v = t == "-" ? NAN : std::stod(t);
    }
    rows.push_back(r);
  }
  return rows;
}

std::unique_ptr<RPacejka> LoadSet(const std::string &name) {
  vtest::MessageCapture quiet; // the sets needn't pass the camber check
  QInfo info((DATA + "pacejka_set_" + name + ".ini").c_str());
  auto p = std::make_unique<RPacejka>();
  p->Load(&info, "pacejka");
  // Nothing loads the turn-slip factors; the reference reads them from the set.
  float *zeta[] = {&p->zeta0, &p->zeta1, &p->zeta2, &p->zeta3, &p->zeta4,
                   &p->zeta5, &p->zeta6, &p->zeta7, &p->zeta8};
  for (int i = 0; i < 9; i++)
    *zeta[i] = info.GetFloat(("pacejka.zeta" + std::to_string(i)).c_str(), 1);
  return p;
}

// Float evaluation against the double reference: relative, plus an absolute
// floor in proportion to the load for values that pass through zero.
void Expect(const Row &r, int i, double got, double *worst) {
  const double ref = r.out[i];
  if (std::isnan(ref)) return;
  const double floor = (i < 3 ? 1e-3 : 1e-1) * (r.fz / 1000.0);
  const double err = std::fabs(got - ref) / (1e-4 * std::fabs(ref) + floor);
  *worst = std::max(*worst, err);
  static const char *names[] = {"fx",     "fy",    "mz", "longStiffness", "corneringStiffness",
                                "peakFx", "peakFy"};
  EXPECT_LE(err, 1.0) << r.set << " " << names[i] << " at Fz " << r.fz << " alpha " << r.alpha
                      << " kappa " << r.kappa << " gamma " << r.gamma << ": " << got << " vs "
                      << ref;
}

void Check(RPacejka &p, const Row &r, double *worst) {
  p.SetCamber(r.gamma);
  p.SetSlipAngle(r.alpha);
  p.SetSlipRatio(r.kappa);
  p.SetNormalForce(r.fz);
  p.Calculate();
  const double got[7] = {p.GetFx(),
                         p.GetFy(),
                         p.GetMz(),
                         p.GetLongitudinalStiffness(),
                         p.GetCorneringStiffness(),
                         p.GetPeakFx(),
                         p.GetPeakFy()};
  for (int i = 0; i < 7; i++) Expect(r, i, got[i], worst);
}

} // namespace

TEST(RPacejkaGolden, ReferenceOutputIsPinned) {
  EXPECT_EQ(Fnv1a(vtest::ReadFileBytes(DATA + "pacejka_golden.txt")), GOLDEN_HASH)
      << "pacejka_golden.txt differs from the reviewed reference output";
}

TEST(RPacejkaGolden, EveryModelMatchesTheReference) {
  std::vector<Row> rows = ReadGolden();
  ASSERT_GE(rows.size(), 1000u);
  std::map<std::string, std::unique_ptr<RPacejka>> sets;
  std::map<std::string, double> worst;
  for (const Row &r : rows) {
    auto &p = sets[r.set];
    if (!p) p = LoadSet(r.set);
    Check(*p, r, &worst[r.set]);
  }
  // Every model type is covered by at least one set.
  std::map<int, bool> models;
  for (auto &[name, p] : sets) models[p->GetModel()] = true;
  EXPECT_TRUE(models[RPacejka::PACEJKA89] && models[RPacejka::MF52] &&
              models[RPacejka::PACEJKA2006]);
  for (auto &[name, w] : worst)
    std::printf("%s: worst error %.3f of the tolerance\n", name.c_str(), w);
}

TEST(RPacejkaGolden, Type3AndUnknownTypesEvaluateAsMagicFormula52) {
  std::vector<Row> rows = ReadGolden();
  for (int model : {int(RPacejka::MF61), 7, -1}) {
    std::unique_ptr<RPacejka> p = LoadSet("mf52full");
    p->model = model;
    double worst = 0;
    int n = 0;
    for (const Row &r : rows)
      if (r.set == "mf52full") {
        Check(*p, r, &worst);
        n++;
      }
    EXPECT_GT(n, 0);
  }
}

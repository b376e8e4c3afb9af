// The tyre settings of a car file on any bytes: the Magic Formula tree
// (with the tyre property file it may name, taken from the bytes after a
// line "===") and the Tarvik tyre, each loaded and then stepped through a
// spread of slips and loads, one tyre at a time and four together.
#include "fuzz_support.h"
#include "vaska/tyres/ptarviktire.h"
#include "vaska/tyres/rpacejka.h"
#include "vaska/tyres/rpacejkaquad.h"
#include "vendax/core/qinfo.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Silence();
  std::string bytes(reinterpret_cast<const char *>(data), size);
  size_t split = bytes.find("\n===\n");
  std::string car = bytes.substr(0, split);
  std::string tir = split == std::string::npos ? std::string() : bytes.substr(split + 5);
  fuzz::WriteFile("tyre.tir", tir.data(), tir.size());
  std::string path = fuzz::WriteFile("car.ini", car.data(), car.size());
  QInfo info(path.c_str());

  RPacejka tyres[4];
  for (RPacejka &p : tyres) p.Load(&info, "pacejka");
  tyres[3].LoadCoefficients(&info, "pacejka");
  const float slips[][4] = {
      {0, 0, 0, 4000}, {0.05f, 0.1f, 0.02f, 3000}, {-0.3f, -1, -0.5f, 8000}, {1, 2, 3, 1e9f}};
  for (const float *s : slips) {
    for (RPacejka &p : tyres) {
      p.SetCamber(s[0]);
      p.SetSlipAngle(s[1]);
      p.SetSlipRatio(s[2]);
      p.SetNormalForce(s[3]);
      p.Calculate();
      p.GetMuX();
      p.GetMuY();
    }
  }
  RPacejkaQuad quad;
  RPacejka *const four[4] = {&tyres[0], &tyres[1], &tyres[2], &tyres[3]};
  quad.Calculate(four);

  PTarvikTire tarvik;
  tarvik.Load(&info, "tarvik");
  const PTarvikTire::Inputs inputs[] = {
      {-0.01f, 1, 0, 50, 0.3f}, {0, 0, 0, 0, 0}, {-1, -5, 3, -200, 0.01f}};
  for (const PTarvikTire::Inputs &in : inputs) {
    tarvik.SetInputs(in);
    for (int i = 0; i < 4; i++) tarvik.Step(0.001f);
  }
  return 0;
}

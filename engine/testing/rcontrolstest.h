// What the controls' tests share: a controls file written from dotted lines
// into a private folder, a controller whose readings the test sets, and the
// console lines the engine prints.
#pragma once

#include "engine/controls/devices/rcontroller.h"
#include "engine/core/rcontext.h"
#include "engine/core/rscopedview.h"
#include "engine/testing/rpassingviews.h"
#include "engine/testing/rinfotext.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace ctest {

// A run log's signals for the live view: "sig0", "sig1", ..., each half its
// index in value.
inline const char *SignalName(int i) {
  static char name[16];
  snprintf(name, sizeof name, "sig%d", i);
  return name;
}
inline float SignalValue(int i) { return float(i) * 0.5f; }

// A controls file of dotted "key=value" lines.
class ControlsFile {
public:
  explicit ControlsFile(const std::string &dottedLines) {
    vtest::WriteFileBytes(dir_.file("controls.ini"), RInfoText(dottedLines));
    info_ = std::make_unique<QInfo>(dir_.file("controls.ini").c_str());
  }
  QInfo *info() const { return info_.get(); }

private:
  vtest::TempDir dir_;
  std::unique_ptr<QInfo> info_;
};

// A device whose axes (-1..1), buttons, hats and keys the test sets.
class FakeController : public RController {
public:
  using RController::RController;
  float GetAxis(int n) override { return n >= 0 && n < 8 ? axis[n] : 0.0f; }
  int GetButton(int n) override { return n >= 0 && n < 32 ? button[n] : 0; }
  int GetPOV(int n) override { return n >= 0 && n < 4 ? pov[n] : 0; }
  int GetKey(int k) override { return key[k & 0xff]; }
  int GetSafetyFlags() override { return safety; }
  void Input() override { inputs++; }
  void SetAbsoluteSteering() { flags_ |= ABSOLUTE_STEERING; }

  float axis[8] = {};
  int button[32] = {};
  int pov[4] = {};
  int key[256] = {};
  int safety = 0;
  int inputs = 0;
};

// The console lines printed while it lives.
class ConsoleCapture {
public:
  ConsoleCapture() : console_(&Store, &Store), installed_((Lines().clear(), &console_)) {}
  ConsoleCapture(const ConsoleCapture &) = delete;
  ConsoleCapture &operator=(const ConsoleCapture &) = delete;

  int Count(const std::string &part) const {
    int n = 0;
    for (const std::string &l : Lines()) n += l.find(part) != std::string::npos;
    return n;
  }
  static std::vector<std::string> &Lines() {
    static std::vector<std::string> lines;
    return lines;
  }

private:
  RConsoleTo console_;
  RScopedView<RServices> installed_;
  static void Store(const char *line) { Lines().push_back(line); }
};

} // namespace ctest

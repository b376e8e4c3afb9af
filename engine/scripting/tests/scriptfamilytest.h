// What the tests of the script-function families share: the engine on the
// oval with coupes in the scene, and tables of calls whose recorded
// results a script gives back in order.
#pragma once

#include "engine/car/rcar.h"
#include "engine/scripting/tests/scriptenginetest.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace stest {

const std::vector<std::string> ZERO3 = {"f0", "f0", "f0"};

// A float as "record" writes it.
inline std::string F(float v) {
  char b[32];
  snprintf(b, sizeof b, "f%g", double(v));
  return b;
}

// One call as a script writes it ("$h" stands for the handle under test)
// and what it yields: an int, float or string result is recorded; a group
// "float[3]" or "float[4]" records each component; a handle type
// ("rcar", "pbody", ...) records whether the handle is null (1); "-" is a
// statement whose result, if any, is dropped.
struct Call {
  std::string line, kind;
  std::vector<std::string> want;
};

// The script running each call with $h put as handle, and what it records.
inline std::string CallLines(const std::vector<Call> &calls, const std::string &handle,
                             std::vector<std::string> *want) {
  std::string lines;
  static int n = 0; // names unique within any script
  for (const Call &c : calls) {
    std::string line = c.line;
    for (size_t at = 0; (at = line.find("$h", at)) != std::string::npos; at += handle.size())
      line.replace(at, 2, handle);
    const std::string v = "$r" + std::to_string(n++);
    if (c.kind == "-") {
      lines += line + "\n";
    } else if (c.kind == "int" || c.kind == "float" || c.kind == "string") {
      lines += "record " + line + "\n";
    } else if (c.kind == "float[2]" || c.kind == "float[3]" || c.kind == "float[4]" ||
               c.kind == "int[2]") {
      const int count = c.kind[c.kind.size() - 2] - '0';
      lines += c.kind.substr(0, c.kind.find('[')) + " " + v + "[" + std::to_string(count) +
               "] = " + line + "\n";
      for (int k = 0; k < count; k++) lines += "record " + v + "[" + std::to_string(k) + "]\n";
    } else {
      lines += c.kind + " " + v + " = " + line + "\nrecord " + v + " == 0\n";
    }
    if (want) want->insert(want->end(), c.want.begin(), c.want.end());
  }
  return lines;
}

class ScriptFamilyTest : public ScriptEngineTest {
protected:
  // A coupe on grid place n of the oval.
  RCar *AddCar(int place = 0) {
    RCar *car = new RCar("coupe", 0);
    EXPECT_TRUE(car->Load());
    EXPECT_TRUE(m_->scene->AddCar(car));
    car->WarpToGridOrPit(0, place);
    return car;
  }
  // The calls on the null handle, then on a handle whose object went
  // between the script's two runs (gone() takes it away); each gives its
  // default. declare makes the handle before the wait ("$gone").
  void ExpectDefaults(const std::vector<Call> &calls, const std::string &type,
                      const std::string &declare, const std::function<void()> &gone) {
    std::vector<std::string> want;
    std::string source =
        type + " $null = 0\n" + declare + "\nwait 0\n" + CallLines(calls, "$null", &want);
    source += CallLines(calls, "$gone", &want);
    Add(2, "defaults", source);
    m_->physics->Step();
    EXPECT_TRUE(Recorded::Take().empty());
    gone();
    m_->physics->Step();
    scripts_->RemoveAllScripts();
    EXPECT_EQ(Recorded::Take(), want);
  }
  // What a script records run at once, between steps (as the paint group).
  std::vector<std::string> RunNow(const std::string &source) {
    Add(RScriptManager::PAINT_GROUP, "now", source);
    scripts_->Run(RScriptManager::PAINT_GROUP);
    scripts_->RemoveAllScripts();
    return Recorded::Take();
  }
  // What the calls record in one step.
  std::vector<std::string> Run(const std::vector<Call> &calls, const std::string &prelude,
                               std::vector<std::string> *want = nullptr) {
    return RunOnce(prelude + "\n" + CallLines(calls, "$h", want));
  }
};

} // namespace stest

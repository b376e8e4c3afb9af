// What the console command tables share: the engine on the headless host
// with the sample oval loaded and the sample coupe as the local and focus
// car, a line run through the interpreter with the console's lines it
// printed and the warnings it gave.
#pragma once

#include "engine/car/rcar.h"
#include "engine/manager/rscene.h"
#include "engine/manager/tests/managertest.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/vkexeccommand.h"

#include <functional>
#include <string>
#include <vector>

namespace ctest {

// What one line gave: the console's lines and the warnings, in order.
struct Said {
  std::vector<std::string> console, warnings;
};

// One row of a family's table: the line, the console's lines it gives, what
// must hold afterwards, and whether it may warn (alerts, refused lines).
struct Case {
  const char *line;
  std::vector<std::string> console;
  std::function<bool()> done;
  bool warns = false;
};

class CommandTest : public mtest::EngineManagerTest {
protected:
  void SetUp() override {
    EngineManagerTest::SetUp();
    if (IsSkipped()) return;
    host_->WriteSettings(settings_);
    ASSERT_TRUE(host_->Start());
    m_ = host_->GetManager();
    ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  }

  // A coupe on grid place n; the first one made is the local and focus car.
  RCar *AddCoupe(int n = 0, const char *name = "coupe") {
    RCar *car = new RCar(name, 0);
    EXPECT_TRUE(car->Load());
    EXPECT_TRUE(m_->scene->AddCar(car));
    car->WarpToGridOrPit(0, n);
    return car;
  }

  Said Run(const char *line) {
    static const char MARK[] = "--- mark ---";
    RConsole *console = m_->console;
    console->AddText(MARK);
    Said said;
    {
      RProblems problems;
      vkExecCommand(line);
      said.warnings = problems.texts();
    }
    int first = console->GetLineCount();
    while (first > 0 && std::string(console->GetLine(first - 1)) != MARK) first--;
    for (int i = first; i < console->GetLineCount(); i++)
      said.console.push_back(console->GetLine(i));
    return said;
  }

  void RunCases(const std::vector<Case> &cases) {
    for (const Case &k : cases) {
      SCOPED_TRACE(k.line);
      const Said said = Run(k.line);
      EXPECT_EQ(said.console, k.console);
      if (!k.warns) {
        EXPECT_EQ(said.warnings, std::vector<std::string>{});
      }
      EXPECT_TRUE(k.done());
    }
  }

  std::string settings_;
  RManager *m_ = nullptr;
};

} // namespace ctest

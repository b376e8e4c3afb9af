// The editor's start leaves none of the engine's seams to its default: the
// manager's start names each one nothing but its default answers, and the
// editor's start, its own two hooks included, has it name none.
#include "editortest.h"

#include "engine/core/vkapp.h"
#include "engine/manager/rmanager.h"
#include "engine/testing/rproblems.h"
#include "engine/testing/rscopedvalue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class EditorStart : public etest::EditorSuite {
protected:
  static void SetUpTestSuite() {
    // As a program starts: the host program's hooks not set yet.
    RScopedValue passive(vkIsPassive, nullptr);
    RScopedValue multiview(vkGetMultiview, nullptr);
    RProblems problems;
    StartEditor("");
    for (const std::string &text : problems.texts())
      if (text.find("is left to its default") != std::string::npos) warnings_.push_back(text);
    for (const char *name : RManager::SeamsLeftToDefault()) left_.push_back(name);
  }
  static void TearDownTestSuite() { StopEditor(); }

  static inline std::vector<std::string> warnings_, left_;
};

TEST_F(EditorStart, LeavesNoSeamToItsDefault) {
  EXPECT_EQ(warnings_, std::vector<std::string>{});
  EXPECT_EQ(left_, std::vector<std::string>{});
}

} // namespace

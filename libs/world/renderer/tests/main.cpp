// The test program's start-up: it installs what a program using this
// library installs when it starts.
#include "kzm/render/dworld.h"

#include <gtest/gtest.h>

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  kzmRenderInstall();
  return RUN_ALL_TESTS();
}

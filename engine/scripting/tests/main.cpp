// The test program, which also serves as the second engine of the shared
// variables' test: "--script-child <port>" runs a client engine in a
// process of its own (scriptshared_test.cpp).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

int ScriptChildMain(int port);

int main(int argc, char **argv) {
  if (argc >= 3 && strcmp(argv[1], "--script-child") == 0) return ScriptChildMain(atoi(argv[2]));
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

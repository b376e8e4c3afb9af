// The test program, which also serves as the multiview slave of the
// picture test: "--mv-slave <port> <picture> [settings]" runs a slave engine in a
// process of its own (multiview_test.cpp).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

int MultiviewSlaveMain(int port, const char *picture, const char *viewSettings);

int main(int argc, char **argv) {
  if (argc >= 4 && strcmp(argv[1], "--mv-slave") == 0)
    return MultiviewSlaveMain(atoi(argv[2]), argv[3], argc >= 5 ? argv[4] : "");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

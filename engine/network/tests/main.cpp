// The test program, which also serves as the other machines of a session:
// "--net-child server" and "--net-child client <port>" run one machine in
// a process of its own and report on standard output (netchild.cpp).
#include <gtest/gtest.h>

#include <cstring>

int NetChildMain(int argc, char **argv);

int main(int argc, char **argv) {
  if (argc >= 3 && strcmp(argv[1], "--net-child") == 0) return NetChildMain(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// This test program run again as another machine of a test (a client, a
// server): the test reads its standard output and closes its standard
// input to tell it to end.
//
//   RChildProcess client;
//   client.Start({"--script-child", "4711"}); // /proc/self/exe with these
//   std::string out = client.Output();         // its input closed, all it printed
//   EXPECT_EQ(client.Wait(), 0);
#pragma once

#include <cstdio>
#include <string>
#include <sys/types.h>
#include <vector>

class RChildProcess {
public:
  RChildProcess() = default;
  ~RChildProcess(); // killed when still running
  RChildProcess(const RChildProcess &) = delete;
  RChildProcess &operator=(const RChildProcess &) = delete;

  bool Start(const std::vector<std::string> &args);
  // The next line that starts with the word and a blank, or "" at the end
  // of its output.
  std::string Line(const std::string &word);
  std::string Output(); // its input closed, everything it prints until it ends
  int Wait();           // its input closed; its exit status
  void Kill();          // at once, then waited for

private:
  pid_t pid_ = -1;
  FILE *out_ = nullptr;
  int in_ = -1;
};

// A session of three processes on 127.0.0.1: this test program run again
// as a server and two clients (main.cpp, netchild.cpp).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// A child: its pid, its standard output to read and its standard input to
// close.
struct Child {
  pid_t pid = -1;
  FILE *out = nullptr;
  int in = -1;

  bool Start(const std::vector<std::string> &args) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    std::vector<std::string> all = {"/proc/self/exe", "--net-child"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    in = toChild[1];
    out = fdopen(fromChild[0], "r");
    return rc == 0 && out;
  }
  // The next line that starts with the word, or "" at the end of output.
  std::string Line(const std::string &word) {
    char buf[256];
    while (out && fgets(buf, sizeof buf, out))
      if (std::string(buf).rfind(word + " ", 0) == 0) return buf;
    return "";
  }
  int Wait() {
    if (in >= 0) close(in), in = -1;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) pid = -1;
    if (out) fclose(out), out = nullptr;
    return status;
  }
  ~Child() {
    if (pid > 0) kill(pid, SIGKILL);
    Wait();
  }
};

TEST(NetworkProcesses, ThreeMachinesConnectAndStopOnceWhenTheServerDies) {
  Child server;
  ASSERT_TRUE(server.Start({"server"}));
  int port = 0;
  ASSERT_EQ(sscanf(server.Line("port").c_str(), "port %d", &port), 1);
  ASSERT_GT(port, 0);
  int serverBatch = 0, serverID = 0, attempts = 0, connected = 0;
  ASSERT_EQ(sscanf(server.Line("batch").c_str(), "batch %d client %d attempts %d connected %d",
                   &serverBatch, &serverID, &attempts, &connected),
            4);
  EXPECT_EQ(connected, 1);
  EXPECT_EQ(serverBatch, 500); // the server's own client is the first

  Child clients[2];
  int batch[2] = {}, id[2] = {};
  for (int i = 0; i < 2; i++) {
    ASSERT_TRUE(clients[i].Start({"client", std::to_string(port)}));
    ASSERT_EQ(sscanf(clients[i].Line("batch").c_str(), "batch %d client %d attempts %d connected %d",
                     &batch[i], &id[i], &attempts, &connected),
              4);
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(attempts, 1); // one connect attempt
  }
  EXPECT_EQ(batch[0], 510);
  EXPECT_EQ(batch[1], 520);
  EXPECT_NE(id[0], id[1]);
  EXPECT_NE(id[0], serverID);

  kill(server.pid, SIGKILL);
  server.Wait();
  for (Child &c : clients) {
    std::string line = c.Line("breaks");
    EXPECT_EQ(line, "breaks 1\n");
    EXPECT_EQ(c.Wait(), 0);
  }
}

} // namespace

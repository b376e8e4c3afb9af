// Starting and stopping multiview slaves: the spawner's datagrams exactly as
// they arrive on a 127.0.0.1 port that the system gave the test.
#include "engine/manager/tests/managertest.h"
#include "vendax/core/qinfo.h"

#include <arpa/inet.h>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using mtest::EngineManagerTest;
using mtest::Problems;

// A UDP socket on 127.0.0.1 and a free port, standing in for the spawners.
class Spawner {
public:
  Spawner() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &n);
    port_ = ntohs(a.sin_port);
  }
  ~Spawner() { close(fd_); }
  int port() const { return port_; }

  // Every datagram waiting; the sender has sent them all before this is
  // called, so a short wait only covers their way through the loopback.
  std::vector<std::string> Received() {
    std::vector<std::string> got;
    pollfd p{fd_, POLLIN, 0};
    while (poll(&p, 1, 200) > 0) {
      char buf[2048];
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n < 0) break;
      got.emplace_back(buf, size_t(n));
    }
    return got;
  }

private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(EngineManagerTest, SlavesGetTheirCommandsAsDatagrams) {
  Spawner spawner;
  ASSERT_GT(spawner.port(), 0);
  ASSERT_TRUE(host_->Start());
  RManager *m = host_->GetManager();
  QInfo *info = m->info;
  info->SetInt("slaves.port", spawner.port());

  // No first slave: nothing is sent; with auto_start 0 stopping sends nothing.
  m->StartSlaves();
  info->SetString("slaves.slave1", "127.0.0.1");
  m->StopSlaves();
  EXPECT_TRUE(spawner.Received().empty());

  info->SetString("slaves.dir1", "/velkor/left");
  info->SetString("slaves.cmd1", "pandel -left");
  // A slave without an address (what an unknown name leaves) gets nothing:
  // sent anyway, it would reach this machine's own spawner.
  info->SetString("slaves.slave2", "0.0.0.0");
  info->SetString("slaves.cmd2", "pandel -nowhere");
  info->SetString("slaves.slave3", "127.0.0.1");
  info->SetString("slaves.cmd3", "pandel -right");
  Problems problems;
  m->StartSlaves();
  std::string here = std::filesystem::current_path().string();
  EXPECT_EQ(spawner.Received(),
            (std::vector<std::string>{"ping", "chdir /velkor/left", "run pandel -left", "ping",
                                      "chdir " + here, "run pandel -right"}));
  EXPECT_TRUE(problems.contains("slave 2 (0.0.0.0) has no address; nothing sent to it"))
      << problems.all();

  info->SetInt("slaves.auto_start", 1);
  m->StopSlaves();
  std::vector<std::string> kill = {"kill pandel", "kill velkordash", "kill velkorgps", "kill"};
  std::vector<std::string> both = kill;
  both.insert(both.end(), kill.begin(), kill.end());
  EXPECT_EQ(spawner.Received(), both);
}

} // namespace

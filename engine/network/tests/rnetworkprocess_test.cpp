// A session of three processes on 127.0.0.1: this test program run again
// as a server and two clients (main.cpp, netchild.cpp).
#include "engine/testing/rchildprocess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(NetworkProcesses, ThreeMachinesConnectAndStopOnceWhenTheServerDies) {
  RChildProcess server;
  ASSERT_TRUE(server.Start({"--net-child", "server"}));
  int port = 0;
  ASSERT_EQ(sscanf(server.Line("port").c_str(), "port %d", &port), 1);
  ASSERT_GT(port, 0);
  int serverBatch = 0, serverID = 0, attempts = 0, connected = 0;
  ASSERT_EQ(sscanf(server.Line("batch").c_str(), "batch %d client %d attempts %d connected %d",
                   &serverBatch, &serverID, &attempts, &connected),
            4);
  EXPECT_EQ(connected, 1);
  EXPECT_EQ(serverBatch, 500); // the server's own client is the first

  RChildProcess clients[2];
  int batch[2] = {}, id[2] = {};
  for (int i = 0; i < 2; i++) {
    ASSERT_TRUE(clients[i].Start({"--net-child", "client", std::to_string(port)}));
    ASSERT_EQ(sscanf(clients[i].Line("batch").c_str(),
                     "batch %d client %d attempts %d connected %d", &batch[i], &id[i], &attempts,
                     &connected),
              4);
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(attempts, 1); // one connect attempt
  }
  EXPECT_EQ(batch[0], 510);
  EXPECT_EQ(batch[1], 520);
  EXPECT_NE(id[0], id[1]);
  EXPECT_NE(id[0], serverID);

  server.Kill();
  for (RChildProcess &c : clients) {
    std::string line = c.Line("breaks");
    EXPECT_EQ(line, "breaks 1\n");
    EXPECT_EQ(c.Wait(), 0);
  }
}

} // namespace

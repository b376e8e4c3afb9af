#include "ulmo/qnet.h"

#include "netsupport.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

struct LogCopy {
  vtest::TempDir dir{true}; // QLOG.txt lands here
  QNUDPServer listener{0};
  int port = ntest::BoundPort(listener.GetSocket());

  void Setup(const std::string &target) {
    std::string path = dir.file("settings.ini");
    vtest::WriteFileBytes(path, "dev {\n  udp_out=" + target + "\n}\n");
    QInfo info(path.c_str());
    qdbg_setup(&info);
  }
  // The datagrams sent, at least wanted of them, joined with '|'.
  std::string Received(size_t wanted) {
    std::string all;
    for (const std::string &d : ntest::ReceiveSent(listener, wanted)) all += d + "|";
    return all;
  }
};

TEST(QNLogCopy, WarningArrivesAsDatagram) {
  qnInit();
  qdbg_set_flags(QDBG_WARN_TO_LOG);
  LogCopy copy;
  copy.Setup("127.0.0.1:" + std::to_string(copy.port));
  qwarn("hello");
  EXPECT_EQ(copy.Received(2), "INFO: --- application start ---\n|WARN: hello\n|");

  // Once networking is down the copy stays quiet.
  qnShutdown();
  qwarn("after");
  EXPECT_EQ(copy.Received(0), "");
}

TEST(QNLogCopy, HostByNameAndUnreachableTarget) {
  qnInit();
  qdbg_set_flags(QDBG_WARN_TO_LOG);
  LogCopy copy;
  copy.Setup("localhost:" + std::to_string(copy.port));
  qwarn("by name");
  EXPECT_EQ(copy.Received(2), "INFO: --- application start ---\n|WARN: by name\n|");
  // Nobody listens on the new port: warnings still go on without a word about it.
  int closed = copy.port;
  copy.listener.GetSocket()->Close();
  vtest::MessageCapture cap;
  copy.Setup("127.0.0.1:" + std::to_string(closed));
  cap.clear();
  qlog(QLOG_WARN, "nobody listens");
  qlog(QLOG_WARN, "still nobody");
  EXPECT_EQ(cap.count(), 0u) << cap.all();
}

} // namespace

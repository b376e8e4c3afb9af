// The log's options from a settings file and its UDP copy, sent through a
// stand-in for the networking library's socket over 127.0.0.1.
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// What the networking library hands the log: a UDP socket aimed at host:port.
struct FakeNet {
  // The value -1 means no socket is open. Close() puts it back, so a second Close() counts again
  // but closes no descriptor.
  static inline int fd = -1;
  static inline bool started = true;
  // These counters are static and SetUp() leaves them alone, so the exact counts expected below
  // (0, then 1) depend on what ran earlier in the same process.
  static inline int opens, closes;
  static inline std::string openedHost;
  static inline int openedPort;
  // While set, Send() logs a warning of its own, which re-enters the log from inside its UDP
  // output.
  static inline bool warnFromSend;

  // The call is counted and its target recorded before anything can fail, so a refused host still
  // shows up in opens. inet_pton takes numeric addresses and does no name lookup: "no.such.host"
  // returns false at once and no socket is made.
  static bool Open(const char *host, int port) {
    opens++;
    openedHost = host;
    openedPort = port;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, host, &to.sin_addr) != 1) return false;
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    // Connecting a UDP socket sends nothing; it fixes the peer, which lets Send() use send()
    // without an address.
    return fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0;
  }
  static void Send(const char *text, int len) {
    // A datagram goes out whole or fails, so a result other than len is a failure. ADD_FAILURE
    // records it and lets the test run on.
    if (send(fd, text, size_t(len), 0) != len) ADD_FAILURE() << "send";
    if (warnFromSend) qwarn("warning from inside a send"); // must not send again
  }
  static void Close() {
    closes++;
    if (fd >= 0) ::close(fd);
    fd = -1;
    // The file outlives the process. ExitClosesTheCopyAndShutsNetworkingDown needs that, because
    // its Close() runs in a child whose counters the parent can't see.
    vtest::WriteFileBytes("udp_closed", "yes");
  }
  static bool Started() { return started; }
};

// The initializers are positional and must keep the order of the struct's members. The log gets
// this object's address, so it has static lifetime.
const QLogUDPOps OPS = {FakeNet::Open, FakeNet::Send, FakeNet::Close, FakeNet::Started};

// The listener on an ephemeral loopback port.
class Listener {
public:
  // The port is left at 0 by the empty initializer, so bind picks a free one and getsockname reads
  // it back for the settings file.
  Listener() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr *>(&at), sizeof at);
    socklen_t len = sizeof at;
    getsockname(fd_, reinterpret_cast<sockaddr *>(&at), &len);
    port_ = ntohs(at.sin_port);
    // Without this limit Next() would block for good when nothing arrives, which is the expected
    // outcome at the end of UdpCopyOfTheTexts.
    timeval tv{2, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~Listener() { close(fd_); }
  int port() const { return port_; }
  // The next datagram, "<none>" after 2 s.
  std::string Next() {
    char buf[20000];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    return n < 0 ? "<none>" : std::string(buf, size_t(n));
  }

private:
  int fd_;
  int port_;
};

// Each test gets its own directory and the fake operations, with stderr captured from SetUp() to
// TearDown(). Googletest allows one stderr capture at a time, so a test that ends the capture
// early has to start another before TearDown() collects it.
class LogSetup : public testing::Test {
protected:
  void SetUp() override {
    qlog_set_udp_ops(&OPS);
    testing::internal::CaptureStderr();
  }
  void TearDown() override {
    stderrText_ = testing::internal::GetCapturedStderr();
    qlog_set_udp_ops(nullptr);
  }
  // Settings with the given "dev" keys, read as a program does at start.
  void Setup(const std::string &devKeys) {
    // The closing brace is appended directly, so each key passed in must end with its own newline.
    // "  strict=1\n" gives a dev block with that one line, and "" gives an empty block.
    vtest::WriteFileBytes("velkor.ini", "dev\n{\n" + devKeys + "}\n");
    QInfo info("velkor.ini");
    qdbg_setup(&info);
  }
  vtest::TempDir dir_{true};
  std::string stderrText_;
};

} // namespace

// The existence of QLOG_LAST.txt after setup shows whether collecting is on; the second half then
// checks what gets into it.
TEST_F(LogSetup, StrictModeCollectsErrorsAndWarnings) {
  struct Case {
    const char *keys;
    bool collects;
  } cases[] = {
      {"  strict=1\n", true},
      {"  log_last=1\n", true},
      {"  strict=0\n  log_last=2-2\n", false},
      {"", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys);
    // Closing and removing the file first means that its existence afterwards can come only from
    // this case's Setup().
    qlog_last_close();
    std::filesystem::remove("QLOG_LAST.txt");
    Setup(c.keys);
    EXPECT_EQ(std::filesystem::exists("QLOG_LAST.txt"), c.collects);
  }
  // The last case left none open: open one through strict mode again.
  Setup("  strict=1\n");
  qdbg("information only");
  EXPECT_EQ(vtest::ReadFileBytes("QLOG_LAST.txt"), "");
  EXPECT_FALSE(qlog_last_written());
  // The file was still empty after the information line, so it is this warning that brings the
  // start line in, ahead of its own text.
  qwarn("something is off");
  EXPECT_TRUE(qlog_last_written());
  std::string last = vtest::ReadFileBytes("QLOG_LAST.txt");
  EXPECT_NE(last.find("(INFO): --- application start ---\n"), std::string::npos) << last;
  EXPECT_NE(last.find("(WARN): something is off\n"), std::string::npos) << last;
  EXPECT_LT(last.find("application start"), last.find("something is off"));
}

TEST_F(LogSetup, UdpOutNeedsHostAndPort) {
  Setup("  udp_out=127.0.0.1\n  strict=1\n");
  // Ending and restarting the capture drops what Setup() printed and leaves one running for
  // TearDown().
  testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  EXPECT_EQ(FakeNet::opens, 0);
  // The warning is in the log, and strict mode was not read after it.
  std::string log = vtest::ReadFileBytes("QLOG.txt");
  EXPECT_NE(log.find("(WARN): [noqapp/" + std::to_string(getpid()) +
                     "] qdbg_setup: need host:port in dev_udpout (now '127.0.0.1')\n"),
            std::string::npos)
      << log;
  EXPECT_FALSE(std::filesystem::exists("QLOG_LAST.txt"));
}

TEST_F(LogSetup, UdpOutThatCantOpenIsReported) {
  Setup("  udp_out=no.such.host:7000\n");
  // The address had a port, so Open was tried once and failed on the host name.
  EXPECT_EQ(FakeNet::opens, 1);
  EXPECT_NE(vtest::ReadFileBytes("QLOG.txt").find("qdbg_setup: can't open no.such.host:7000\n"),
            std::string::npos);
  // With the operations withdrawn, even a well-formed address ends in the same message.
  qlog_set_udp_ops(nullptr);
  Setup("  udp_out=127.0.0.1:7000\n");
  EXPECT_NE(vtest::ReadFileBytes("QLOG.txt").find("qdbg_setup: can't open 127.0.0.1:7000\n"),
            std::string::npos);
}

// The listener is made before Setup() because its port goes into the settings. Texts that must not
// be sent are checked through order: the next datagram received has to be the one that follows
// them.
TEST_F(LogSetup, UdpCopyOfTheTexts) {
  Listener listener;
  Setup("  udp_out=127.0.0.1:" + std::to_string(listener.port()) + "\n");
  EXPECT_EQ(FakeNet::openedHost, "127.0.0.1");
  EXPECT_EQ(FakeNet::openedPort, listener.port());

  qwarn("careful");
  EXPECT_EQ(listener.Next(), "INFO: --- application start ---\n");
  EXPECT_EQ(listener.Next(), "WARN: careful\n");
  // A console text is copied as it stands, without a level in front or a newline added.
  qmsg("console text");
  EXPECT_EQ(listener.Next(), "console text");
  qlog(QLOG_ERR | QLOG_NO_UDP, "not copied");
  qerr("bad");
  EXPECT_EQ(listener.Next(), "ERR: bad\n");

  // Networking stopped: nothing, and the copy goes on afterwards.
  FakeNet::started = false;
  qwarn("while stopped");
  FakeNet::started = true;
  qwarn("again");
  EXPECT_EQ(listener.Next(), "WARN: again\n");

  // A warning from inside a send is logged but not sent again.
  FakeNet::warnFromSend = true;
  // Send() passes "outer" on before it raises the inner warning. If that one were sent too, it
  // would arrive before "marker".
  qwarn("outer");
  FakeNet::warnFromSend = false;
  qwarn("marker");
  EXPECT_EQ(listener.Next(), "WARN: outer\n");
  EXPECT_EQ(listener.Next(), "WARN: marker\n");
  EXPECT_NE(vtest::ReadFileBytes("QLOG.txt").find("warning from inside a send"), std::string::npos);

  // Closing still reaches FakeNet::Close after the copy was disabled. The last Next() waits out
  // the full 2 s.
  qlog_udp_disable();
  qwarn("disabled");
  qlog_udp_close();
  EXPECT_EQ(FakeNet::closes, 1);
  EXPECT_EQ(listener.Next(), "<none>");
}

TEST_F(LogSetup, WithoutASocketTheCopyStopsUntilOneIsSetUp) {
  Listener listener;
  // The operations are registered but no socket is open yet. The first datagram must be the later
  // warning, so this text isn't held back and sent once the socket exists.
  qwarn("before setup");
  Setup("  udp_out=127.0.0.1:" + std::to_string(listener.port()) + "\n");
  qwarn("after setup");
  EXPECT_EQ(listener.Next(), "WARN: after setup\n");
}

TEST_F(LogSetup, ExitClosesTheCopyAndShutsNetworkingDown) {
  Listener listener;
  testing::internal::GetCapturedStderr(); // the death test captures it itself
  // The statement runs in a child process, so the parent learns of the two shutdown steps from the
  // files they write.
  EXPECT_EXIT(
      {
        Setup("  udp_out=127.0.0.1:" + std::to_string(listener.port()) + "\n");
        qlog_set_net_shutdown([] { vtest::WriteFileBytes("net_down", "yes"); });
        QExit(3);
      },
      testing::ExitedWithCode(3), "");
  // Gives TearDown() a capture to collect.
  testing::internal::CaptureStderr();
  EXPECT_EQ(vtest::ReadFileBytes("udp_closed"), "yes");
  EXPECT_EQ(vtest::ReadFileBytes("net_down"), "yes");
}

/*
 * Checks IPv4 addresses, the start and stop of networking, its millisecond clock and its error
 * reports. The address tests need no networking, while the QNInit ones start it and share its
 * process-wide state, so they call qnInit themselves and ignore its result where it may already be
 * running. Printed warnings are caught by a MessageCapture and compared word for word.
 */
#include "ulmo/qnaddress.h"
#include "ulmo/qnet.h"

#include "vendax/core/tests/support.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

QNAddress Dotted(const char *text) {
  QNAddress a;
  EXPECT_TRUE(a.GetByName(text));
  return a;
}

// The chosen byte is rounded down to a multiple of the group size, then the offset is added: 37
// with group 10 and offset 5 gives 30 + 5 = 35, and 47 with group 4 and offset 1 gives 44 + 1 =
// 45. Index 3 is the last byte, 2 the one before it.
TEST(QNAddress, Renumber) {
  vtest::MessageCapture cap;
  struct Case {
    const char *from;
    int group, offset, index;
    const char *to;
  } cases[] = {
      {"192.168.1.37", 10, 5, 3, "192.168.1.35"},
      {"192.168.1.30", 10, 5, 3, "192.168.1.35"},
      {"192.168.1.37", 10, 5, 2, "192.168.5.37"},
      {"10.0.250.1", 10, 6, 2, "10.0.0.1"}, // 256 cut to 8 bits
      {"192.168.14.47", 4, 1, 3, "192.168.14.45"},
      {"192.168.1.37", 0, 5, 3, "192.168.1.37"},
      {"192.168.1.37", 10, 5, 1, "192.168.1.37"},
  };
  for (const Case &c : cases) {
    QNAddress a = Dotted(c.from);
    a.Renumber(c.group, c.offset, c.index);
    EXPECT_STREQ(a.ToString(), c.to) << c.from;
  }
  // The last two cases are refused: the address stays as it was and each leaves one warning, in
  // table order.
  EXPECT_EQ(cap.texts(),
            (std::vector<std::string>{"QNAddress:Renumber(); groupSize=0; must be >=1\n",
                                      "QNAddress:Renumber(); byteIndex must be 2 or 3\n"}));
}

TEST(QNAddress, SetCompareAndCopy) {
  QNAddress a, b;
  // Set takes the address in host order, while GetAddress gives it back in network order.
  a.Set(AF_INET, 0x0A000001, 25000);
  b.Set(AF_INET, 0x0A000001, 26000);
  EXPECT_TRUE(a == b); // ports don't count
  EXPECT_EQ(a.GetPort(), 25000);
  EXPECT_EQ(a.GetAddress(), htonl(0x0A000001));
  EXPECT_STREQ(a.ToString(), "10.0.0.1");
  EXPECT_STREQ(a.GetHostName(), "");
  EXPECT_TRUE(b.GetByName("10.0.0.7"));
  EXPECT_STREQ(b.GetHostName(), "10.0.0.7");
  EXPECT_FALSE(a == b);
  // Assignment carries over the host name and port as well, though == ignores the port.
  a = b;
  EXPECT_STREQ(a.GetHostName(), "10.0.0.7");
  EXPECT_EQ(a.GetPort(), 26000);
  a.SetPort(1);
  EXPECT_EQ(a.GetPort(), 1);
  EXPECT_EQ(a.GetSockAddr()->sin_port, htons(1));
}

// The cases sit on both edges of the multicast range, first byte 224 to 239.
TEST(QNAddress, Multicast) {
  struct Case {
    const char *text;
    bool multicast;
  } cases[] = {{"223.255.255.255", false},
               {"224.0.0.0", true},
               {"239.255.255.255", true},
               {"240.0.0.0", false},
               {"127.0.0.1", false}};
  for (const Case &c : cases) EXPECT_EQ(Dotted(c.text).IsMulticast(), c.multicast) << c.text;
}

TEST(QNAddress, LocalhostByName) {
  QNAddress a;
  EXPECT_TRUE(a.GetByName("localhost"));
  EXPECT_STREQ(a.ToString(), "127.0.0.1");
  EXPECT_STREQ(a.GetHostName(), "localhost");
}

// qnInit returns true just when it does the starting, so the first check needs networking to be
// down beforehand. A second call keeps the same address object; a shutdown makes the pointer null.
TEST(QNInit, StartsOnceAndAgainAfterShutdown) {
  EXPECT_TRUE(qnInit());
  QNAddress *local = qnGetLocalAddress();
  ASSERT_NE(local, nullptr);
  EXPECT_FALSE(qnInit());
  EXPECT_EQ(qnGetLocalAddress(), local);
  EXPECT_TRUE(qnIsStarted());
  qnShutdown();
  EXPECT_FALSE(qnIsStarted());
  EXPECT_EQ(qnGetLocalAddress(), nullptr);
  EXPECT_TRUE(qnInit());
}

TEST(QNInit, LocalAddressIsNotTheResolverLoopback) {
  qnInit();
  std::string ip = qnGetLocalAddress()->ToString();
  // 127.0.1.1 is what the host name resolves to here; peers can't reach it.
  EXPECT_NE(ip, "127.0.1.1");
  EXPECT_TRUE(ip == "127.0.0.1" || ip.rfind("127.", 0) != 0) << ip;
  char buf[20];
  QNAddress::GetLocalIp(buf, sizeof buf);
  EXPECT_EQ(ip, buf);
  char name[256] = "";
  gethostname(name, sizeof name);
  EXPECT_STREQ(qnGetLocalAddress()->GetHostName(), name);
}

TEST(QNInit, NetworkClockCounts) {
  qnInit();
  // These readings enclose both network ones, so their span is the upper bound. The extra 1 allows
  // for rounding: 10.9 to 31.0 ms reads as 10 and 31, a difference of 21 for 20.1 ms passed.
  auto outerStart = std::chrono::steady_clock::now();
  int t0 = qnGetTime();
  usleep(20000);
  int t1 = qnGetTime();
  auto outer = std::chrono::steady_clock::now() - outerStart;
  EXPECT_GE(t1 - t0, 15);
  // Milliseconds: never more than the steady clock saw around the two readings.
  EXPECT_LE(t1 - t0, std::chrono::duration_cast<std::chrono::milliseconds>(outer).count() + 1);
}

TEST(QNReport, WinsockNumbersAndNames) {
  vtest::MessageCapture cap;
  struct Case {
    int err;
    const char *line; // null: nothing printed
  } cases[] = {
      {ENOPROTOOPT, "[QN] x 1 (10042/Bad protocol option)\n"},
      {EADDRINUSE, "[QN] x 1 (10048/Address already in use)\n"},
      {ECONNREFUSED, "[QN] x 1 (10061/Connection refused)\n"},
      {ENOENT, "[QN] x 1 (2/No such file or directory)\n"},
      {0, "[QN] x 1 (0/<unknown error>)\n"},
      {EAGAIN, nullptr},
      {EHOSTUNREACH, nullptr},
  };
  for (const Case &c : cases) {
    cap.clear();
    // Set right before the conversion, since library calls in between may change errno.
    errno = c.err;
    qnSetLastErrorFromErrno();
    qnReportSocketError("x %d", 1);
    if (c.line)
      EXPECT_EQ(cap.all(), c.line);
    else
      EXPECT_EQ(cap.count(), 0u) << cap.all();
    // Refusals that are no socket failure always show.
    cap.clear();
    qnReportError("x %d", 1);
    EXPECT_EQ(cap.count(), 1u);
  }
}

} // namespace

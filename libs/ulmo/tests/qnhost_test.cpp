/*
 * Checks two features that join the settings file with networking: host entries given relative to
 * the local address, and Wake-on-LAN by IP address through a table of MACs. Each test writes its
 * own settings into a temporary directory and loads them as a QInfo. Expected hosts are computed
 * from the address qnInit found, so the first test holds on any machine.
 */
#include "ulmo/qnaddress.h"
#include "ulmo/qnet.h"
#include "ulmo/qnwakeonlan.h"

#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

std::unique_ptr<QInfo> Settings(const vtest::TempDir &dir, const std::string &text) {
  std::string path = dir.file("settings.ini");
  vtest::WriteFileBytes(path, text);
  return std::make_unique<QInfo>(path.c_str());
}

// GetHost renumbers the address networking found, exactly as QNAddress does.
TEST(QNHost, SettingsHostsAreRelativeToTheLocalAddress) {
  vtest::TempDir dir;
  auto info = Settings(dir, "a=+3\nb=/4+1\nc=+3+2\nd=/7\ne=10.0.0.9\n");
  qnInit();
  struct Case {
    const char *key;
    int group1, offset1, index1, group2, offset2, index2; // group 0: no second step
    bool result;
  } cases[] = {
      {"a", 10, 3, 3, 0, 0, 0, true},
      {"b", 4, 1, 3, 0, 0, 0, true},
      {"c", 10, 3, 3, 10, 2, 2, true},
  };
  vtest::MessageCapture cap;
  for (const Case &c : cases) {
    QNAddress expect = *qnGetLocalAddress();
    expect.Renumber(c.group1, c.offset1, c.index1);
    if (c.group2) expect.Renumber(c.group2, c.offset2, c.index2);
    char buf[1024];
    EXPECT_EQ(info->GetHost(c.key, buf), c.result);
    EXPECT_STREQ(buf, expect.ToString()) << c.key;
  }
  char buf[1024];
  // A group without an offset is refused: the result is false, yet the buffer still gets the
  // loopback address.
  EXPECT_FALSE(info->GetHost("d", buf));
  EXPECT_STREQ(buf, "127.0.0.1");
  EXPECT_TRUE(info->GetHost("e", buf));
  EXPECT_STREQ(buf, "10.0.0.9");
  EXPECT_EQ(cap.texts(),
            std::vector<std::string>{"QInfo:GetHost(); bad format of host IP (/7) for key 'd'\n"});
}

TEST(QNHost, WakeUpByAddressMapsThroughTheSettings) {
  vtest::TempDir dir(true);
  std::string text = "wol {\n  ip10_0_0_1=00-11-22-33-44-55\n  ip10_0_0_2=zz\n  ip10_0_0_3=\n";
  std::vector<std::string> ips = {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"};
  // With the four above this makes 105 addresses, 102 of them with a usable MAC, which is enough
  // to pass the limit of 100.
  for (int i = 0; i < 101; i++) {
    char line[64];
    // The key is "ip" plus the address with its dots turned into underscores.
    snprintf(line, sizeof line, "  ip10_1_0_%d=00:00:00:00:00:%02X\n", i, i);
    text += line;
    ips.push_back("10.1.0." + std::to_string(i));
  }
  text += "}\n";
  auto info = Settings(dir, text);
  std::vector<const char *> list;
  for (auto &s : ips) list.push_back(s.c_str());

  qnSetBroadcastAddress(INADDR_LOOPBACK); // never a real broadcast in tests
  int oldFlags = qdbg_get_flags();
  qdbg_set_flags(oldFlags | QDBG_ON);
  vtest::MessageCapture cap;
  qnWakeUp(list.data(), int(list.size()), info.get(), "wol", 0);
  qdbg_set_flags(oldFlags);

  std::vector<std::string> warnings;
  for (const std::string &t : cap.texts())
    if (t.rfind("QNSocket:Open(port=9, host=(null))", 0) != 0) warnings.push_back(t);
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "qnWakeUp; bad MAC 'zz' for IP '10.0.0.2' (wol.ip10_0_0_2)\n",
                          "qnWakeUp; no map from IP '10_0_0_3' to MAC (wol.ip10_0_0_3)\n",
                          "qnWakeUp; no map from IP '10_0_0_4' to MAC (wol.ip10_0_0_4)\n",
                          "qnWakeUp(ip); too many IP addresses in list; max=100, 105 provided\n"}));
  // The woken ones are announced in the log: the first 100 found.
  std::string log = vtest::ReadFileBytes(dir.file("QLOG.txt"));
  int woken = 0;
  for (size_t at = 0; (at = log.find("Wake-on-LAN ", at)) != std::string::npos; at++) woken++;
  EXPECT_EQ(woken, 100);
  EXPECT_NE(log.find("qnWakeUp(count=100,delay 0) by MAC"), std::string::npos);
  EXPECT_NE(log.find("Wake-on-LAN 00-11-22-33-44-55"), std::string::npos);
  EXPECT_NE(log.find("Wake-on-LAN 00-00-00-00-00-62"), std::string::npos);
  EXPECT_EQ(log.find("Wake-on-LAN 00-00-00-00-00-63"), std::string::npos);
}

} // namespace

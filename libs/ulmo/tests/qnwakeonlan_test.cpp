/*
 * Checks the wake-up packet byte for byte as a loopback listener receives it, and the conversion
 * of MAC addresses from and to text.
 */
#include "ulmo/qnet.h"
#include "ulmo/qnwakeonlan.h"

#include "netsupport.h"
#include "vendax/core/tests/support.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(WakeOnLan, PacketIsSentFiftyTimesToTheBroadcastPort) {
  qnSetBroadcastAddress(INADDR_LOOPBACK); // never a real broadcast in tests
  QNUDPServer listener(0);
  int port = ntest::BoundPort(listener.GetSocket());
  const unsigned char mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  qnSendWakeOnLan(mac, port);
  std::string expect(6, '\xFF');
  // The packet is six 0xFF bytes and the MAC sixteen times: 6 + 16 * 6 = 102. The length 6 is
  // spelled out because this MAC begins with a zero byte.
  for (int i = 0; i < 16; i++) expect += std::string("\x00\x11\x22\x33\x44\x55", 6);
  ASSERT_EQ(expect.size(), 102u);
  const std::vector<std::string> sent = ntest::ReceiveSent(listener, 50);
  EXPECT_EQ(sent.size(), 50u);
  for (const std::string &p : sent) EXPECT_EQ(p, expect);
}

TEST(WakeOnLan, MacTexts) {
  struct Case {
    const char *text;
    bool ok;
    unsigned char mac[6];
  } cases[] = {
      {"00-1a-2b-3c-4d-5e", true, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}},
      {"00:1A:2B:3C:4D:5E", true, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}},
      {"ff ff ff ff ff ff and more", true, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
      {"00-1a-2b-3c-4d-5", false, {}}, // too short
      {"00-1a-2b-3c-4d-zz", false, {}},
      {"", false, {}},
      {nullptr, false, {}},
  };
  for (const Case &c : cases) {
    // Filled with 9 so that a refused text can be seen to leave the first byte alone.
    unsigned char mac[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(qnParseMAC(c.text, mac), c.ok) << (c.text ? c.text : "null");
    if (c.ok)
      EXPECT_EQ(memcmp(mac, c.mac, 6), 0) << c.text;
    else
      EXPECT_EQ(mac[0], 9);
  }
  // Values below 0x10 check the padding: 0x01 has to print as "01", and letters come out in lower
  // case.
  const unsigned char mac[6] = {0xAB, 0xCD, 0x01, 0x02, 0x03, 0xFF};
  qstring text;
  qnMACToString(mac, text);
  EXPECT_STREQ(text.GetCString(), "ab-cd-01-02-03-ff");
}

} // namespace

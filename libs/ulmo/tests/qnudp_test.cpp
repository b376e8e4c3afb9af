/*
 * Exercises the socket layer over the loopback interface, from plain UDP and TCP sockets up
 * through the datagram client and server to the message channel. Most tests open a receiver on
 * port 0, ask ntest::BoundPort which port the system picked and aim the sender there, so no fixed
 * port has to be free. Data passes through the real kernel, so UDP receivers are polled rather
 * than read once. Failure paths are checked by the logged text, so the MessageCapture has to exist
 * before the call that complains.
 */
#include "ulmo/qnchannel.h"
#include "ulmo/qnet.h"
#include "ulmo/qnmessage.h"
#include "ulmo/qnudpclient.h"
#include "ulmo/qnudpserver.h"

#include "netsupport.h"
#include "vendax/core/tests/support.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(QNUDP, ServerAndClientExchangeDatagrams) {
  QNUDPServer server(0);
  int port = ntest::BoundPort(server.GetSocket());
  ASSERT_GT(port, 0);
  QNUDPClient client("127.0.0.1", port);
  EXPECT_TRUE(client.Write("abc"));
  EXPECT_EQ(ntest::ReceiveOne(server), "abc"); // no terminator
  const unsigned char bin[4] = {0, 1, 0, 2};
  client.Write(bin, 4);
  // The explicit 4 matters: built from the literal alone, the string would end at its leading zero
  // byte and be empty.
  EXPECT_EQ(ntest::ReceiveOne(server), std::string("\0\1\0\2", 4));
  EXPECT_STREQ(server.GetSender()->ToString(), "127.0.0.1");

  // And back: the server answers the sender.
  QNUDPServer back(0);
  QNAddress to;
  to.Set(AF_INET, INADDR_LOOPBACK, ntest::BoundPort(back.GetSocket()));
  EXPECT_EQ(server.GetSocket()->Write("ok", 2, &to), 2);
  EXPECT_EQ(ntest::ReceiveOne(back), "ok");
}

TEST(QNUDP, EmptyNonBlockingReadIsSilent) {
  vtest::MessageCapture cap;
  QNUDPServer server(0);
  char buf[16];
  // Starts at 99 so that the 0 below proves Read sets the count even when it returns false.
  int n = 99;
  EXPECT_FALSE(server.Read(buf, sizeof buf, &n));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(server.GetSocket()->Read(buf, sizeof buf), 0);
  EXPECT_EQ(server.GetSocket()->GetBytesAvailable(), 0);
  for (const std::string &t : cap.texts()) EXPECT_EQ(t.find("[QN]"), std::string::npos) << t;
}

TEST(QNUDP, SecondServerOnTheSamePortFails) {
  vtest::MessageCapture cap;
  QNUDPServer first(0);
  int port = ntest::BoundPort(first.GetSocket());
  // Drops whatever opening the first server logged, so the lines found below come from the second.
  cap.clear();
  QNUDPServer second(port);
  EXPECT_FALSE(second.GetSocket()->IsOpen());
  // The log pairs the Winsock number of the error with the system's own text for it, hence 10048
  // on a POSIX machine.
  std::string bindLine = "[QN] QNSocket:BindAny(); can't bind to port " + std::to_string(port) +
                         " (10048/Address already in use)\n";
  EXPECT_TRUE(cap.contains(bindLine)) << cap.all();
  EXPECT_TRUE(cap.contains("QNUDPServer:Open(" + std::to_string(port) + ") failed to open\n"));
  EXPECT_FALSE(second.Open(port));
}

TEST(QNUDP, ReadsAreCutAt4096Bytes) {
  QNUDPServer server(0);
  QNUDPClient client("127.0.0.1", ntest::BoundPort(server.GetSocket()));
  std::string big(6000, 'q');
  client.Write(big.c_str());
  // What doesn't fit is lost with its datagram: the other 1904 bytes of the 6000 don't turn up in
  // the next read, which gets 4096 bytes of the second text.
  EXPECT_EQ(ntest::ReceiveOne(server).size(), 4096u);
  std::string text(5000, 't');
  client.Write(qstring(text.c_str()));
  qstring got;
  for (int i = 0; i < 3000 && !server.ReadText(got); i++) usleep(10000);
  EXPECT_EQ(got.GetLength(), 4096);
  EXPECT_FALSE(server.ReadText(got));
  EXPECT_EQ(got.GetLength(), 4096); // untouched when nothing waits
  qstring wide;
  wide = u"wide";
  // Wide text isn't converted; a fixed placeholder goes out in its place.
  client.Write(wide);
  EXPECT_EQ(ntest::ReceiveOne(server), "<unicodestr-nyi>");
}

TEST(QNSocket, OpenBindsOnlyWithoutHostAndWithoutNoBind) {
  QNSocket sender;
  ASSERT_TRUE(sender.Open(0, QNSocket::UDP, QNSocket::NO_BIND, nullptr));
  QNAddress a;
  sender.GetLocalAddress(&a);
  EXPECT_EQ(a.GetPort(), 0); // nothing bound yet
  QNSocket bound;
  ASSERT_TRUE(bound.Open(0, QNSocket::UDP, 0, nullptr));
  bound.GetLocalAddress(&a);
  EXPECT_GT(a.GetPort(), 0);
  QNSocket aimed;
  // With a host given, Open leaves the socket unbound although the flags are 0, so port 9 isn't
  // claimed on this machine.
  ASSERT_TRUE(aimed.Open(9, QNSocket::UDP, 0, "127.0.0.1"));
  aimed.GetLocalAddress(&a);
  EXPECT_EQ(a.GetPort(), 0);
}

TEST(QNSocket, FailuresOfClosedSockets) {
  vtest::MessageCapture cap;
  QNSocket s;
  EXPECT_EQ(s.GetHandle(), -1);
  EXPECT_EQ(s.SetNonBlocking(true), -1);
  EXPECT_EQ(s.SetBroadcast(true), -1);
  EXPECT_EQ(s.SetReuseAddr(true), -1);
  EXPECT_EQ(s.SetDontLinger(), -1);
  EXPECT_EQ(s.SetNoDelay(), -1);
  EXPECT_EQ(s.GetBytesAvailable(), -1);
  // A length of -1 gives 0 even on a closed socket, while a real byte gets as far as the send and
  // comes back negative.
  EXPECT_EQ(s.Write("x", -1, nullptr), 0);
  EXPECT_LT(s.Write("x", 1, nullptr), 0);
  EXPECT_FALSE(s.Open(0, 7, 0, nullptr));
  EXPECT_TRUE(cap.contains("QNSocket:SetBroad(); socket is not yet open"));
  EXPECT_TRUE(cap.contains("QNSocket:SetReuseAddr(1) called before socket is open\n"));
  EXPECT_TRUE(cap.contains("QNSocket:SetDontLinger(); socket is not yet open"));
  EXPECT_TRUE(
      cap.contains("[QN] QNSocket:Write(); failed (<no_addr>) (10009/Bad file descriptor)"));
  EXPECT_TRUE(cap.contains("[QN] QNSocket:Open(); unknown type 7 ("));
  cap.clear();
  ASSERT_TRUE(s.Open(0, QNSocket::UDP, 0, nullptr));
  EXPECT_EQ(s.SetNoDelay(), 0);
  EXPECT_TRUE(cap.contains("** Error: QNSocket:SetNoDelay(); nyi"));
  EXPECT_EQ(s.SetDontLinger(), 0);
  EXPECT_EQ(s.SetMulticastTTL(1), 0);
  EXPECT_EQ(s.SetMulticastLoop(1), 0);
}

TEST(QNSocket, BroadcastGoesToTheOwnPortWhateverTheDestination) {
  QNUDPServer listener(0);
  int port = ntest::BoundPort(listener.GetSocket());
  // Broadcasts now go to the loopback, where the listener can hear them.
  qnSetBroadcastAddress(INADDR_LOOPBACK);
  QNSocket s;
  // NO_BIND is needed because the listener already holds this port; here the number only says
  // where broadcasts go.
  ASSERT_TRUE(s.Open(port, QNSocket::UDP, QNSocket::NO_BIND | QNSocket::BROADCAST, nullptr));
  EXPECT_TRUE(s.IsBroadcast());
  QNAddress elsewhere;
  // Any port but the listener's will do; 65535 has no successor, so it steps down to 65534.
  elsewhere.Set(AF_INET, INADDR_LOOPBACK, port == 65535 ? 65534 : port + 1);
  EXPECT_EQ(s.Write("bc", 2, &elsewhere), 2);
  EXPECT_EQ(ntest::ReceiveOne(listener), "bc");
  EXPECT_EQ(qnGetBroadcastAddress(), uint32_t(INADDR_LOOPBACK));
}

TEST(QNSocket, TcpListenAcceptAndStream) {
  vtest::MessageCapture cap;
  QNSocket server;
  ASSERT_TRUE(server.Listen(0, 4, false));
  int port = ntest::BoundPort(&server);
  EXPECT_EQ(server.Accept(1000), nullptr); // nobody yet
  QNSocket client;
  // The kernel completes the connection from the listen backlog, so one thread can connect first
  // and accept afterwards.
  ASSERT_TRUE(client.Open(port, QNSocket::TCP, 0, "127.0.0.1"));
  QNSocket *peer = server.Accept(2000000);
  ASSERT_NE(peer, nullptr);
  EXPECT_STREQ(peer->GetPeer(), "127.0.0.1");
  EXPECT_STREQ(server.GetPeer(), "");
  EXPECT_EQ(client.Write("hello", 5, nullptr), 5);
  char buf[16] = {};
  EXPECT_EQ(peer->Read(buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "hello");
  // Accept hands over a new socket that the caller must delete; the listening one stays open and
  // keeps the port busy for the next check.
  delete peer;

  QNSocket busy;
  EXPECT_FALSE(busy.Listen(port, 4, false));
  EXPECT_TRUE(cap.contains("QNSocket:Listen(): bind failed; Address already in use"));
  EXPECT_EQ(busy.GetHandle(), -1);
  cap.clear();
  // The last argument silences the report: the same bind fails again, but nothing is logged.
  EXPECT_FALSE(busy.Listen(port, 4, true));
  EXPECT_EQ(cap.count(), 0u);
}

TEST(QNSocket, ReadMessageFillsDataLengthAndSender) {
  QNUDPServer server(0);
  QNUDPClient client("127.0.0.1", ntest::BoundPort(server.GetSocket()));
  QNMessage out;
  out.AddInt(42);
  out.AddString("hi");
  client.Write(out.GetData(), out.GetLength());
  QNMessage in;
  int n = 0;
  for (int i = 0; i < 3000 && n == 0; i++) {
    n = server.GetSocket()->ReadMessage(&in);
    if (n == 0) usleep(10000);
  }
  // Four bytes for the int, two for the string's length and two for "hi"; no terminator is sent.
  EXPECT_EQ(n, 8);
  EXPECT_EQ(in.GetLength(), 8);
  EXPECT_STREQ(in.GetAddress()->ToString(), "127.0.0.1");
  EXPECT_EQ(in.GetInt(), 42);
}

TEST(QNChannel, SendsToTheMessagesOwnAddress) {
  vtest::MessageCapture cap;
  QNUDPServer target(0);
  int port = ntest::BoundPort(target.GetSocket());
  QNChannel channel;
  EXPECT_EQ(channel.GetInQueue()->GetSize(), 100);
  EXPECT_EQ(channel.GetOutQueue()->GetEntries()[99], nullptr);
  QNMessage m;
  m.AddString("to you");
  EXPECT_FALSE(channel.AddMessage(&m));
  EXPECT_TRUE(cap.contains("[QN] QNChannel:AddMessage(); no socket ("));

  QNSocket s;
  ASSERT_TRUE(s.Open(0, QNSocket::UDP, 0, nullptr));
  s.SetNonBlocking(true);
  channel.SetSocket(&s);
  // Deliberately not the target's port, so arrival at the target shows that the message's own
  // address decides.
  EXPECT_TRUE(channel.SetDestination("127.0.0.1", port + 1 > 65535 ? 1 : port + 1));
  m.GetAddress()->Set(AF_INET, INADDR_LOOPBACK, port); // valid, but never looked up
  EXPECT_FALSE(channel.AddMessage(&m));
  EXPECT_TRUE(cap.contains("[QN] QNChannel:AddMessage(); no destination host set in message ("));
  // The lookup marks the host as set and keeps the port given to Set above, since the message then
  // reaches the target.
  EXPECT_TRUE(m.GetAddress()->GetByName("127.0.0.1"));
  EXPECT_TRUE(channel.AddMessage(&m));
  // The length goes first, low byte first: 6, 0, then the six characters.
  EXPECT_EQ(ntest::ReceiveOne(target), std::string("\6\0to you", 8));

  // And the reply comes back through the channel.
  QNMessage reply;
  reply.AddShort(7);
  QNAddress back;
  back.Set(AF_INET, INADDR_LOOPBACK, ntest::BoundPort(&s));
  target.GetSocket()->Write(reply.GetData(), reply.GetLength(), &back);
  QNMessage in;
  bool got = false;
  // The socket was made non-blocking above, so Read returns false until the reply is in.
  for (int i = 0; i < 3000 && !got; i++) {
    got = channel.Read(&in);
    if (!got) usleep(10000);
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(in.GetLength(), 2);
  EXPECT_EQ(in.GetShort(), 7);
  EXPECT_EQ(in.GetAddress()->GetPort(), port);
  EXPECT_FALSE(channel.Read(&in));
}

} // namespace

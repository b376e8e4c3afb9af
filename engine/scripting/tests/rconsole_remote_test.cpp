// Remote access over loopback: the console socket (who may send, where the
// answers go, what is refused), the query thread, and the console server.
// 127.0.0.2 stands for another host.
#include "engine/scripting/tests/scriptingtest.h"

#include "ulmo/qnclient.h"
#include "ulmo/qnmessage.h"
#include "vendax/app/qevent.h"

#include <regex>

namespace {

using stest::FreePort;
using stest::Peer;
using stest::PollUntilRun;
using stest::ScriptingTest;
using stest::TheManager;

class RemoteTest : public ScriptingTest {
protected:
  void SetUp() override {
    ScriptingTest::SetUp();
    QEventInit();
  }
};

TEST_F(RemoteTest, TheFirstLocalSenderIsTheRemoteHostAndGetsTheAnswers) {
  RConsole *console = MakeConsole();
  WithManager(console, true);
  int port = console->GetSocketPort();
  ASSERT_GT(port, 0);
  Peer a, other("127.0.0.2");

  a.Send("echo hello", port);
  qstring line;
  ASSERT_TRUE(PollUntilRun(*console, &line));
  EXPECT_STREQ(line.GetCString(), "echo hello");
  EXPECT_EQ(a.Receive(), "hello\n");
  EXPECT_STREQ(console->GetHost(), "127.0.0.1");

  // Another host is not run; the next line that runs is a's.
  other.Send("echo other", port);
  a.Send("echo after", port);
  ASSERT_TRUE(PollUntilRun(*console, &line));
  EXPECT_STREQ(line.GetCString(), "echo after");
  EXPECT_EQ(a.Receive(), "after\n");
  for (int i = 0; i < console->GetLineCount(); i++)
    EXPECT_EQ(std::string(console->GetLine(i)).find("other"), std::string::npos);

  // Refused commands say so to the sender and do nothing.
  vtest::MessageCapture messages;
  a.Send("exit", port);
  ASSERT_TRUE(PollUntilRun(*console));
  EXPECT_EQ(a.Receive(), "** Remote console may not run 'exit'");
  EXPECT_EQ(QEventCount(), 0);

  // Answers follow the port the host's last datagram came from.
  Peer b;
  b.Send("ping", port);
  ASSERT_TRUE(PollUntilRun(*console));
  EXPECT_EQ(b.Receive(), "ping\n");
  TheManager().gameState = 3;
  b.Send("game_state", port);
  ASSERT_TRUE(PollUntilRun(*console));
  EXPECT_EQ(b.Receive(), "game_state 3");

  // Received text is an argument, never a format, and is cut to 255.
  b.Send("echo %s%n%x%%", port);
  ASSERT_TRUE(PollUntilRun(*console));
  EXPECT_EQ(b.Receive(), "%s%n%x%%\n");
  b.Send("echo " + std::string(400, 'x'), port);
  ASSERT_TRUE(PollUntilRun(*console));
  EXPECT_EQ(b.Receive(), std::string(250, 'x') + "\n");

  // Nothing goes out while a line is typed; the typed line does.
  console->StartInput(0);
  EXPECT_EQ(b.Receive(), "> ");
  console->Printf("lost\n");
  QEvent key;
  key.type = QEVENT_KEY_PRESS;
  key.key = 'Q';
  console->OnKey(&key);
  EXPECT_EQ(b.Receive(), "> q");
  EXPECT_EQ(other.TryReceive(), "");
  EXPECT_EQ(a.TryReceive(), "");
}

TEST_F(RemoteTest, AConfiguredHostIsTheOnlyOneHeard) {
  RConsole *console = MakeConsole(RConsole::ENABLED | RConsole::PAINTED, 10, "127.0.0.2");
  WithManager(console);
  int port = console->GetSocketPort();
  Peer local, configured("127.0.0.2");
  local.Send("echo local", port);
  configured.Send("echo configured", port);
  qstring line;
  ASSERT_TRUE(PollUntilRun(*console, &line));
  EXPECT_STREQ(line.GetCString(), "echo configured");
  EXPECT_EQ(configured.Receive(), "configured\n");
  EXPECT_EQ(local.TryReceive(), "");
}

TEST_F(RemoteTest, ALoopbackHostAtTheConsolesOwnPortHearsNothingUntilItSpeaks) {
  // Lines sent to ourselves would come back in as commands.
  Peer probe;
  int port = FreePort();
  RConsole console(QRect(0, 600, 480, 200), 10, 0, "127.0.0.1", port, 0, "",
                   RConsole::ENABLED | RConsole::PAINTED);
  WithManager(&console);
  ASSERT_EQ(console.GetSocketPort(), port);
  vtest::MessageCapture messages;
  console.Printf("not understood? %s\n", "no");
  EXPECT_FALSE(console.Poll());
  probe.Send("echo first", port);
  ASSERT_TRUE(PollUntilRun(console));
  EXPECT_EQ(probe.Receive(), "first\n");
  EXPECT_FALSE(messages.contains("Did not understand"));
  vkSetScriptingHooks(nullptr);
}

TEST_F(RemoteTest, TheQueryThreadAnswersWhileNobodyPolls) {
  int queryPort = FreePort();
  RConsole *console = MakeConsole(RConsole::ENABLED | RConsole::PAINTED, 10, "", queryPort);
  ASSERT_TRUE(console->HasQueryThread());
  ASSERT_EQ(console->GetQueryPort(), queryPort);
  Peer a, other("127.0.0.2");
  // The main thread is busy here: it never polls the console.
  a.Send("ping", queryPort);
  EXPECT_EQ(a.Receive(), "ping ok");
  a.Send("PING", queryPort);
  a.Send("ping ", queryPort);
  a.Send("info", queryPort);
  std::string info = a.Receive();
  EXPECT_TRUE(std::regex_match(
      info, std::regex("info velkor version 0\\.8\\.36 [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} "
                       "[0-9]{2}:[0-9]{2}:[0-9]{2}")))
      << info;
  other.Send("ping", queryPort);
  a.Send("ping", queryPort);
  EXPECT_EQ(a.Receive(), "ping ok");
  EXPECT_EQ(other.TryReceive(), "");
  // The console socket itself waits for Poll.
  a.Send("ping", console->GetSocketPort());
  EXPECT_EQ(a.Receive(200), "");

  // The destructor stops the thread well within its 2 s and frees the port;
  // a console after it has a thread of its own.
  vtest::MessageCapture messages;
  DeleteConsoles();
  EXPECT_FALSE(messages.contains("wouldn't die"));
  Peer again;
  console = MakeConsole(RConsole::ENABLED | RConsole::PAINTED, 10, "", queryPort);
  ASSERT_EQ(console->GetQueryPort(), queryPort);
  again.Send("ping", queryPort);
  EXPECT_EQ(again.Receive(), "ping ok");
}

TEST_F(RemoteTest, AnswerQueryIsExact) {
  char reply[128];
  EXPECT_TRUE(RConsole::AnswerQuery("ping", reply, sizeof reply));
  EXPECT_STREQ(reply, "ping ok");
  for (const char *no : {"PING", "ping ", " ping", "pingx", "Info", ""})
    EXPECT_FALSE(RConsole::AnswerQuery(no, reply, sizeof reply)) << no;
}

// A client of the console's server, on 127.0.0.1, polled along with the
// console for up to 5 s in all.
class ServerClient {
public:
  explicit ServerClient(RConsole &console) : console_(console) {
    if (!client_.Connect("127.0.0.1", console.GetServerPort())) return;
    while (!client_.IsConnected() && Waiting()) {
      client_.Receive();
      console_.Poll();
    }
  }
  ~ServerClient() { client_.DisconnectNow(); } // nobody would answer a polite one
  bool IsConnected() const { return client_.IsConnected(); }
  void Send(const char *line) {
    QNMessage msg;
    msg.Clear(true);
    msg.SetReliable();
    msg.AddString(line);
    client_.Send(&msg);
    client_.Flush();
  }
  // What the server sent while it polled, until some came (or, with
  // untilDisconnected, until the server let go).
  std::string Listen(bool untilDisconnected = false) {
    std::string heard;
    while (Waiting() && (untilDisconnected ? client_.IsConnected() : heard.empty())) {
      console_.Poll();
      if (QNMessage *in = client_.Receive()) {
        in->Rewind(true);
        char text[256];
        in->GetString(text, sizeof text);
        heard += text;
      }
    }
    return heard;
  }

private:
  bool Waiting() const { return std::chrono::steady_clock::now() < until_; }
  RConsole &console_;
  QNClient client_{1, "test"};
  std::chrono::steady_clock::time_point until_ =
      std::chrono::steady_clock::now() + std::chrono::seconds(5);
};

TEST_F(RemoteTest, ASecondServerIsRefusedAndTheFirstServesCommands) {
  RConsole *console = MakeConsole();
  WithManager(console);
  ASSERT_TRUE(console->AddNetworkServer(0));
  int port = console->GetServerPort();
  ASSERT_GT(port, 0);
  vtest::MessageCapture messages;
  EXPECT_FALSE(console->AddNetworkServer(0));
  EXPECT_TRUE(messages.contains("RConsole:AddNetworkServer(0); server already exists"));
  EXPECT_EQ(console->GetServerPort(), port);

  ServerClient client(*console);
  ASSERT_TRUE(client.IsConnected());
  client.Send("echo from a client");
  EXPECT_EQ(client.Listen(), "from a client\n");
  EXPECT_STREQ(console->GetLastLine(), "from a client\n");
}

TEST_F(RemoteTest, TheServerServesOnlyTheConsoleHost) {
  RConsole *console = MakeConsole(RConsole::ENABLED | RConsole::PAINTED, 10, "127.0.0.2");
  WithManager(console);
  ASSERT_TRUE(console->AddNetworkServer(0));
  vtest::MessageCapture messages;
  ServerClient client(*console);
  ASSERT_TRUE(client.IsConnected());
  client.Send("echo sneaky");
  console->Printf("private\n");
  EXPECT_EQ(client.Listen(true), "");
  EXPECT_FALSE(client.IsConnected());
  EXPECT_TRUE(messages.contains("refused; only the console host may connect"));
  for (int i = 0; i < console->GetLineCount(); i++)
    EXPECT_EQ(std::string(console->GetLine(i)).find("sneaky"), std::string::npos);
}

} // namespace

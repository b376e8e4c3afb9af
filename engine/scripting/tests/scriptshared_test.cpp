// The shared script variables on the wire: the records a script's shared
// variables pack into (all, or only the changed ones), what a received
// stream does (mismatched types, unknown ids on a server and on a client,
// short and hostile streams), the message's size, and two engines in two
// processes on 127.0.0.1 keeping a script's variables the same.
#include "engine/scripting/tests/scriptenginetest.h"

#include "engine/network/rnetwork.h"
#include "engine/testing/rchildprocess.h"
#include "ulmo/qnmessage.h"
#include "vendax/script/script_shared_stack.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using stest::Recorded;
using stest::ScriptEngineTest;
using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

// Little-endian words and strings, as a message without byte swap holds them.
struct Wire {
  Bytes bytes;
  Wire &Int(int32_t v) {
    for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return *this;
  }
  Wire &Float(float f) {
    int32_t v;
    memcpy(&v, &f, 4);
    return Int(v);
  }
  Wire &Text(const std::string &s) {
    bytes.push_back(uint8_t(s.size()));
    bytes.push_back(uint8_t(s.size() >> 8));
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
};

Bytes Of(const QNMessage &m) { return Bytes(m.GetData(), m.GetData() + m.GetLength()); }

class ScriptSharedTest : public ScriptEngineTest {
protected:
  // A script that declares three shared variables, sets them and stays
  // (its variables live while it is suspended); one step runs it.
  void DeclareThree() {
    Add(2, "three",
        "shared int $lap\nshared float $fuel\nshared string $who\n"
        "$lap = 3\n$fuel = 1.5\n$who = \"ann\"\nwait 0\n"
        "$lap = 4\nwait 100000\n");
    Steps(1);
    const auto &e = scripts_->GetShared()->GetEntries();
    ASSERT_EQ(e.size(), 3u);
    lap_ = e[0].id, fuel_ = e[1].id, who_ = e[2].id;
  }
  Bytes Pack(bool onlyChanged, bool *result = nullptr, bool swap = false) {
    QNMessage m;
    m.Clear();
    if (swap) m.SetByteSwap();
    bool r = scripts_->PackSharedVariables(&m, onlyChanged);
    if (result) *result = r;
    return Of(m);
  }
  void Unpack(const Bytes &bytes, bool markChanged) {
    QNMessage m;
    m.MakeFrom(bytes.data(), int(bytes.size()));
    scripts_->UnpackSharedVariables(&m, markChanged);
  }
  int32_t Lap() {
    int32_t v = -1;
    scripts_->GetShared()->Get(QSCRIPT_TYPE_INT, lap_, v);
    return v;
  }

  int lap_ = 0, fuel_ = 0, who_ = 0;
};

TEST_F(ScriptSharedTest, PackedRecordsCarryEveryOrOnlyTheChangedVariables) {
  StartEngine();
  bool packed = true;
  // Nothing shared yet: only the end mark, or nothing at all.
  EXPECT_EQ(Pack(false, &packed), Wire().Int(-1).bytes);
  EXPECT_TRUE(packed);
  EXPECT_EQ(Pack(true, &packed), Bytes{});
  EXPECT_FALSE(packed) << "nothing to send";

  DeclareThree();
  const Bytes all = Wire()
                        .Int(38)
                        .Int(lap_)
                        .Int(3)
                        .Int(39)
                        .Int(fuel_)
                        .Float(1.5f)
                        .Int(37)
                        .Int(who_)
                        .Text("ann")
                        .Int(-1)
                        .bytes;
  EXPECT_EQ(Pack(false), all);
  EXPECT_EQ(Pack(true), all) << "each was set";
  // With the byte-swap flag the words go big-endian.
  Bytes swapped = Pack(false, nullptr, true);
  ASSERT_EQ(swapped.size(), all.size());
  EXPECT_EQ(Bytes(swapped.begin(), swapped.begin() + 4), (Bytes{0, 0, 0, 38}));

  scripts_->GetShared()->ClearChanged();
  EXPECT_EQ(Pack(true, &packed), Bytes{});
  EXPECT_FALSE(packed);
  Steps(1); // $lap = 4 only
  EXPECT_EQ(Pack(true), Wire().Int(38).Int(lap_).Int(4).Int(-1).bytes);
  // A received stream round-trips, with swap too.
  QNMessage m;
  m.Clear();
  m.SetByteSwap();
  scripts_->PackSharedVariables(&m, false);
  Unpack(Wire().Int(38).Int(lap_).Int(9).Int(-1).bytes, false);
  EXPECT_EQ(Lap(), 9);
  m.Rewind();
  scripts_->UnpackSharedVariables(&m, false);
  EXPECT_EQ(Lap(), 4);
}

TEST_F(ScriptSharedTest, ReceivedRecordsAreCheckedOneByOne) {
  StartEngine();
  DeclareThree();
  scripts_->GetShared()->ClearChanged();
  struct {
    const char *what;
    Bytes stream;
    bool server;
    int lap;
    Strings warnings;
    bool marked;
  } cases[] = {
      {"a float for an int: refused, the next record still read",
       Wire().Int(39).Int(lap_).Float(2.5f).Int(38).Int(lap_).Int(7).Int(-1).bytes,
       false,
       7,
       {"Value type mismatch in shared variable stack. Aborting set."},
       false},
      {"an unknown id on a client: warned",
       Wire().Int(38).Int(12345).Int(1).Int(38).Int(lap_).Int(8).Int(-1).bytes,
       false,
       8,
       {"QScriptSharedVariableStack::Set() Variable 12345 does not exist, skipping set."},
       false},
      {"an unknown id on the server: silent, and what it takes is marked to go on",
       Wire().Int(38).Int(12345).Int(1).Int(38).Int(lap_).Int(9).Int(-1).bytes,
       true,
       9,
       {},
       true},
      {"records after the end mark are not read",
       Wire().Int(-1).Int(38).Int(lap_).Int(1).bytes,
       false,
       9,
       {},
       false},
      {"a stream cut inside a record stops there",
       Wire().Int(38).Int(lap_).bytes,
       false,
       9,
       {},
       false},
      {"a string longer than the stream stops there",
       Wire().Int(37).Int(who_).Int(0x7F00).Int(38).Int(lap_).Int(2).bytes,
       false,
       9,
       {},
       false},
      {"a type that has no value form: the rest can't be read",
       Wire().Int(5).Int(lap_).Int(38).Int(lap_).Int(3).Int(-1).bytes,
       false,
       9,
       {"Shared script variables: a record of type 5 can't be read; the rest is skipped."},
       false},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    RProblems problems;
    Unpack(c.stream, c.server);
    EXPECT_EQ(Lap(), c.lap);
    EXPECT_EQ(stest::Problems(problems), c.warnings);
    EXPECT_EQ(scripts_->GetShared()->IsAnyChanged(), c.marked);
    scripts_->GetShared()->ClearChanged();
  }
}

TEST_F(ScriptSharedTest, WhatDoesntFitTheMessageIsLeftOutAndTheStreamStillEnds) {
  StartEngine();
  std::string source;
  for (int i = 0; i < 10; i++) source += "shared string $text" + std::to_string(i) + "\n";
  const std::string text(200, 'x');
  for (int i = 0; i < 10; i++) source += "$text" + std::to_string(i) + " = \"" + text + "\"\n";
  Add(2, "big", source + "wait 100000\n");
  Steps(1);
  RProblems problems;
  QNMessage m;
  m.Clear(true); // the time stamp a sent message starts with
  m.AddChar(23);
  ASSERT_TRUE(scripts_->PackSharedVariables(&m, false));
  EXPECT_LT(m.GetLength(), int(QNMessage::MAX_SIZE));
  Bytes bytes = Of(m);
  EXPECT_EQ(Bytes(bytes.end() - 4, bytes.end()), (Bytes{0xff, 0xff, 0xff, 0xff}));
  EXPECT_EQ(m.GetLength(), 5 + 9 * (8 + 2 + 200) + 4) << "nine records and the end";
  EXPECT_EQ(stest::Problems(problems),
            Strings{"Shared script variables: 1 did not fit into the message and were left out."});
}

// ---- the second engine: this test program again (main.cpp)

TEST_F(ScriptSharedTest, TwoEnginesKeepAScriptsSharedVariablesTheSame) {
  StartEngine("multiplayer.server=127.0.0.1\nmultiplayer.time_per_update=100\nmultiplayer.timeout_"
              "connect=20000\n");
  RNetwork *net = m_->network;
  ASSERT_TRUE(net && net->IsServer());
  ASSERT_TRUE(net->ConnectToServer());
  // The server sets two values; the client answers in a third once it has
  // seen the first.
  Add(2, "server",
      "shared int $lap\nshared string $who\nshared int $ack\n"
      "$lap = 7\n$who = \"ann\"\nint $i = 0\nwhile $i < 100000000 do $i++ { wait 10 }\n");
  Unpause();
  RChildProcess client;
  ASSERT_TRUE(client.Start({"--script-child", std::to_string(net->GetPort())}));
  int32_t ack = 0;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       ack != 8 && std::chrono::steady_clock::now() < end;) {
    host_->RunFor(10);
    const auto &e = scripts_->GetShared()->GetEntries();
    if (e.size() == 3) scripts_->GetShared()->Get(QSCRIPT_TYPE_INT, e[2].id, ack);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(ack, 8) << "the client's answer reached the server";
  EXPECT_EQ(client.Output(), "seen 7 ann\n") << "the server's values reached the client";
  EXPECT_EQ(client.Wait(), 0);
}

} // namespace

// The client engine of the test above, in a process of its own: connects
// to the server's port, runs a script that waits for the server's values
// and answers, prints "seen <lap> <who>" once it has them, and ends when
// its standard input closes (or after 60 s).
int ScriptChildMain(int port) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  RTestHost host;
  if (!host.OpenWindow()) return 2;
  host.WriteSettings("multiplayer.server=127.1\nmultiplayer.port=" + std::to_string(port) +
                     "\nmultiplayer.time_per_update=100\nmultiplayer.timeout_connect=20000\n"
                     "limits.max_sim_time_per_frame=200\n");
  if (!host.Start(0)) return 3;
  RManager *m = host.GetManager();
  if (!m->LoadTrack("oval", nullptr) || !m->network->ConnectToServer()) return 4;
  RScriptManager *scripts = m->scriptManager;
  host.WriteFile("client.rsx", "shared int $lap\nshared string $who\nshared int $ack\n"
                               "int $i = 0\nwhile $lap != 7 do $i++ { wait 10 }\n"
                               "$ack = $lap + 1\nwhile $i < 100000000 do $i++ { wait 10 }\n");
  if (!scripts->Compile("client.rsx", "client.rcx") || !scripts->AddScript(2, "client.rcx"))
    return 5;
  m->Pause(true);
  m->Pause(false);
  bool said = false;
  for (auto start = std::chrono::steady_clock::now();
       std::chrono::steady_clock::now() - start < std::chrono::seconds(60);) {
    host.RunFor(10);
    const auto &e = scripts->GetShared()->GetEntries();
    int32_t lap = 0;
    qstring who;
    if (!said && e.size() == 3 && scripts->GetShared()->Get(QSCRIPT_TYPE_INT, e[0].id, lap) &&
        scripts->GetShared()->Get(QSCRIPT_TYPE_STRING, e[1].id, who) && lap == 7 && who == "ann") {
      printf("seen %d %s\n", lap, who.GetCString());
      said = true;
    }
    pollfd p = {STDIN_FILENO, POLLIN, 0};
    char c;
    if (poll(&p, 1, 0) > 0 && read(STDIN_FILENO, &c, 1) <= 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  fflush(stdout);
  _exit(0);
}

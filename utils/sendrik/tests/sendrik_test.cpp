/*
 * Tests the argument parser directly with a table, then runs the built console as a child process
 * and sends it datagrams over the loopback address. Listening has to succeed before Send, because
 * it reads the port from the banner. Waiting for the last text sent takes the place of a fixed
 * delay: once that is printed, the whole output can be compared. Text is expected on standard
 * output and hex dumps on standard error.
 */
#include "sendrik.h"

#include "ulmo/qnudpclient.h"
#include "ulmo/tests/netsupport.h"
#include "vendax/core/tests/support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace {

// The port named in a started console's banner, or 0 before it is there.
int BannerPort(const std::string &out) {
  const std::string banner = "Opening UDP server at port ";
  size_t at = out.find(banner);
  // The newline must be there as well, or a port cut off by a partial read would be taken for the
  // whole: "54" may be the start of "54321".
  if (at == std::string::npos || out.find('\n', at) == std::string::npos) return 0;
  return atoi(out.c_str() + at + banner.size());
}

// A console on a port the system chooses (port 0): two test runs at once
// never meet on one.
struct SendrikRun {
  vtest::TempDir dir;
  int port = 0; // read back from the banner
  // Declared after dir and so destroyed before it, while the folder the child runs in still
  // exists.
  std::unique_ptr<vtest::Process> proc;

  // Passes port 0 ahead of extra, so the first item of extra is the hex argument and the second
  // the log argument. With withPort false, extra would begin at the port.
  explicit SendrikRun(std::vector<std::string> extra, bool withPort = true) {
    std::vector<std::string> args = {VELKOR_PROGRAM};
    if (withPort) args.push_back("0");
    for (auto &a : extra) args.push_back(a);
    proc = std::make_unique<vtest::Process>(dir.path(), args);
  }
  // The banner follows the bind: once it names the port, datagrams arrive.
  bool Listening() {
    bool ok = proc->WaitFor([&] { return BannerPort(proc->out) != 0; });
    // Stays 0 when the wait ran out, as the banner then names no port yet.
    port = BannerPort(proc->out);
    return ok;
  }
  void Send(const std::string &bytes) {
    QNUDPClient client("127.0.0.1", port);
    client.Write(bytes.data(), int(bytes.size()));
  }
  std::string Log() { return vtest::ReadFileBytes(dir.file("sendriklog.txt")); }
};

std::string Header(int port) {
  return "Sendrik v1.3\nOpening UDP server at port " + std::to_string(port) + "\n";
}

// The rows with -h and --help expect port 7000 because parsing returns before the port is read.
// "-1" is read as a number and then refused, since the minus sign is no digit.
TEST(SendrikArgs, Table) {
  auto notAPort = [](const char *port) {
    return std::string("'") + port + "' is not a port: a number from 0 to 65535";
  };
  // Rows may stop early: error then stays empty and help false. port is the number as read, even
  // in the rows that expect an error.
  struct Case {
    std::vector<const char *> argv;
    int port;
    bool hex, log, usage;
    std::string error = "";
    bool help = false;
  } cases[] = {
      {{"sendrik"}, 7000, false, false, true},
      {{"sendrik", "9000", "0", "1"}, 9000, false, true, false},
      {{"sendrik", "9000", "hex"}, 9000, true, false, false},
      {{"sendrik", "9000", "1", "0"}, 9000, true, false, false},
      {{"sendrik", "abc"}, 0, false, false, false, notAPort("abc")},
      {{"sendrik", "0"}, 0, false, false, false},
      {{"sendrik", "65535"}, 65535, false, false, false},
      {{"sendrik", "65536"}, 65536, false, false, false, notAPort("65536")},
      {{"sendrik", "99999"}, 99999, false, false, false, notAPort("99999")},
      {{"sendrik", "-1"}, -1, false, false, false, notAPort("-1")},
      {{"sendrik", "9000", "0", "0", "x"}, 9000, false, false, false, "too many arguments"},
      {{"sendrik", "-h"}, 7000, false, false, false, "", true},
      {{"sendrik", "--help"}, 7000, false, false, false, "", true},
  };
  for (const Case &c : cases) {
    // Names the failing row in the messages; the first row has no argument to show.
    SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : "(none)");
    SendrikOptions o = SendrikParseArgs(int(c.argv.size()), c.argv.data());
    EXPECT_EQ(o.port, c.port);
    EXPECT_EQ(o.hex, c.hex);
    EXPECT_EQ(o.log, c.log);
    EXPECT_EQ(o.usage, c.usage);
    EXPECT_EQ(o.error, c.error);
    EXPECT_EQ(o.help, c.help);
  }
}

TEST(SendrikProcess, TextModePrintsLinesLiterally) {
  SendrikRun run({});
  ASSERT_TRUE(run.Listening()) << run.proc->out << run.proc->err;
  // Percent signs have to come out as sent, which they would not if the datagram itself were used
  // as a format string.
  run.Send("100% sure %s %n");
  ASSERT_TRUE(run.proc->WaitForOutput("%n\n"));
  run.Send("abc\r");     // carriage return only: the next line overwrites it
  run.Send("def\r\n");   // line feed
  run.Send("ghi\n\n\r"); // last character CR
  run.Send("end");
  ASSERT_TRUE(run.proc->WaitForOutput("end\n")) << run.proc->out;
  // The line ends are stripped and a single one is put back, chosen by the last byte: "def\r\n"
  // ends in LF and gives "def\n", while "ghi\n\n\r" ends in CR and gives "ghi\r".
  EXPECT_EQ(run.proc->out, Header(run.port) + "100% sure %s %n\nabc\rdef\nghi\rend\n");
  EXPECT_FALSE(std::filesystem::exists(run.dir.file("sendriklog.txt")));
}

TEST(SendrikProcess, TextModeShowsControlBytesAsHex) {
  SendrikRun run({});
  ASSERT_TRUE(run.Listening()) << run.proc->out << run.proc->err;
  // The spaces after \xa9 and \x7f also end those escapes; without them the compiler would read
  // the d of "del" and the b of "bs" as further hex digits. The CR inside the text is not at its
  // end, so it is printed as it is, and so are the two UTF-8 bytes.
  run.Send("\x1b[2J\x1b]0;owned\x07 red\ttab caf\xc3\xa9 del\x7f bs\b mid\rcr");
  run.Send("\x01\x1f\r"); // still overwrites the line when it ends in CR
  run.Send("end");
  ASSERT_TRUE(run.proc->WaitForOutput("end\n")) << run.proc->out;
  EXPECT_EQ(run.proc->out, Header(run.port) +
                               "\\x1b[2J\\x1b]0;owned\\x07 red\ttab caf\xc3\xa9 del\\x7f bs\\x08 "
                               "mid\rcr\n"
                               "\\x01\\x1f\r"
                               "end\n");
}

// Empty datagrams are datagrams: each is read at once, and the text behind
// them is not held up by a wait per empty one (30 of them cost 3 s before).
TEST(SendrikProcess, EmptyDatagramsDoNotDelayTheNext) {
  SendrikRun run({});
  ASSERT_TRUE(run.Listening()) << run.proc->out << run.proc->err;
  QNUDPClient client("127.0.0.1", run.port);
  std::vector<double> delays;
  for (int round = 0; round < 3; round++) {
    // The round's number keeps the texts apart. The wait searches all output since the start, so a
    // repeated text would be found at once in an earlier round's output.
    std::string text = "after the empty ones " + std::to_string(round) + "\n";
    for (int i = 0; i < 30; i++) client.Write("", 0);
    auto sent = std::chrono::steady_clock::now();
    client.Write(text.data(), int(text.size()));
    ASSERT_TRUE(run.proc->WaitForOutput(text, 5000)) << run.proc->out;
    delays.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
  }
  // Best of three against the 100 ms mark; every round far below the 3 s
  // the waits would add up to, with room for a busy machine.
  EXPECT_LT(*std::min_element(delays.begin(), delays.end()), 100.0);
  for (double d : delays) EXPECT_LT(d, 1000.0);
  // The 90 empty datagrams leave no trace in the output, not even blank lines.
  EXPECT_EQ(run.proc->out, Header(run.port) + "after the empty ones 0\nafter the empty ones 1\n"
                                              "after the empty ones 2\n");
}

TEST(SendrikProcess, TextModeWithLogFlushesEachLine) {
  // After the port these mean hex off and log on.
  SendrikRun run({"0", "1"});
  ASSERT_TRUE(run.Listening()) << run.proc->out << run.proc->err;
  run.Send("first 50%");
  run.Send("second\r\n");
  ASSERT_TRUE(run.proc->WaitForOutput("second\n"));
  // Still running: the lines must already be in the file.
  std::string log = run.Log();
  std::regex line(R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d : first 50%\n)"
                  R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d : second\n)");
  EXPECT_TRUE(std::regex_match(log, line)) << log;
  std::string opened = "Sendrik v1.3\nLog file opened at: " + run.dir.path() + "/sendriklog.txt \n";
  // A search backwards from position 0 can match only there, so this checks how the output starts.
  EXPECT_EQ(run.proc->out.rfind(opened, 0), 0u) << run.proc->out;
  run.proc->Kill();

  // A second run appends.
  SendrikRun again({"0", "1"});
  std::filesystem::copy_file(run.dir.file("sendriklog.txt"), again.dir.file("sendriklog.txt"));
  again.proc.reset();
  again.proc = std::make_unique<vtest::Process>(
      again.dir.path(), std::vector<std::string>{VELKOR_PROGRAM, "0", "0", "1"});
  ASSERT_TRUE(again.Listening());
  again.Send("third");
  ASSERT_TRUE(again.proc->WaitForOutput("third\n"));
  // The earlier log has to remain as the beginning of the file, which rules out that opening it
  // emptied it.
  EXPECT_EQ(again.Log().substr(0, log.size()), log);
  EXPECT_NE(again.Log().find(" : third\n"), std::string::npos);
}

// The bundled sample: one datagram a line, printed and logged in order.
TEST(SendrikProcess, SampleDatagramsAreShownAndLogged) {
  std::string sample = vtest::ReadFileBytes(VELKOR_TEST_DIR "/data/sample_datagrams.txt");
  ASSERT_FALSE(sample.empty());
  SendrikRun run({"0", "1"});
  ASSERT_TRUE(run.Listening());
  std::vector<std::string> lines;
  // Text after the last newline is not picked up, so the sample has to end in one for the
  // comparison with the whole sample below to hold.
  for (size_t at = 0, nl; (nl = sample.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(sample.substr(at, nl - at));
  for (const std::string &l : lines) run.Send(l);
  ASSERT_TRUE(run.proc->WaitForOutput(lines.back() + "\n")) << run.proc->out;
  std::string opened = "Log file opened at: " + run.dir.path() + "/sendriklog.txt \n";
  EXPECT_EQ(run.proc->out, "Sendrik v1.3\n" + opened + "Opening UDP server at port " +
                               std::to_string(run.port) + "\n" + sample);
  std::string log = run.Log();
  size_t count = 0;
  // Counts entries by the separator between time and text, so no line of the sample may contain "
  // : " itself.
  for (size_t at = 0; (at = log.find(" : ", at)) != std::string::npos; at++) count++;
  EXPECT_EQ(count, lines.size());
  for (const std::string &l : lines) EXPECT_NE(log.find(" : " + l + "\n"), std::string::npos) << l;
}

// Two consoles started alike run side by side, as two test runs on one
// machine do: each listens where the system put it and hears only its own.
TEST(SendrikProcess, TwoConsolesSideBySide) {
  SendrikRun a({}), b({});
  ASSERT_TRUE(a.Listening()) << a.proc->out << a.proc->err;
  ASSERT_TRUE(b.Listening()) << b.proc->out << b.proc->err;
  EXPECT_NE(a.port, b.port);
  a.Send("to a");
  b.Send("to b");
  ASSERT_TRUE(a.proc->WaitForOutput("to a\n")) << a.proc->out;
  ASSERT_TRUE(b.proc->WaitForOutput("to b\n")) << b.proc->out;
  // The whole output is compared, so a datagram meant for the other console would show up here.
  EXPECT_EQ(a.proc->out, Header(a.port) + "to a\n");
  EXPECT_EQ(b.proc->out, Header(b.port) + "to b\n");
}

TEST(SendrikProcess, HexModeDumpsBytes) {
  SendrikRun run({"hex"});
  ASSERT_TRUE(run.Listening()) << run.proc->out << run.proc->err;
  // Ten bytes make one group of eight and two single ones, so both loops of PrintHex run.
  run.Send(std::string("\x01\x02\x03\x04\x05\x06\x07\x08\xfe\xff", 10));
  ASSERT_TRUE(run.proc->WaitForError(" fe ff\n")) << run.proc->err;
  // The address differs from run to run, so it is matched by its form only.
  std::regex dump(R"(10 bytes\nHex 0x[0-9a-f]+: 01 02 03 04 05 06 07 08 fe ff\n)");
  std::smatch m;
  EXPECT_TRUE(std::regex_search(run.proc->err, m, dump)) << run.proc->err;
  run.Send("100%");
  ASSERT_TRUE(run.proc->WaitForError(" 31 30 30 25\n")) << run.proc->err;
  // Nothing but the banner may reach standard output, because the dumps go to standard error.
  EXPECT_EQ(run.proc->out, Header(run.port));
  EXPECT_FALSE(std::filesystem::exists(run.dir.file("sendriklog.txt")));
}

TEST(SendrikProcess, HexModeWithLogLogsTheTextUpToItsNul) {
  SendrikRun run({"1", "1"});
  ASSERT_TRUE(run.Listening());
  // The length has to be given, as the string would otherwise end at the NUL inside it.
  run.Send(std::string("ab\0cd", 5));
  ASSERT_TRUE(run.proc->WaitForError(" 61 62 00 63 64\n")) << run.proc->err;
  // The two runs of non-blanks stand for the date and the time; the entry stops at "ab", although
  // the dump above shows all five bytes.
  EXPECT_TRUE(std::regex_match(run.Log(), std::regex(R"(\S+ \S+ : ab\n)"))) << run.Log();
}

TEST(SendrikProcess, UsageWithoutArgumentsAndStillListensOn7000) {
  // Started with no arguments at all, not even port 0, so the default port has to be free on the
  // machine for this test.
  SendrikRun run({}, false);
  ASSERT_TRUE(run.proc->WaitForOutput("Opening UDP server at port 7000\n")) << run.proc->out;
  EXPECT_EQ(run.proc->out, "Sendrik v1.3\n"
                           "Usage: sendrik <port> [hex] [log]\n"
                           "v1.3 added CR printing (no linefeed)\n"
                           "Opening UDP server at port 7000\n");
}

TEST(SendrikProcess, BusyPortEndsWithFailure) {
  // Holds a port chosen by the system until the test ends, so the child is sure to find it taken.
  QNUDPServer taken(0);
  QNAddress a;
  taken.GetSocket()->GetLocalAddress(&a);
  vtest::TempDir dir;
  vtest::Process p(dir.path(), {VELKOR_PROGRAM, std::to_string(a.GetPort())});
  // Start returns false when the port can't be opened, and the program then ends with status 1.
  EXPECT_EQ(p.Wait(), 1);
  EXPECT_NE(p.err.find("QNUDPServer:Open(" + std::to_string(a.GetPort()) + ") failed to open"),
            std::string::npos)
      << p.err;
}

TEST(SendrikProcess, UnwritableLogIsReportedAndListeningGoesOn) {
  vtest::TempDir dir;
  // A folder under the log's name makes opening it fail for root as well, whom file permissions
  // would not stop.
  std::filesystem::create_directory(dir.file("sendriklog.txt"));
  vtest::Process p(dir.path(), {VELKOR_PROGRAM, "0", "0", "1"});
  // Start tries the log before it opens the server, so by the time the banner names the port the
  // warning has been given.
  ASSERT_TRUE(p.WaitFor([&] { return BannerPort(p.out) != 0; })) << p.out << p.err;
  EXPECT_NE(p.err.find("sendrik: can't open log file 'sendriklog.txt'"), std::string::npos)
      << p.err;
  QNUDPClient client("127.0.0.1", BannerPort(p.out));
  client.Write("still here");
  EXPECT_TRUE(p.WaitForOutput("still here\n"));
}

} // namespace

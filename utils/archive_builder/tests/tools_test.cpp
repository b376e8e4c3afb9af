// The command-line programs as a user meets them, run as built (they lie
// beside halmo): what -h, a usage error, a bad number, a busy port or a
// missing file make them say and the status they end with; and
// scripts/run.sh, the demonstration of them all.
#include "vendax/core/tests/sourcedir.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <netinet/in.h>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string BIN = fs::path(VELKOR_PROGRAM).parent_path().string();

struct Outcome {
  int code = -1;
  std::string out, err;
};

// Runs a program of BIN in folder through the shell, with nobody to ask.
Outcome RunTool(const std::string &folder, const std::string &program, const std::string &args) {
  std::string ignored;
  Outcome r;
  r.code = vtest::RunCommand("cd '" + folder + "' && env VELKOR_HEADLESS=1 HOME='" + folder +
                                 "' timeout 60 '" + BIN + "/" + program + "' " + args +
                                 " > out.txt 2> err.txt",
                             &ignored);
  r.out = vtest::ReadFileBytes(folder + "/out.txt");
  r.err = vtest::ReadFileBytes(folder + "/err.txt");
  return r;
}

// Whether text has a line that starts with line.
bool HasLine(const std::string &text, const std::string &line) {
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
    if (at == 0 || text[at - 1] == '\n') return true;
  return false;
}

// A UDP port held by this process while it lives.
struct BusyPort {
  BusyPort() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t n = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n) != 0)
      return;
    port = ntohs(a.sin_port);
  }
  ~BusyPort() {
    if (fd >= 0) close(fd);
  }
  BusyPort(const BusyPort &) = delete;
  BusyPort &operator=(const BusyPort &) = delete;
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  int port = 0;
};

TEST(Tools, ExitsAndMessages) {
  vtest::TempDir dir;
  BusyPort busy;
  ASSERT_NE(busy.port, 0);
  const std::string held = std::to_string(busy.port);
  const char *ORMUND_USAGE = "Usage: ormund <file.dof> [<file.dof> ...]\n";
  const char *HALMO_USAGE = "Usage: halmo <archive> <file> [<file2> ...]\n";
  const char *SENDRIK_USAGE = "Usage: sendrik <port> [hex] [log]\n";
  const char *NOT_A_PORT = " is not a port: a number from 0 to 65535\n";
  struct Case {
    std::string program, args;
    int code;
    std::string out, err; // lines each must have ("" for none)
  } cases[] = {
      {"ormund", "-h", 0, ORMUND_USAGE, ""},
      {"ormund", "--help", 0, ORMUND_USAGE, ""},
      {"ormund", "", 2, ORMUND_USAGE, ""},
      {"ormund", "-x box.dof", 2, "Ormund v1.6\n", "ormund: unknown option '-x'\n"},
      {"ormund", "missing.dof", 1, "WARN: Can't open input file (missing.dof)\n", ""},
      {"halmo", "-h", 0, HALMO_USAGE, ""},
      {"halmo", "--help", 0, HALMO_USAGE, ""},
      {"halmo", "", 2, HALMO_USAGE, ""},
      {"halmo", "x.ar", 2, HALMO_USAGE, ""},
      {"halmo", "--all x.ar f", 2, "Velkor Halmo v1.2\n", "halmo: unknown option '--all'\n"},
      {"halmo", "/nonexist/x.ar f", 1,
       "** ERROR: can't create '/nonexist/x.ar': No such file or directory\n", ""},
      {"halmo", "x.ar missing", 1, "** ERROR: 'x.ar' not written: 1 file could not be added\n", ""},
      {"sendrik", "-h", 0, SENDRIK_USAGE, ""},
      {"sendrik", "--help", 0, SENDRIK_USAGE, ""},
      {"sendrik", "99999", 2, "Sendrik v1.3\n", std::string("sendrik: '99999'") + NOT_A_PORT},
      {"sendrik", "65536", 2, "Sendrik v1.3\n", std::string("sendrik: '65536'") + NOT_A_PORT},
      {"sendrik", "-5", 2, "Sendrik v1.3\n", std::string("sendrik: '-5'") + NOT_A_PORT},
      {"sendrik", "port", 2, "Sendrik v1.3\n", std::string("sendrik: 'port'") + NOT_A_PORT},
      {"sendrik", "7000 0 0 extra", 2, "Sendrik v1.3\n", "sendrik: too many arguments\n"},
      {"sendrik", held, 1, "Opening UDP server at port " + held + "\n",
       "sendrik: can't listen on UDP port " + held + ": Address already in use\n"},
  };
  // Lines that begin a message: none may follow other text on its line.
  const char *const STARTS[] = {"QNSocket:Open(port=",
                                "[QN] ",
                                "Sendrik v",
                                "Ormund v",
                                "Velkor Halmo v",
                                "Usage: ",
                                "WARN: ",
                                "** ERROR",
                                "sendrik: "};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.program + " " + c.args);
    const Outcome r = RunTool(dir.path(), c.program, c.args);
    EXPECT_EQ(r.code, c.code) << r.out << r.err;
    if (!c.out.empty()) {
      EXPECT_TRUE(HasLine(r.out, c.out)) << r.out;
    }
    if (!c.err.empty()) {
      EXPECT_TRUE(HasLine(r.err, c.err)) << r.err;
    }
    if (c.code == 0) {
      EXPECT_EQ(r.out.find("Opening UDP server"), std::string::npos) << "listened";
    }
    for (const std::string *text : {&r.out, &r.err})
      for (const char *start : STARTS)
        for (size_t at = text->find(start); at != std::string::npos; at = text->find(start, at + 1))
          EXPECT_TRUE(at == 0 || (*text)[at - 1] == '\n') << "glued: " << *text;
  }
  EXPECT_FALSE(fs::exists(dir.file("x.ar"))) << "no archive from a usage error";
}

// The curve editor names the file it could not open, and why.
TEST(Tools, MoltixNamesTheFileItCannotOpen) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs the test display";
  vtest::TempDir dir;
  vtest::WriteFileBytes(dir.file("engine.crv"), "engine\n{\n  idle=800\n}\n");
  const struct {
    const char *file, *reason;
  } cases[] = {{"nosuch.crv", "'nosuch.crv': No such file or directory\n"},
               {"engine.crv", "'engine.crv': it holds no curve\n"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const Outcome r = RunTool(dir.path(), "moltix", c.file);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.code, 124) << "still running";
    EXPECT_TRUE(HasLine(r.err, c.reason)) << r.err;
  }
}

// scripts/run.sh in a tree of its own with these programs as its build:
// it says that it lays the demo folder afresh (a file left there is gone),
// shows the HUD of every mode it switched through, and every file it names
// is there when it ends.
TEST(Tools, RunScriptSaysWhatItReplacesAndNamesOnlyWhatExists) {
  std::string found;
  if (vtest::RunCommand("command -v xvfb-run", &found) != 0) GTEST_SKIP() << "needs xvfb-run";
  vtest::TempDir dir;
  const fs::path root = dir.path(), source = vtest::SourceDir();
  fs::create_directories(root / "scripts");
  fs::create_directories(root / "build/release");
  fs::create_directories(root / "build/pandel-demo");
  fs::create_directories(root / "utils/sendrik/tests/data");
  fs::copy_file(source / "scripts/run.sh", root / "scripts/run.sh");
  vtest::WriteFileBytes(root / "scripts/build-release.sh", "# built already\n");
  fs::create_directory_symlink(BIN, root / "build/release/bin");
  fs::copy(source / "data", root / "data", fs::copy_options::recursive);
  for (const char *file :
       {"velkor.ini", "server.ini", "utils/sendrik/tests/data/sample_datagrams.txt"})
    fs::copy_file(source / file, root / file);
  vtest::WriteFileBytes(root / "build/pandel-demo/edited.txt", "an edit\n");

  std::string out;
  const int status = vtest::RunCommand(
      "cd '" + root.string() + "' && VELKOR_HEADLESS=1 bash scripts/run.sh 2>&1", &out);
  ASSERT_EQ(status, 0) << out;
  EXPECT_TRUE(HasLine(out, "Laying " + (root / "build/pandel-demo").string() + " afresh")) << out;
  EXPECT_FALSE(fs::exists(root / "build/pandel-demo/edited.txt"));
  const size_t hud = out.find("Its HUD in each mode:\n");
  ASSERT_NE(hud, std::string::npos) << out;
  for (const char *mode : {"F2", "F3", "F4", "F5", "F6", "F7", "F8", "F1"})
    EXPECT_NE(out.find(std::string("\n  ") + mode + ":\n", hud), std::string::npos) << mode;
  EXPECT_TRUE(HasLine(out, "    Spline count: ")) << "the road-spline mode's own lines";
  EXPECT_TRUE(HasLine(out, "    Grid positions: 50\n")) << "the positions mode's own lines";

  const std::regex path(root.string() + "/[^ :'\"()\n]*[^ :'\"()\n.,]");
  int named = 0;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), path); it != std::sregex_iterator();
       ++it, named++)
    EXPECT_TRUE(fs::exists(it->str())) << it->str() << " is named but not there";
  EXPECT_GE(named, 6) << out;
}

} // namespace

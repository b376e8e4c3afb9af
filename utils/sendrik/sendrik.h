// The UDP console: prints every datagram that reaches a port, as a text
// line or a hex dump, and optionally appends it to "sendriklog.txt".
#pragma once

#include "ulmo/qnudpserver.h"

#include <string>

class QFile;

struct SendrikOptions {
  int port = 7000;
  bool hex = false;   // hex dumps instead of text lines
  bool log = false;   // append to sendriklog.txt
  bool usage = false; // no arguments were given
  bool help = false;  // -h or --help: the usage, and nothing listens
  std::string error;  // what is wrong with the command line, "" when nothing
};

// sendrik [port [hex [log]]]; "0" switches hex or log off, anything else on.
// The port is a number from 0 (the system chooses) to 65535.
SendrikOptions SendrikParseArgs(int argc, const char *const *argv);
// For -h or a bad command line: the banner and the usage (on standard error
// with the error before it); returns the exit status, 0 or 2.
int SendrikUsage(const SendrikOptions &options);

class Sendrik {
public:
  explicit Sendrik(const SendrikOptions &options);
  ~Sendrik();
  Sendrik(const Sendrik &) = delete;
  Sendrik &operator=(const Sendrik &) = delete;

  // Banner, usage, log file and server; false when the port can't be opened.
  bool Start();
  // Prints one waiting datagram (an empty one prints nothing); false when
  // none was waiting.
  bool Poll();
  // Waits at most ms for a datagram to arrive.
  void Wait(int ms);
  // The port listened on (the one the system chose for port 0).
  int GetPort() const;

  // Control bytes other than tab, line feed and carriage return print as
  // \xNN, so a datagram can't drive the terminal.
  void PrintText(const char *data, int n);
  void PrintHex(const unsigned char *data, int n);

private:
  void logLine(const char *text);

  SendrikOptions opt_;
  QNUDPServer *server_;
  QFile *logFile_;
  char buffer_[10000];
};

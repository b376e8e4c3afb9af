/*
 * Turns a command line into options, opens a UDP server and prints the datagrams that arrive.
 * Start has to run before Poll and Wait, which use the server it makes. Poll takes one datagram
 * into the shared buffer and passes it to PrintText or PrintHex, which both hand it to the log
 * before they print it. The next read reuses that buffer.
 */
#include "sendrik.h"

#include "ulmo/qnet.h"
#include "vendax/core/log.h"
#include "vendax/core/qfile.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

constexpr const char *LOG_NAME = "sendriklog.txt";
// The most bytes Poll asks for in hex mode; text mode asks for the whole buffer less one byte,
// 9999.
constexpr int HEX_MAX = 1500;
constexpr int PORT_MAX = 65535;

void PrintUsage(FILE *to) {
  fprintf(to, "Usage: sendrik <port> [hex] [log]\n");
  fprintf(to, "v1.3 added CR printing (no linefeed)\n");
}

// The length is checked first so that std::stoi can't overflow: five digits give at most 99999.
// Leading zeros count towards it, so "00080" passes as 80 and "000080" is refused.
bool IsPort(const std::string &text) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return std::stoi(text) <= PORT_MAX;
}

} // namespace

SendrikOptions SendrikParseArgs(int argc, const char *const *argv) {
  SendrikOptions o;
  if (argc < 2) {
    o.usage = true;
    return o;
  }
  const std::string port = argv[1];
  if (port == "-h" || port == "--help") {
    o.help = true;
    return o;
  }
  // Read before the check, so port is set even when error is: "abc" leaves 0 and "65536" leaves
  // 65536.
  o.port = atoi(argv[1]);
  if (argc > 2) o.hex = strcmp(argv[2], "0") != 0;
  if (argc > 3) o.log = strcmp(argv[3], "0") != 0;
  if (!IsPort(port))
    o.error = "'" + port + "' is not a port: a number from 0 to " + std::to_string(PORT_MAX);
  else if (argc > 4)
    o.error = "too many arguments";
  return o;
}

int SendrikUsage(const SendrikOptions &options) {
  printf("Sendrik v1.3\n");
  fflush(stdout);
  FILE *to = options.error.empty() ? stdout : stderr;
  if (!options.error.empty()) fprintf(to, "sendrik: %s\n", options.error.c_str());
  PrintUsage(to);
  fflush(to);
  return options.error.empty() ? 0 : 2;
}

Sendrik::Sendrik(const SendrikOptions &options)
    : opt_(options), server_(nullptr), logFile_(nullptr), buffer_{} {}

Sendrik::~Sendrik() {
  delete server_;
  delete logFile_;
}

bool Sendrik::Start() {
  printf("Sendrik v1.3\n");
  if (opt_.usage) PrintUsage(stdout);
  if (opt_.log) {
    logFile_ = new QFile(LOG_NAME, QFile::APPEND_TEXT);
    if (logFile_->IsOpen()) {
      char cwd[4096] = "";
      if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
      printf("Log file opened at: %s/%s \n", cwd, LOG_NAME);
    } else {
      qwarn("sendrik: can't open log file '%s'; going on without it", LOG_NAME);
      // A null logFile_ is what switches logging off: logLine returns at once on it.
      delete logFile_;
      logFile_ = nullptr;
    }
  }
  server_ = new QNUDPServer(opt_.port);
  bool open = server_->GetSocket()->IsOpen();
  // Port 0 lets the system choose one; the banner names the one it chose.
  printf("Opening UDP server at port %d\n", open ? GetPort() : opt_.port);
  fflush(stdout);
  if (!open)
    fprintf(stderr, "sendrik: can't listen on UDP port %d: %s\n", opt_.port,
            qnWinsockErrorName(qnGetLastError()));
  return open;
}

int Sendrik::GetPort() const {
  // Before Start, or when the port could not be opened, this is the port that was asked for.
  if (!server_ || !server_->GetSocket()->IsOpen()) return opt_.port;
  QNAddress a;
  server_->GetSocket()->GetLocalAddress(&a);
  return a.GetPort();
}

bool Sendrik::Poll() {
  // The server reads an empty datagram as nothing; the socket tells them
  // apart, and an empty one must not cost a wait while others queue up.
  pollfd p = {server_->GetSocket()->GetHandle(), POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  int n = 0;
  if (opt_.hex) {
    if (server_->Read(buffer_, HEX_MAX, &n))
      PrintHex(reinterpret_cast<unsigned char *>(buffer_), n);
  } else {
    if (server_->Read(buffer_, sizeof buffer_ - 1, &n)) PrintText(buffer_, n);
  }
  // True even when Read gave nothing, so a caller that waits only on false works through the queue
  // without a pause.
  return true;
}

void Sendrik::Wait(int ms) {
  pollfd p = {server_->GetSocket()->GetHandle(), POLLIN, 0};
  poll(&p, 1, ms);
}

void Sendrik::PrintText(const char *data, int n) {
  std::string text(data, size_t(n));
  text = text.c_str(); // the text ends at its first NUL
  // A trailing CR means "overwrite this line next time".
  char end = (!text.empty() && text.back() == '\r') ? '\r' : '\n';
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  // Logged before the control bytes become codes, so the file gets the bytes as they came, less
  // the line end.
  logLine(text.c_str());
  std::string shown;
  // The unsigned type matters: as a signed char, a UTF-8 byte such as 0xc3 would be negative and
  // pass the test for control bytes.
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) {
      char code[5];
      snprintf(code, sizeof code, "\\x%02x", c);
      shown += code;
    } else {
      shown += char(c);
    }
  }
  printf("%s%c", shown.c_str(), end);
  // A line that ends in CR has no line feed to push it out, so without the flush it could stay in
  // the buffer.
  fflush(stdout);
}

void Sendrik::PrintHex(const unsigned char *data, int n) {
  std::string text(reinterpret_cast<const char *>(data), size_t(n));
  // c_str() ends at the first NUL here: the five bytes "ab\0cd" are logged as "ab" but dumped in
  // full below.
  logLine(text.c_str());
  qmsg("%d bytes\n", n);
  std::string line;
  char part[64];
  snprintf(part, sizeof part, "Hex %p:", static_cast<const void *>(data));
  line += part;
  int i = 0;
  // Whole groups of eight share one format and the rest follow singly: ten bytes take one round
  // here and two in the loop below.
  for (; i + 8 <= n; i += 8) {
    snprintf(part, sizeof part, " %02x %02x %02x %02x %02x %02x %02x %02x", data[i], data[i + 1],
             data[i + 2], data[i + 3], data[i + 4], data[i + 5], data[i + 6], data[i + 7]);
    line += part;
  }
  for (; i < n; i++) {
    snprintf(part, sizeof part, " %02x", data[i]);
    line += part;
  }
  qmsg("%s\n", line.c_str());
}

void Sendrik::logLine(const char *text) {
  if (!logFile_) return;
  char stamp[64];
  time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  strftime(stamp, sizeof stamp, "%d-%m-%Y %H:%M:%S", &local);
  logFile_->WriteString(stamp);
  logFile_->WriteString(" : ");
  logFile_->WriteString(text);
  logFile_->WriteString("\n");
  // The program only ends when it is killed: every line must be on disk.
  logFile_->Flush();
}

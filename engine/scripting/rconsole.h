// The engine's console: a box of text lines over the 3-D view where every
// part of the engine prints (Printf), an input line with a history of 20
// commands, an optional log file below data/dump/, and remote access.
//
// Remote channels, all optional:
//   console socket  UDP on console.port: each datagram from the remote host
//                   is one command line; every console line goes back to it
//   query socket    UDP on console.port_mt, answered by the thread
//                   "ConsoleSocketMT" ("ping", "info"), also while the main
//                   thread is busy
//   console server  QNServer on console.port_server (10 clients): each
//                   message is a command line; every console line goes to all
//
// Both sockets listen on 127.0.0.1 unless console.host names a host beyond
// this machine. Only the remote host's datagrams are taken (the configured
// one, else the first sender), and answers go to the port the last one came
// from. The console server serves clients of that host alone (of this
// machine when console.host is empty). Remote lines run through
// vkExecRemoteCommand, which refuses the commands that are not remote-safe
// (rcommandtable.cpp).
//
// Index: lines, output and input (rconsole.cpp, rconsoleinput.cpp), remote
// channels and the query thread (rconsoleremote.cpp), painting and sliding
// (rconsolepaint.cpp).
#pragma once

#include "ulmo/qnaddress.h"
#include "vendax/core/log.h"
#include "vendax/core/qstring.h"
#include "vendax/image/qrect.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

class DTexFont;
class QComm;
class QEvent;
class QNServer;
class QNSocket;
class QThread;
class QTimer;

// The engine's version as the console and its reports give it.
extern const char *const VK_ENGINE_VERSION;

class RConsole {
public:
  enum {
    HIDDEN = 0x01, // with SLIDING_OUT: on its way out
    SLIDING_OUT = 0x02,
    SLIDING_IN = 0x04,
    AUTO_HIDE = 0x08, // autoHideMs is not 0
    ENABLED = 0x10,   // console.enable: Printf prints, the sockets exist
    INPUT_OPEN = 0x20,
    PAINTED = 0x40, // console.paint: lines are kept for display
  };
  enum {
    LINE_CHARS = 80,    // a line and its terminator
    MAX_LINES = 30,     // display lines 0..29
    HISTORY = 20,       // lines 30..49, entry 0 the newest
    PROMPT = 2,         // "> " or "? " at the start of the input line
    INPUT_LIMIT = 78,   // an input line stops growing at this length
    MAX_DATAGRAM = 255, // characters taken from one received datagram
    MAX_SERVER_CLIENTS = 10,
    QUERY_STOP_WAIT_MS = 2000,
  };

  // rect: x, y, width, height in virtual units; flags: the initial bits
  // (ENABLED and PAINTED from the settings).
  RConsole(const QRect &rect, int lineCount, int autoHideMs, const char *host, int port, int portMT,
           const char *logName, uint32_t flags);
  ~RConsole();
  RConsole(const RConsole &) = delete;
  RConsole &operator=(const RConsole &) = delete;

  void SetFont(DTexFont *f) { font_ = f; } // not owned
  bool AddNetworkServer(int port);

  void Printf(const char *fmt, ...) QPRINTF(2, 3); // only while enabled; 10239 characters
  void Alert(const char *fmt, ...) QPRINTF(2, 3);  // enables and shows; also a warning
  void AddText(const char *text);                  // the line output
  void SendRemote(const char *text);

  void Paint();
  void Show();
  void Hide();
  void UpdateSlide();

  void StartInput(int chatMode);
  bool OnKey(const QEvent *event); // true when the event was taken
  void ExecuteInput();

  // At most one remote command a call: the console socket's, else the
  // server's. out receives the socket's line.
  bool Poll(qstring *out = nullptr);
  bool ReadSocket(qstring *out = nullptr);
  bool ReadServer(qstring *out = nullptr);
  // The query thread's answer to text into reply (size bytes); false: none.
  static bool AnswerQuery(const char *text, char *reply, int size);

  const char *GetLastLine() const { return lines_[lineCount_ - 1]; }
  void SetLastLine(const char *text);
  bool IsEnabled() const { return flags_ & ENABLED; }
  void SetEnabled(bool on) { on ? flags_ |= ENABLED : flags_ &= ~uint32_t(ENABLED); }
  bool IsInputOpen() const { return flags_ & INPUT_OPEN; }

  // State, for the statistics pages and the tests.
  uint32_t GetFlags() const { return flags_; }
  int GetLineCount() const { return lineCount_; }
  const char *GetLine(int i) const { return lines_[i]; }                // display line
  const char *GetHistory(int i) const { return lines_[MAX_LINES + i]; } // entry 0 the newest
  int GetHistoryIndex() const { return historyIndex_; }
  int GetCursor() const { return cursor_; }
  int GetX() const { return x_; }
  int GetY() const { return y_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetSlideY() const { return slideY_; }
  const char *GetHost() const { return host_.GetCString(); }
  const QNAddress &GetRemoteAddress() const { return remoteAddress_; }
  int GetSocketPort() const; // the console socket's bound port, 0 without one
  int GetQueryPort() const;  // the query socket's bound port, 0 without one
  int GetServerPort() const; // the console server's bound port, 0 without one
  bool HasQueryThread() const { return threadMT_ != nullptr; }

  QComm *comm = nullptr; // lines printed here go to the manager's console

private:
  void ScrollLines();
  void CopyToLastLine(const char *text, int length);
  void EnterHistory(const char *text);
  void LoadHistory(int entry);
  void OpenRemote(int portMT);
  QNSocket *OpenUDP(int port);
  void OpenLog();
  void StopQueryThread();
  static void NetThread(void *link);
  bool IsAllowedPeer(const QNAddress &a) const;
  bool IsAllowedClient(int clientID);

  uint32_t flags_;
  int32_t chatMode_ = 0;
  char lines_[MAX_LINES + HISTORY][LINE_CHARS];
  int32_t historyIndex_ = -1;
  int32_t cursor_ = 0;
  int32_t x_, y_, width_, height_;
  int32_t slideY_;
  DTexFont *font_ = nullptr;
  int32_t lineCount_;
  int32_t autoHideMs_;
  QTimer *timer_ = nullptr;
  qstring host_;
  int32_t port_, portMT_;
  QNSocket *socket_ = nullptr;
  QNAddress remoteAddress_;
  QNServer *server_ = nullptr;
  int32_t serverPort_ = 0;
  QNSocket *socketMT_ = nullptr;
  QThread *threadMT_ = nullptr;
  FILE *logFile_ = nullptr;
  qstring logName_;
  // Where both sockets listen: 127.0.0.1, or any address for a host beyond
  // this machine (network order).
  uint32_t listenAddress_ = 0;
  // console.host as resolved at start (address 0: named but unknown); the
  // console server admits its clients by it.
  bool hostConfigured_ = false;
  QNAddress configuredHost_;
  struct QueryLink *queryLink_ = nullptr; // what the query thread was given
  // Lines printed on another thread (the physics thread's steps) wait here
  // for the console's own thread, which shows, logs and sends them.
  enum { HANDED_LINES = 32, HANDED_CHARS = 256 };
  std::thread::id owner_;
  std::mutex handedLock_;
  char handed_[HANDED_LINES][HANDED_CHARS];
  int32_t handedCount_ = 0, handedLost_ = 0;
  void TakeHandedLines();
};

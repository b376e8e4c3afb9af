// The console's construction and teardown, its line output and its log.
#include "engine/scripting/rconsole.h"

#include "engine/controls/devices/rinputcontrollers.h"
#include "engine/core/rcontext.h"
#include "engine/core/vkscreen.h"
#include "engine/scripting/rscriptinghooks.h"
#include "ulmo/qnserver.h"
#include "ulmo/qnsocket.h"
#include "vendax/core/qcomm.h"
#include "vendax/core/qdate.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qtimer.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>

const char *const VK_ENGINE_VERSION = "0.8.36";

namespace {

constexpr int PRINTF_BYTES = 10240, ALERT_BYTES = 1024;

// The line channel of the engine: lines reach the manager's console whether
// or not it is enabled.
void CommLine(const char *line) {
  if (RConsole *console = vkGetConsole()) console->AddText(line);
}

} // namespace

RConsole::RConsole(const QRect &rect, int lineCount, int autoHideMs, const char *host, int port,
                   int portMT, const char *logName, uint32_t flags)
    : flags_(flags), port_(port), portMT_(portMT), owner_(std::this_thread::get_id()) {
  memset(lines_, 0, sizeof lines_);
  x_ = int(vkScaleScreenX(float(rect.x)));
  width_ = int(vkScaleWidth(float(rect.width)));
  y_ = rect.y;
  slideY_ = y_;
  // At least one line: the input line and every print land on the last one.
  lineCount_ = std::clamp(lineCount, 1, int(MAX_LINES));
  height_ = int(vkScaleY(float(lineCount_ * 12 + 8)));
  autoHideMs_ = autoHideMs;
  if (autoHideMs_) flags_ |= AUTO_HIDE;
  host_ = host ? host : "";
  if (flags_ & ENABLED) OpenRemote(portMT_);
  logName_ = logName ? logName : "";
  if (logName_.IsNotEmpty()) OpenLog();
  timer_ = new QTimer();
  comm = new QComm(&CommLine);
}

RConsole::~RConsole() {
  if (flags_ & INPUT_OPEN) RKeyboardController::SetTyping(false);
  if (logFile_) {
    fprintf(logFile_, "-- Closing log normally at %s (%s) --\n", QGetDateString(),
            QGetTimeString());
    fclose(logFile_);
    logFile_ = nullptr;
  }
  StopQueryThread();
  delete server_;
  server_ = nullptr;
  delete timer_;
  timer_ = nullptr;
  qmsg("RConsole: delete socket\n");
  delete socket_;
  socket_ = nullptr;
  qmsg("RConsole: delete socketMT\n");
  delete socketMT_;
  socketMT_ = nullptr;
  delete comm;
  comm = nullptr;
}

void RConsole::OpenLog() {
  bool append = RCTX->info && RCTX->info->GetInt("console.log_append", 0);
  std::string path = std::string("data/dump/") + logName_.GetCString();
  qdbg("RConsole: opening log file (%s)%s", path.c_str(), append ? " (appending)" : "");
  logFile_ = fopen(path.c_str(), append ? "ab" : "wb");
  if (!logFile_) {
    qwarn("RConsole: failed to open log file");
    return;
  }
  fprintf(logFile_, "-- Console log started at %s (%s) --\n", QGetDateString(), QGetTimeString());
  fflush(logFile_);
}

void RConsole::Printf(const char *fmt, ...) {
  // Another thread's line is handed over whole; the console's own thread
  // decides then whether it shows.
  if (std::this_thread::get_id() == owner_ && !(flags_ & ENABLED)) return;
  char text[PRINTF_BYTES];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  AddText(text);
}

void RConsole::Alert(const char *fmt, ...) {
  flags_ |= ENABLED | PAINTED;
  char text[ALERT_BYTES];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  AddText(text);
  qwarn("%s", text);
}

void RConsole::AddText(const char *text) {
  if (std::this_thread::get_id() != owner_) {
    std::lock_guard<std::mutex> lock(handedLock_);
    if (handedCount_ < HANDED_LINES)
      snprintf(handed_[handedCount_++], HANDED_CHARS, "%s", text);
    else
      handedLost_++;
    return;
  }
  // While a line is typed, other output would land on the input line.
  if (flags_ & INPUT_OPEN) return;
  if (logFile_) {
    fprintf(logFile_, "[%s] %s", QGetTimeString("%H:%M:%S"), text);
    fflush(logFile_); // a crash must not lose what led to it
  }
  SendRemote(text);
  if (!(flags_ & PAINTED)) return;
  // A newline ends a line only when at least two characters follow it, so a
  // text ending in a newline keeps it on its last line.
  const char *p = text;
  for (const char *nl = strchr(p, '\n'); nl && nl[1] && nl[2]; nl = strchr(p, '\n')) {
    ScrollLines();
    CopyToLastLine(p, int(nl - p));
    p = nl + 1;
  }
  ScrollLines();
  CopyToLastLine(p, int(strlen(p)));
  if (flags_ & AUTO_HIDE) {
    if ((flags_ & (HIDDEN | SLIDING_OUT)) && !(flags_ & SLIDING_IN))
      Show();
    else if (!(flags_ & SLIDING_IN))
      timer_->Restart(); // the delay counts from the last line
  }
}

void RConsole::ScrollLines() {
  for (int i = 0; i < lineCount_ - 1; i++) memcpy(lines_[i], lines_[i + 1], LINE_CHARS);
}

void RConsole::CopyToLastLine(const char *text, int length) {
  length = std::min(length, LINE_CHARS - 1);
  char *last = lines_[lineCount_ - 1];
  memmove(last, text, size_t(length));
  last[length] = 0;
}

void RConsole::SetLastLine(const char *text) { CopyToLastLine(text, int(strlen(text))); }

void RConsole::TakeHandedLines() {
  char lines[HANDED_LINES][HANDED_CHARS];
  int count, lost;
  {
    std::lock_guard<std::mutex> lock(handedLock_);
    count = handedCount_;
    lost = handedLost_;
    memcpy(lines, handed_, sizeof lines[0] * size_t(count));
    handedCount_ = handedLost_ = 0;
  }
  if (!(flags_ & ENABLED)) return;
  for (int i = 0; i < count; i++) AddText(lines[i]);
  if (lost) Printf("(%d lines from the physics thread not shown)\n", lost);
}

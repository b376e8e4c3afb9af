// The console's construction and teardown, its line output and its log.
#include "engine/scripting/rconsole.h"

#include "engine/controls/rinputcontrollers.h"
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

namespace {

constexpr int PRINTF_BYTES = 10240, ALERT_BYTES = 1024;

// The line channel of the engine: lines reach the manager's console whether
// or not it is enabled.
void CommLine(const char *line) {
  if (RConsole *console = vkGetConsole()) console->AddText(line);
}

} // namespace

RConsole::RConsole(const QRect &rect, int lineCount_, int autoHideMs_, const char *host_,
                   int port_, int portMT_, const char *logName_, uint32_t flags_)
    : flags(flags_), port(port_), portMT(portMT_) {
  memset(lines, 0, sizeof lines);
  x = int(vkScaleScreenX(float(rect.x)));
  width = int(vkScaleWidth(float(rect.width)));
  y = rect.y;
  slideY = y;
  // At least one line: the input line and every print land on the last one.
  lineCount = std::clamp(lineCount_, 1, int(MAX_LINES));
  height = int(vkScaleY(float(lineCount * 12 + 8)));
  autoHideMs = autoHideMs_;
  if (autoHideMs) flags |= AUTO_HIDE;
  host = host_ ? host_ : "";
  if (flags & ENABLED) OpenRemote(portMT);
  logName = logName_ ? logName_ : "";
  if (logName.IsNotEmpty()) OpenLog();
  timer = new QTimer();
  comm = new QComm(&CommLine);
}

RConsole::~RConsole() {
  if (flags & INPUT_OPEN) RKeyboardController::SetTyping(false);
  if (logFile) {
    fprintf(logFile, "-- Closing log normally at %s (%s) --\n", QGetDateString(),
            QGetTimeString());
    fclose(logFile);
    logFile = nullptr;
  }
  StopQueryThread();
  delete server;
  server = nullptr;
  delete timer;
  timer = nullptr;
  qmsg("RConsole: delete socket\n");
  delete socket;
  socket = nullptr;
  qmsg("RConsole: delete socketMT\n");
  delete socketMT;
  socketMT = nullptr;
  delete comm;
  comm = nullptr;
}

void RConsole::OpenLog() {
  bool append = RCTX->info && RCTX->info->GetInt("console.log_append", 0);
  std::string path = std::string("data/dump/") + logName.GetCString();
  qdbg("RConsole: opening log file (%s)%s", path.c_str(), append ? " (appending)" : "");
  logFile = fopen(path.c_str(), append ? "ab" : "wb");
  if (!logFile) {
    qwarn("RConsole: failed to open log file");
    return;
  }
  fprintf(logFile, "-- Console log started at %s (%s) --\n", QGetDateString(), QGetTimeString());
  fflush(logFile);
}

void RConsole::Printf(const char *fmt, ...) {
  if (!(flags & ENABLED)) return;
  char text[PRINTF_BYTES];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  AddText(text);
}

void RConsole::Alert(const char *fmt, ...) {
  flags |= ENABLED | PAINTED;
  char text[ALERT_BYTES];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  AddText(text);
  qwarn("%s", text);
}

void RConsole::AddText(const char *text) {
  // While a line is typed, other output would land on the input line.
  if (flags & INPUT_OPEN) return;
  if (logFile) {
    fprintf(logFile, "[%s] %s", QGetTimeString("%H:%M:%S"), text);
    fflush(logFile); // a crash must not lose what led to it
  }
  SendRemote(text);
  if (!(flags & PAINTED)) return;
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
  if (flags & AUTO_HIDE) {
    if ((flags & (HIDDEN | SLIDING_OUT)) && !(flags & SLIDING_IN))
      Show();
    else if (!(flags & SLIDING_IN))
      timer->Restart(); // the delay counts from the last line
  }
}

void RConsole::ScrollLines() {
  for (int i = 0; i < lineCount - 1; i++) memcpy(lines[i], lines[i + 1], LINE_CHARS);
}

void RConsole::CopyToLastLine(const char *text, int length) {
  length = std::min(length, LINE_CHARS - 1);
  char *last = lines[lineCount - 1];
  memmove(last, text, size_t(length));
  last[length] = 0;
}

void RConsole::SetLastLine(const char *text) { CopyToLastLine(text, int(strlen(text))); }

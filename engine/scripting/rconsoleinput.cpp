// The console's input line: the last display line, opened by StartInput
// with its prompt, edited by OnKey and confirmed by ExecuteInput, with a
// history of the last 20 commands.
#include "engine/scripting/rconsole.h"

#include "engine/controls/devices/rinputcontrollers.h"
#include "engine/scripting/rscriptinghooks.h"
#include "engine/scripting/vkexeccommand.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int COMMAND_CHARS = 255; // of a confirmed line that is run

// At most size - 1 characters of text, terminated.
void CopyCut(char *to, int size, const char *text) {
  size_t n = strnlen(text, size_t(size - 1));
  memmove(to, text, n);
  to[n] = 0;
}

} // namespace

void RConsole::StartInput(int mode) {
  flags_ |= ENABLED | PAINTED;
  chatMode_ = mode;
  if (flags_ & (HIDDEN | SLIDING_OUT)) Show();
  Printf(chatMode_ ? "? " : "> ");
  flags_ |= INPUT_OPEN;
  RKeyboardController::SetTyping(true); // the keys type, they don't drive
  historyIndex_ = -1;
  cursor_ = PROMPT;
}

bool RConsole::OnKey(const QEvent *event) {
  if (!(flags_ & INPUT_OPEN)) return false;
  if (event->type == QEVENT_KEY_RELEASE) return true;
  if (event->type != QEVENT_KEY_PRESS) return false;
  char *line = lines_[lineCount_ - 1];
  int length = int(strlen(line));
  cursor_ = std::clamp(int(cursor_), std::min(int(PROMPT), length), length);
  bool typed = false, convert = false;
  char confirmed[LINE_CHARS] = "";
  switch (event->key) {
    case QK_BACKSPACE:
      if (cursor_ > PROMPT) {
        memmove(line + cursor_ - 1, line + cursor_, size_t(length - cursor_ + 1));
        cursor_--;
      }
      typed = true;
      break;
    case QK_ENTER:
      memcpy(confirmed, line, sizeof confirmed);
      ExecuteInput();
      typed = true;
      break;
    case QK_LEFT:
      if (cursor_ > PROMPT) {
        cursor_--;
        typed = true;
      } else {
        convert = true;
      }
      break;
    case QK_RIGHT:
      if (cursor_ < length) {
        cursor_++;
        typed = true;
      } else {
        convert = true;
      }
      break;
    case QK_UP:
      if (historyIndex_ < HISTORY - 1) {
        historyIndex_++;
        if (GetHistory(historyIndex_)[0])
          LoadHistory(historyIndex_);
        else
          historyIndex_--;
      }
      convert = true;
      break;
    case QK_DOWN:
      if (historyIndex_ <= 0) {
        line[std::min(length, int(PROMPT))] = 0;
        cursor_ = std::min(length, int(PROMPT));
        historyIndex_ = -1;
      } else {
        historyIndex_--;
        LoadHistory(historyIndex_);
      }
      convert = true;
      break;
    case QK_DELETE:
      if (cursor_ >= PROMPT && cursor_ < length)
        memmove(line + cursor_, line + cursor_ + 1, size_t(length - cursor_));
      convert = true;
      break;
    default:
      convert = true;
      break;
  }
  if (convert) {
    // Up, Down and Delete type nothing themselves; the conversion finds
    // no character for them.
    int c = static_cast<unsigned char>(QKeyToASCII(event->key));
    if (c < 32 || c > 126) return true;
    length = int(strlen(line));
    if (length < INPUT_LIMIT) {
      memmove(line + cursor_ + 1, line + cursor_, size_t(length - cursor_ + 1));
      line[cursor_++] = char(c);
    }
    typed = true;
  }
  // The remote host watches the line being typed; on Enter it sees the
  // line that was confirmed, not what the command printed after it.
  if (typed && socket_ && host_.IsNotEmpty()) SendRemote(confirmed[0] ? confirmed : line);
  return true;
}

void RConsole::ExecuteInput() {
  flags_ &= ~uint32_t(INPUT_OPEN);
  RKeyboardController::SetTyping(false);
  cursor_ = 0;
  const char *line = lines_[lineCount_ - 1];
  if (strlen(line) <= size_t(PROMPT)) return;
  char text[COMMAND_CHARS + 1];
  CopyCut(text, sizeof text, line + PROMPT);
  if (chatMode_ == 0) {
    vkExecCommand(text);
    EnterHistory(text);
  } else {
    vkScriptingLinks().SendChat(text);
  }
}

void RConsole::EnterHistory(const char *text) {
  memmove(lines_[MAX_LINES + 1], lines_[MAX_LINES], size_t(HISTORY - 1) * LINE_CHARS);
  CopyCut(lines_[MAX_LINES], LINE_CHARS, text);
}

void RConsole::LoadHistory(int entry) {
  char *line = lines_[lineCount_ - 1];
  CopyCut(line + PROMPT, LINE_CHARS - PROMPT, GetHistory(entry));
  cursor_ = int(strlen(line));
}

// The console's input line: the last display line, opened by StartInput
// with its prompt, edited by OnKey and confirmed by ExecuteInput, with a
// history of the last 20 commands.
#include "engine/scripting/rconsole.h"

#include "engine/controls/rinputcontrollers.h"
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
  flags |= ENABLED | PAINTED;
  chatMode = mode;
  if (flags & (HIDDEN | SLIDING_OUT)) Show();
  Printf(chatMode ? "? " : "> ");
  flags |= INPUT_OPEN;
  RKeyboardController::SetTyping(true); // the keys type, they don't drive
  historyIndex = -1;
  cursor = PROMPT;
}

bool RConsole::OnKey(const QEvent *event) {
  if (!(flags & INPUT_OPEN)) return false;
  if (event->type == QEVENT_KEY_RELEASE) return true;
  if (event->type != QEVENT_KEY_PRESS) return false;
  char *line = lines[lineCount - 1];
  int length = int(strlen(line));
  cursor = std::clamp(int(cursor), std::min(int(PROMPT), length), length);
  bool typed = false, convert = false;
  char confirmed[LINE_CHARS] = "";
  switch (event->key) {
  case QK_BACKSPACE:
    if (cursor > PROMPT) {
      memmove(line + cursor - 1, line + cursor, size_t(length - cursor + 1));
      cursor--;
    }
    typed = true;
    break;
  case QK_ENTER:
    memcpy(confirmed, line, sizeof confirmed);
    ExecuteInput();
    typed = true;
    break;
  case QK_LEFT:
    if (cursor > PROMPT) {
      cursor--;
      typed = true;
    } else {
      convert = true;
    }
    break;
  case QK_RIGHT:
    if (cursor < length) {
      cursor++;
      typed = true;
    } else {
      convert = true;
    }
    break;
  case QK_UP:
    if (historyIndex < HISTORY - 1) {
      historyIndex++;
      if (GetHistory(historyIndex)[0])
        LoadHistory(historyIndex);
      else
        historyIndex--;
    }
    convert = true;
    break;
  case QK_DOWN:
    if (historyIndex <= 0) {
      line[std::min(length, int(PROMPT))] = 0;
      cursor = std::min(length, int(PROMPT));
      historyIndex = -1;
    } else {
      historyIndex--;
      LoadHistory(historyIndex);
    }
    convert = true;
    break;
  case QK_DELETE:
    if (cursor >= PROMPT && cursor < length)
      memmove(line + cursor, line + cursor + 1, size_t(length - cursor));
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
      memmove(line + cursor + 1, line + cursor, size_t(length - cursor + 1));
      line[cursor++] = char(c);
    }
    typed = true;
  }
  // The remote host watches the line being typed; on Enter it sees the
  // line that was confirmed, not what the command printed after it.
  if (typed && socket && host.IsNotEmpty()) SendRemote(confirmed[0] ? confirmed : line);
  return true;
}

void RConsole::ExecuteInput() {
  flags &= ~uint32_t(INPUT_OPEN);
  RKeyboardController::SetTyping(false);
  cursor = 0;
  const char *line = lines[lineCount - 1];
  if (strlen(line) <= size_t(PROMPT)) return;
  char text[COMMAND_CHARS + 1];
  CopyCut(text, sizeof text, line + PROMPT);
  if (chatMode == 0) {
    vkExecCommand(text);
    EnterHistory(text);
  } else if (const RScriptingHooks *h = vkGetScriptingHooks(); h && h->sendChat) {
    h->sendChat(text);
  }
}

void RConsole::EnterHistory(const char *text) {
  memmove(lines[MAX_LINES + 1], lines[MAX_LINES], size_t(HISTORY - 1) * LINE_CHARS);
  CopyCut(lines[MAX_LINES], LINE_CHARS, text);
}

void RConsole::LoadHistory(int entry) {
  char *line = lines[lineCount - 1];
  CopyCut(line + PROMPT, LINE_CHARS - PROMPT, GetHistory(entry));
  cursor = int(strlen(line));
}

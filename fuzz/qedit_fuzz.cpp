// Any sequence of keys, typed and pasted text, jumps, searches and pointer
// drags leaves a text field's text terminated inside its buffer and its
// cursor, view and selection inside the text.
#include "vendax/app/qedit.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"
#include "vendax/core/log.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Quiet(const char *) {}

// Aborts, which the fuzzer records as a crash, once the field breaks a rule. strnlen stops at
// GetSize(), so a lost terminator is caught without scanning past the buffer. The cursor and view
// may equal end, the position just after the last character. Selection bounds are compared only
// while a selection exists.
void Check(QEdit &e) {
  const char *t = e.GetText();
  size_t len = strnlen(t, size_t(e.GetSize()));
  if (len >= size_t(e.GetSize())) abort();
  const char *end = t + len;
  const char *c = e.GetCursorPointer();
  if (c < t || c > end || e.GetView() < t || e.GetView() > end) abort();
  if (e.HasSelection() && (e.GetSelectionStart() < t || e.GetSelectionEnd() > end)) abort();
}

void Send(QEdit &e, int type, int key, int x = 0, int y = 0) {
  QEvent ev;
  ev.type = type, ev.key = key, ev.x = x, ev.y = y, ev.target = &e;
  e.Event(&ev);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = [] {
    qwarn_set_output(&Quiet);
    qerr_set_output(&Quiet);
    QEventInit();
    return true;
  }();
  (void)ready;
  if (size < 5) return 0;
  int flags = (data[0] | data[1] << 8) & 0x1FFF;
  // One byte gives sizes from 1 to 256, so the smallest buffer has room for the terminator alone.
  int bufferSize = 1 + data[2];
  int rows = 1 + data[3] % 8;
  int state = data[4] & (QEdit::AUTO_INDENT | QEdit::TAB_SPACES);
  data += 5, size -= 5;
  // The starting text runs to the first zero byte, which is then skipped, and the remainder
  // becomes operations. Without a zero byte the text takes the whole input and no operation runs.
  const uint8_t *nul = static_cast<const uint8_t *>(memchr(data, 0, size));
  size_t textLen = nul ? size_t(nul - data) : size;
  std::string start(reinterpret_cast<const char *>(data), textLen);
  data += textLen, size -= textLen;
  if (size) data++, size--;

  QRect r{0, 0, 200, rows * 16 + 8};
  QEdit e(nullptr, &r, bufferSize, start.c_str(), flags);
  e.SetState(state);
  Send(e, QEVENT_FOCUS_IN, 0);
  Check(e);
  const int mods[4] = {0, QKEY_SHIFT, QKEY_CTRL, QKEY_SHIFT | QKEY_CTRL};
  while (size >= 3) {
    int op = data[0], a = data[1], b = data[2];
    data += 3, size -= 3;
    switch (op % 8) {
      case 0:
      case 1:
      case 2:
        // The low two bits of b pick a row of mods and bit 2 adds Alt: b = 6 gives Ctrl with Alt.
        Send(e, QEVENT_KEY_PRESS, a | mods[b & 3] | (b & 4 ? QKEY_ALT : 0));
        break;
      case 3: {
        std::string t(size_t(b % 12), char(a));
        if ((a & 1) && !t.empty()) t[t.size() / 2] = '\n';
        e.InsertText(t.c_str(), a & 2);
        break;
      }
      case 4:
        // The + 1 makes the end of the text a reachable target and keeps the modulo from dividing
        // by zero when the text is empty.
        e.Goto(e.GetText() + a % (strlen(e.GetText()) + 1));
        break;
      case 5: {
        // Setting bit 0x20 keeps both bytes non-zero, so the needle is two characters long
        // whatever a and b are.
        char needle[3] = {char(a | 0x20), char(b | 0x20), 0};
        e.Find(needle, b & 4);
        break;
      }
      case 6:
        Send(e, QEVENT_BUTTON_PRESS, 1, a, b);
        Send(e, QEVENT_MOTION, 0, b, a);
        Send(e, QEVENT_BUTTON_RELEASE, 1);
        break;
      default:
        if (a & 1)
          e.SetText(std::string(size_t(b % 40), char('a' + a % 26)).c_str());
        else if (a & 2)
          e.DeleteSelection();
        else if (a & 4)
          e.ScrollTo(b % 10);
        else
          e.SelectAll();
    }
    Check(e);
  }
  // The queue outlives this call but e doesn't, so events left here would carry over into the next
  // input.
  while (QEventCount() > 0) {
    QEvent ev;
    QEventNext(&ev);
  }
  return 0;
}

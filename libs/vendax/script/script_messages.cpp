/*
 * Collects compile messages for the host. Add formats each one and asks the source where reading
 * stands, GetText turns the list into lines, and MaxLevel lets the caller decide whether to stop.
 * The list owns its messages, and Truncate is what frees them.
 */
#include "vendax/script/script_messages.h"

#include <cstdarg>
#include <cstdio>

qstring GetMessageLevelName(int level) {
  switch (level) {
    case QSMSG_WARN:
      return "WARN";
    case QSMSG_ERROR:
      return "ERROR";
    case QSMSG_FATAL:
      return "FATAL";
    default:
      return "NONE";
  }
}

void QScriptMessages::Add(int level, const char *format, ...) {
  char text[10240];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 10239 characters, as the last byte holds the terminating zero.
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (level < 1) {
    qwarn("Can't add non-error. '%s'\n", text);
    return;
  }
  auto *m = new QScriptMessage;
  m->level = level;
  m->text = text;
  int line = 0;
  qstring file;
  if (source_ && source_->GetMessagePlace(line, file)) {
    m->line = line + 1;
    m->file = file;
  }
  messages_.push_back(m);
}

int QScriptMessages::MaxLevel() const {
  int level = 0;
  for (const QScriptMessage *m : messages_)
    if (m->level > level) level = m->level;
  return level;
}

void QScriptMessages::Clear() { Truncate(0); }

void QScriptMessages::Truncate(int count) {
  if (count < 0) count = 0;
  while (int(messages_.size()) > count) {
    delete messages_.back();
    messages_.pop_back();
  }
}

void QScriptMessages::GetText(qstring &out) const {
  out = "";
  for (const QScriptMessage *m : messages_) {
    out += GetMessageLevelName(m->level);
    out += " : ";
    out += m->text;
    out += " line ";
    out += m->line;
    out += " in ";
    out += m->file;
    out += "\n";
  }
}

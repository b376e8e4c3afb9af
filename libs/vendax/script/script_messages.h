// The compiler's messages: each with a level, the 1-based line of the token
// being read and the file being read when it was added. The host reads them
// as text lines: "ERROR : <text> line <n> in <file>\n".
#pragma once

#include "vendax/core/log.h"
#include "vendax/core/qstring.h"

#include <vector>

enum QScriptMessageLevel {
  QSMSG_WARN = 1,
  QSMSG_ERROR = 2,
  QSMSG_FATAL = 3,
};

// "WARN", "ERROR", "FATAL"; "NONE" for any other level.
qstring GetMessageLevelName(int level);

struct QScriptMessage {
  int level = 0;
  int line = 0; // from 1
  qstring file = "NONE";
  qstring text;
};

// Where the compiler is reading: its parser answers for the current token.
class QScriptMessageSource {
public:
  virtual ~QScriptMessageSource() = default;
  // The current token's line (from 0) and file; false when no file is read.
  virtual bool GetMessagePlace(int &line, qstring &file) const = 0;
};

class QScriptMessages {
public:
  explicit QScriptMessages(const QScriptMessageSource *source = nullptr) : source_(source) {}
  ~QScriptMessages() { Clear(); }
  QScriptMessages(const QScriptMessages &) = delete;
  QScriptMessages &operator=(const QScriptMessages &) = delete;

  // Formats into at most 10240 characters; a level below 1 is refused with
  // a warning and nothing is stored.
  void Add(int level, const char *format, ...) QPRINTF(3, 4);
  int MaxLevel() const; // 0 when empty
  int Count() const { return int(messages_.size()); }
  void Clear();
  void Truncate(int count); // drops the messages after the first count
  void GetText(qstring &out) const;
  const QScriptMessage *Get(int i) const { return messages_[size_t(i)]; }

private:
  const QScriptMessageSource *source_;
  std::vector<QScriptMessage *> messages_;
};

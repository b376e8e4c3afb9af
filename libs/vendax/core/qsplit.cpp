/*
 * Cuts a text into entries of a key and a value, held in two parallel arrays that grow ten at a
 * time. A constructor picks the delimiters and one of three scanners: words, fields or ampersand
 * pairs. Each scanner fills entry count_ and grows the arrays as soon as they are full, so a blank
 * entry is ready for the next piece. The command line functions keep one QSplit and copies of its
 * words in file-level variables without a lock, so they are for one thread at a time.
 */
#include "vendax/core/qsplit.h"

#include "vendax/core/eval.h"
#include "vendax/core/log.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int GROW_BY = 10;
constexpr int MAX_CMD_ARGS = 20;

const qstring &EmptyString() {
  static const qstring empty("");
  return empty;
}

QSplit *cmdSplit;
// The program name, up to 20 words and the closing null take 22 places.
char *cmdArgv[MAX_CMD_ARGS + 2];
char progName[] = "theprog.exe";

} // namespace

QSplit::QSplit(const char *text, const char *delimiters)
    : count_(0), flags_(0), capacity_(0), keys_(nullptr), values_(nullptr) {
  Grow();
  SplitWords(text, delimiters ? delimiters : "");
}

QSplit::QSplit(const char *text, int type, int flags)
    : count_(0), flags_(flags), capacity_(0), keys_(nullptr), values_(nullptr) {
  Grow();
  switch (type) {
    case WORDS:
      Split(text, " \t\n");
      break;
    case AMPERSAND:
      SplitAmpersand(text);
      break;
    case SEMICOLON:
      Split(text, ";");
      break;
    case TABS:
      Split(text, "\t\n");
      break;
    case SLASH:
      Split(text, "/");
      break;
    default:
      qwarn("QSplit: unknown split type %d", type);
      break;
  }
}

QSplit::~QSplit() {
  for (int i = 0; i < capacity_; i++) {
    delete keys_[i];
    delete values_[i];
  }
  delete[] keys_;
  delete[] values_;
}

void QSplit::Grow() {
  int n = capacity_ + GROW_BY;
  qstring **k = new qstring *[n];
  qstring **v = new qstring *[n];
  for (int i = 0; i < capacity_; i++) {
    k[i] = keys_[i];
    v[i] = values_[i];
  }
  // New entries get their strings at once, so Add can assign through the pointer without a test.
  // The destructor therefore deletes up to capacity_, not count_.
  for (int i = capacity_; i < n; i++) {
    k[i] = new qstring("");
    v[i] = new qstring("");
  }
  delete[] keys_;
  delete[] values_;
  keys_ = k;
  values_ = v;
  capacity_ = n;
}

void QSplit::Add(const char *piece, size_t len) {
  if (len > size_t(MAX_PIECE)) len = MAX_PIECE;
  *values_[count_] = std::string(piece, len).c_str();
  if (++count_ >= capacity_) Grow();
}

void QSplit::Split(const char *text, const char *delimiters) {
  if (flags_ & FIELDS)
    SplitFields(text, delimiters);
  else
    SplitWords(text, delimiters);
}

// With no delimiters at all, a text that isn't empty becomes one piece.
void QSplit::SplitWords(const char *text, const char *delimiters) {
  if (!text) return;
  const char *p = text;
  for (;;) {
    p += strspn(p, delimiters);
    if (!*p) return;
    size_t len = strcspn(p, delimiters);
    Add(p, len);
    p += len;
  }
}

// Neighbouring delimiters enclose an empty field: "a;;b" cut at ";" gives "a", "" and "b", where
// SplitWords gives only "a" and "b".
void QSplit::SplitFields(const char *text, const char *delimiters) {
  if (!text) return;
  const char *p = text;
  for (;;) {
    size_t len = strcspn(p, delimiters);
    // The last field has no delimiter after it; kept unless it is empty.
    if (!p[len]) {
      if (len) Add(p, len);
      return;
    }
    Add(p, len);
    p += len + 1;
  }
}

void QSplit::SplitAmpersand(const char *text) {
  if (!text) return;
  const char *p = text;
  // Without this skip a leading '&' would make an empty first entry and a warning.
  if (*p == '&') p++;
  for (;;) {
    size_t len = strcspn(p, "&");
    bool last = !p[len];
    if (last && !len) break;
    std::string part(p, len);
    // Only the first '=' divides, so "a=b=c" gives key "a" and value "b=c". A part without one
    // becomes a key with an empty value.
    size_t eq = part.find('=');
    if (eq == std::string::npos) {
      qwarn("QSplit:SplitAmpersand; no '=' in arg '%s'\n", part.c_str());
      *keys_[count_] = part.c_str();
    } else {
      // Decoding never lengthens a text, so the part's size plus a terminator is enough.
      std::string decoded(part.size() + 1, '\0');
      QURLDecode(part.c_str() + eq + 1, decoded.data());
      *keys_[count_] = part.substr(0, eq).c_str();
      *values_[count_] = decoded.c_str();
    }
    if (++count_ >= capacity_) Grow();
    if (last) break;
    p += len + 1;
  }
}

const qstring &QSplit::GetArg(int i) const {
  if (i < 0 || i >= count_) return EmptyString();
  return *values_[i];
}

int QSplit::GetInt(int i) const { return Eval(GetArg(i).GetCString()); }

double QSplit::GetFloat(int i) const { return atof(GetArg(i).GetCString()); }

const char *QSplit::GetKey(int i) const {
  if (i < 0 || i >= count_) return nullptr;
  return keys_[i]->GetCString();
}

const qstring &QSplit::GetValue(const char *key) const {
  for (int i = 0; key && i < count_; i++)
    if (!strcmp(keys_[i]->GetCString(), key)) return *values_[i];
  return EmptyString();
}

int QSplit::GetInt(const char *key) const { return Eval(GetValue(key).GetCString()); }

bool QSplit::GetBool(const char *key) const { return GetInt(key) == 1; }

char **QSplitCmdLine(const char *commandLine, int *argc) {
  // The copies of an earlier call go too.
  QSplitCmdLineFree();
  cmdSplit = new QSplit(commandLine, " \t\n");
  int n = cmdSplit->GetCount();
  if (n > MAX_CMD_ARGS) {
    qwarn("QSplitCmdLine: more args than space (%d found, max=%d)", n, MAX_CMD_ARGS);
    n = MAX_CMD_ARGS;
  }
  cmdArgv[0] = progName;
  for (int i = 0; i < n; i++) cmdArgv[i + 1] = strdup(cmdSplit->GetArg(i).GetCString());
  cmdArgv[n + 1] = nullptr;
  if (argc) *argc = n + 1;
  return cmdArgv;
}

void QSplitCmdLineFree() {
  // Entry 0 points at the static progName and must not be freed. Setting the others to null lets
  // this run twice, or before any split.
  for (int i = 1; i <= MAX_CMD_ARGS; i++) {
    free(cmdArgv[i]);
    cmdArgv[i] = nullptr;
  }
  delete cmdSplit;
  cmdSplit = nullptr;
}

void QURLDecode(const char *text, char *buffer) {
  char *out = buffer;
  for (const char *p = text ? text : ""; *p; p++) {
    if (*p == '+') {
      *out++ = ' ';
    } else if (*p == '%') {
      if (!p[1] || !p[2]) break;
      // For "%41" this builds "0x41", which Eval turns into the byte's value.
      char hex[5] = {'0', 'x', p[1], p[2], 0};
      *out++ = char(Eval(hex));
      p += 2;
    } else {
      *out++ = *p;
    }
  }
  *out = 0;
}

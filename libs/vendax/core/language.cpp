/*
 * Loads translated texts from a language file into two parallel arrays and finds them again by
 * slot number or by a linear search for the key. Open picks a line reader by type_; the readers
 * fill slots from count_ upward, and lookups see only the slots below count_. A missing key is
 * handed to the fallback table, and a lookup that fails everywhere still returns a printable text.
 */
#include "vendax/core/language.h"

#include "vendax/core/log.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qinfo.h"

#include <cstring>
#include <string>

namespace {

constexpr int LINE_SIZE = 1024;
constexpr int MISSING_SIZE = 1024;

void cutLineEnd(char *s) {
  size_t n = strlen(s);
  while (n > 0 && (s[n - 1] == '\r' || s[n - 1] == '\n')) s[--n] = 0;
}

} // namespace

QLanguage::QLanguage() : type_(0), spare_(0), count_(0), fallback_(nullptr) {}

QLanguage::QLanguage(const char *name, int fileType)
    : type_(fileType), spare_(0), count_(0), fileName_(name), fallback_(nullptr) {
  Open();
}

QLanguage::QLanguage(QInfo &info)
    : type_(0), spare_(0), count_(0), fileName_(info.GetFileName()), fallback_(nullptr) {
  qwarn("QInfo &info NYI");
}

// type_ becomes 0, which Open rejects, so a reset table can't be loaded again. Use Clear before a
// reload, because Open appends to the slots already filled.
void QLanguage::Reset() {
  type_ = 0;
  spare_ = 0;
  count_ = 0;
  fallback_ = nullptr;
}

void QLanguage::Clear() { count_ = 0; }

void QLanguage::SetFallback(QLanguage *language) { fallback_ = language; }

void QLanguage::store(const qstring &key, const qstring &text) {
  if (count_ >= MAX_STRINGS) {
    qwarn("QLanguage:Open(); too many strings in '%s'", fileName_.GetCString());
    // For the 1001st entry count_ goes from 1000 to 999, slot 999 is overwritten and count_ ends
    // at 1000 again.
    count_ = MAX_STRINGS - 1;
  }
  keys_[count_] = key;
  texts_[count_] = text;
  count_++;
}

bool QLanguage::usable(QFile &f) const { return !f.IsEOF(); }

bool QLanguage::Open() {
  QFile f(fileName_.GetCString(), QFile::READ);
  if (!f.IsOpen()) return false;
  switch (type_) {
    case 1:
      loadLines(f);
      break;
    case 2:
      loadTree(f);
      break;
    case 3:
      LoadTextFile(f);
      break;
    default:
      qwarn("QLanguage:Open(); bad type (%d)", type_);
      return false;
  }
  return true;
}

void QLanguage::loadLines(QFile &f) {
  char line[LINE_SIZE];
  for (;;) {
    f.ReadLine(line, LINE_SIZE);
    if (!usable(f)) break;
    cutLineEnd(line);
    if (count_ >= MAX_STRINGS) {
      qwarn("QLanguage:Open(); too many strings in '%s'", fileName_.GetCString());
      count_ = MAX_STRINGS - 1;
    }
    texts_[count_++] = line;
  }
}

// From the lines 'menu', '{', '  open=Open file' the first sets the prefix and the third gives the
// key 'menu.open' with the text 'Open file'. Prefixes don't nest: a new one replaces the last, and
// an empty line clears it.
void QLanguage::loadTree(QFile &f) {
  char line[LINE_SIZE];
  qstring prefix;
  for (;;) {
    f.ReadLine(line, LINE_SIZE);
    if (!usable(f)) break;
    cutLineEnd(line);
    const char *p = line;
    while (*p == ' ') p++;
    if (*p == ';' || line[0] == '{') continue;
    if (line[0] == '}') {
      prefix = "";
      continue;
    }
    char *eq = strchr(line, '=');
    if (!eq) {
      prefix = line;
      continue;
    }
    *eq = 0;
    qstring key;
    if (prefix.IsNotEmpty()) {
      key = prefix;
      key += ".";
    }
    key += p; // from the first non-space character; spaces before "=" kept
    store(key, qstring(eq + 1));
  }
}

void QLanguage::LoadTextFile(QFile &f) {
  int b0 = f.GetChar(), b1 = f.GetChar();
  if (b0 == 0xFF && b1 == 0xFE) {
    f.SetFlags(f.GetFlags() | QFile::WIDE);
    for (;;) {
      qstring line;
      f.ReadLine(line);
      if (!usable(f)) break;
      std::u16string s = line.IsUnicode() ? line.GetUCString() : u"";
      while (!s.empty() && (s.back() == u'\r' || s.back() == u'\n')) s.pop_back();
      if (!s.empty() && s[0] == u'#') continue;
      size_t eq = s.find(u'=');
      if (eq == std::u16string::npos) continue;
      qstring key, text;
      key = s.substr(0, eq).c_str();
      text = s.substr(eq + 1).c_str();
      store(key, text);
    }
    return;
  }
  // Without the UTF-16 mark the two bytes just read belong to the first line, so reading starts
  // over.
  f.Seek(0, 0);
  char line[LINE_SIZE];
  for (;;) {
    f.ReadLine(line, LINE_SIZE);
    if (!usable(f)) break;
    cutLineEnd(line);
    if (line[0] == '#') continue;
    // Only the first '=' splits, and spaces stay: 'a = b=c' gives the key 'a ' and the text '
    // b=c'.
    char *eq = strchr(line, '=');
    if (!eq) continue;
    *eq = 0;
    store(qstring(line), qstring(eq + 1));
  }
}

// The first match wins, so of two entries with the same key the earlier one is found.
int QLanguage::find(const char *key) const {
  if (!key) return -1;
  for (int i = 0; i < count_; i++) {
    // A 16-bit key compares character by character.
    if (keys_[i] == key) return i;
  }
  return -1;
}

const char *QLanguage::GetString(int index) {
  if (index < 0 || index >= count_) {
    qwarn("QLanguage::GetString(%d) out of range", index);
    return "???";
  }
  return texts_[index].GetCString();
}

const char *QLanguage::GetString(const char *key, const char *def) {
  int i = find(key);
  if (i >= 0) return texts_[i].GetCString();
  // Fallbacks may form a chain, but it must end at a table without one, or a missing key would
  // recurse without end.
  if (fallback_) return fallback_->GetString(key, nullptr);
  if (def) return def;
  static char missing[MISSING_SIZE];
  // 1021 characters of the key, two question marks and the terminator fill the 1024 bytes exactly.
  snprintf(missing, sizeof(missing), "?%.1021s?", key ? key : "");
  return missing;
}

const char16_t *QLanguage::GetStringUC(const char *key, const char16_t *def) {
  int i = find(key);
  if (i >= 0) return texts_[i].GetUCString();
  if (fallback_) return fallback_->GetStringUC(key, nullptr);
  if (def) return def;
  static char16_t missing[MISSING_SIZE];
  std::u16string s = u"QLang:GetStrUC[";
  // The prefix takes 15 characters and the loop stops at 1022, so up to 1007 characters of the key
  // are kept and the bracket and terminator still fit.
  for (const char *p = key ? key : ""; *p && s.size() < MISSING_SIZE - 2; p++)
    s += char16_t(static_cast<unsigned char>(*p));
  s += u"]";
  s.copy(missing, MISSING_SIZE - 1);
  missing[s.size() < size_t(MISSING_SIZE) ? s.size() : MISSING_SIZE - 1] = 0;
  return missing;
}

// The string class's operations, in sections (search for "--- name"):
//   Life and assignment     constructors, the buffer, switching 8/16-bit form
//   Access                  the text, emptiness, numbers, single characters
//   Appending               += of text, characters and numbers; +
//   Comparison              ==, != and the case-insensitive order
//   Queries and edits       search, cut, replace, case, path parts, lines
//   Encodings and conversions  quotes, URL, XML, ids, environment, 8/16-bit
//   Files                   the whole string from or to a file
// The helpers just below let edits shared by both forms be written once.
#include "vendax/core/qstring.h"

#include "vendax/core/chars.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/stream.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <string>

namespace {

const char UNICODE_TEXT[] = "<unicodestr-nyi>";
const char16_t ASCII_UC_TEXT[] = u"ucstr if ascii NYI";

// Length in 16-bit units, not in code points: a surrogate pair counts as 2. Null counts as 0.
int ucLength(const char16_t *s) {
  int n = 0;
  if (s)
    while (s[n]) n++;
  return n;
}

// Compares addresses as integers, because the order of pointers into different objects is
// unspecified in C++. A null buffer contains nothing.
bool inBuffer(const void *p, const void *buf, int bytes) {
  auto a = uintptr_t(p), b = uintptr_t(buf);
  return buf && a >= b && a < b + uintptr_t(bytes);
}

// ASCII only, whatever the locale. Unlike isalpha it also accepts the negative values a plain char
// may have.
bool isAsciiLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(int c) { return c >= '0' && c <= '9'; }

// A character that isn't a hex digit counts as 0.
int hexValue(char c) {
  int d = QHexDigit(c);
  return d < 0 ? 0 : d;
}

// Characters of either form, so that the edits shared by both are written once.
template <typename T> int textLength(const T *s) {
  if constexpr (sizeof(T) == 1)
    return s ? int(strlen(s)) : 0;
  else
    return ucLength(s);
}

// Moves the tail down over the character at pos, terminator included. For "abc", pos 1 and len 3,
// two characters move ("c" and the zero) and "ac" is left. A pos outside the text changes nothing.
template <typename T> void cutAt(T *s, int pos, int len) {
  if (s && pos >= 0 && pos < len) memmove(s + pos, s + pos + 1, size_t(len - pos) * sizeof(T));
}

// Carriage returns and line feeds go in any mix and number, until another character or the start
// is reached.
template <typename T> void cutTrailingNewlines(T *s) {
  int n = textLength(s);
  while (n > 0 && (s[n - 1] == '\n' || s[n - 1] == '\r')) s[--n] = 0;
}

} // namespace

// --- Life and assignment ---------------------------------------------------

qstring::qstring() : flags_(0), cstr_(nullptr), ucstr_(nullptr), size_(0) {}

qstring::qstring(const char *s) : qstring() {
  int len = qstrlen(s);
  // Resize zeroes the places it adds, so the copy below needs no terminator of its own. The 32
  // extra places hold that terminator and leave room for 31 more characters before an append must
  // reallocate.
  Resize(len + 32);
  if (len) memcpy(cstr_, s, size_t(len));
}

qstring::qstring(const qstring &o) : qstring() {
  // The form must be set before Resize, which looks at it to choose the 8-bit or the 16-bit
  // buffer. A source without a buffer leaves this string without one too.
  flags_ = o.flags_;
  if (o.IsUnicode() && o.ucstr_) {
    int len = ucLength(o.ucstr_);
    Resize(len + 33);
    memcpy(ucstr_, o.ucstr_, size_t(len) * 2);
  } else if (!o.IsUnicode() && o.cstr_) {
    int len = int(strlen(o.cstr_));
    Resize(len + 33);
    memcpy(cstr_, o.cstr_, size_t(len));
  }
}

// Copies characters from a up to but not including b, in either order: "hello" with 4 and 1 gives
// "ell". A b of 0 or beyond the end means the end, so a caller can't ask for an empty piece by
// passing 0, 0.
qstring::qstring(const char *s, int a, int b) : qstring() {
  int len = qstrlen(s);
  if (b == 0 || b > len) b = len;
  if (a > len) a = len;
  if (a < 0) a = 0;
  if (b < 0) b = 0;
  int lo = a < b ? a : b, hi = a < b ? b : a;
  Resize(hi - lo + 1);
  if (hi > lo) memcpy(cstr_, s + lo, size_t(hi - lo));
}

qstring::qstring(qstring &&o) noexcept
    : flags_(o.flags_), cstr_(o.cstr_), ucstr_(o.ucstr_), size_(o.size_) {
  // The source is left like a newly made empty string, so its destructor doesn't free the buffers
  // taken over here.
  o.flags_ = 0;
  o.cstr_ = nullptr;
  o.ucstr_ = nullptr;
  o.size_ = 0;
}

qstring::~qstring() { Free(); }

// Leaves flags_ as it is, so the string keeps its form. The size must go to 0 with the buffers, or
// the next Resize could return without allocating.
void qstring::Free() {
  free(cstr_);
  free(ucstr_);
  cstr_ = nullptr;
  ucstr_ = nullptr;
  size_ = 0;
}

// Changing the form throws the text away, it doesn't convert it. A caller must write new text
// afterwards, and must have copied whatever it still needs from the old buffer.
void qstring::switchForm(bool unicode) {
  if (IsUnicode() == unicode) return;
  Free();
  flags_ = unicode ? (flags_ | IS_UNICODE) : (flags_ & ~IS_UNICODE);
}

// n counts characters with the terminator, not bytes. The buffer never shrinks and keeps its text,
// but it may move, so a pointer taken earlier from GetCString can be stale after this. New places
// are zeroed, which the constructors rely on for their terminators.
void qstring::Resize(int n) {
  if (n <= size_) return;
  if (IsUnicode()) {
    void *p = realloc(ucstr_, size_t(n) * 2);
    if (!p) qfatal("qstring:Resize realloc failed");
    ucstr_ = static_cast<char16_t *>(p);
    memset(ucstr_ + size_, 0, size_t(n - size_) * 2);
  } else {
    void *p = realloc(cstr_, size_t(n));
    if (!p) qfatal("qstring:Resize realloc failed");
    cstr_ = static_cast<char *>(p);
    memset(cstr_ + size_, 0, size_t(n - size_));
  }
  size_ = n;
}

// Only the first character is zeroed; the buffer and its size stay for later use.
void qstring::Clear() {
  if (cstr_) cstr_[0] = 0;
  if (ucstr_) ucstr_[0] = 0;
}

void qstring::setText(const char *s, int len) {
  switchForm(false);
  // s may lie in our own buffer, which then already holds len+1 bytes.
  Resize(len + 1);
  memmove(cstr_, s, size_t(len));
  // The buffer may still hold the rest of a longer old text, so the end has to be written.
  cstr_[len] = 0;
}

qstring &qstring::operator=(const char *s) {
  if (!s) {
    // Null empties the string but keeps its form, whereas a text switches it to 8-bit. Resize
    // makes sure there is a buffer, so ToInt then gives 0 rather than -1.
    Resize(1);
    Clear();
    return *this;
  }
  setText(s, int(strlen(s)));
  return *this;
}

qstring &qstring::operator=(int n) {
  switchForm(false);
  Resize(32);
  snprintf(cstr_, size_t(size_), "%d", n);
  return *this;
}

qstring &qstring::operator=(const char16_t *s) {
  if (!s) s = u"";
  int len = ucLength(s);
  switchForm(true);
  // If s points into our own buffer, len + 1 places are already there and this doesn't move it.
  // The memmove then copes with the overlap.
  Resize(len + 1);
  memmove(ucstr_, s, size_t(len) * 2);
  ucstr_[len] = 0;
  return *this;
}

// Exchanges everything, so our old buffer passes to the other string and is freed when that one
// dies. Moving a string to itself changes nothing.
qstring &qstring::operator=(qstring &&o) noexcept {
  std::swap(flags_, o.flags_);
  std::swap(cstr_, o.cstr_);
  std::swap(ucstr_, o.ucstr_);
  std::swap(size_, o.size_);
  return *this;
}

qstring &qstring::operator=(const qstring &o) {
  if (this == &o) return *this;
  // Both branches hand over to the pointer assignments, which reuse the present buffer when it is
  // large enough. A source without a buffer is passed as null or "", and either gives an empty
  // text.
  if (o.IsUnicode()) return *this = o.ucstr_;
  switchForm(false);
  return *this = (o.cstr_ ? o.cstr_ : "");
}

// --- Access ------------------------------------------------------------------

const char *qstring::GetCString() const {
  // A 16-bit string gives a fixed placeholder here, not its own text. GetUCString or UC2ASCII
  // gives access to the real characters.
  if (IsUnicode()) return UNICODE_TEXT;
  return cstr_ ? cstr_ : "";
}

const char16_t *qstring::GetUCString() const {
  if (!IsUnicode()) return ASCII_UC_TEXT;
  return ucstr_ ? ucstr_ : u"";
}

int qstring::GetLength() const { return IsUnicode() ? ucLength(ucstr_) : qstrlen(cstr_); }

bool qstring::IsEmpty() const {
  if (IsUnicode()) return !ucstr_ || !ucstr_[0];
  return !cstr_ || !cstr_[0];
}

int qstring::ToInt() const {
  // -1 means that there is no 8-bit buffer. A buffer whose text doesn't start with a number gives
  // 0, by the rule of atoi.
  if (IsUnicode() || !cstr_) return -1;
  return atoi(cstr_);
}

double qstring::ToFloat() const {
  if (IsUnicode() || !cstr_) return -1.0;
  return atof(cstr_);
}

// The index may equal the length, which refers to the terminator; any other index outside the text
// is reported and then treated as the length. Overwriting the terminator with another character
// would leave the text without its end.
char &qstring::operator[](int i) {
  int len = IsUnicode() ? 0 : qstrlen(cstr_);
  if (i < 0 || i > len) {
    qwarn("qstring(%s): ([]) index %d out of range (0..%d)", GetCString(), i, len);
    i = len;
  }
  if (IsUnicode() || !cstr_) {
    thread_local char terminator;
    // A 16-bit string or one without a buffer has no char to refer to, so the caller gets this
    // spare one. It is zeroed on each call so that an earlier write through it doesn't show.
    terminator = 0;
    return terminator;
  }
  return cstr_[i];
}

char qstring::operator[](int i) const {
  int len = IsUnicode() ? 0 : qstrlen(cstr_);
  if (i < 0 || i > len) {
    qwarn("qstring(%s): (const[]) index %d out of range (0..%d)", GetCString(), i, len);
    return 0;
  }
  return (IsUnicode() || !cstr_) ? 0 : cstr_[i];
}

// --- Appending -----------------------------------------------------------------

qstring &qstring::operator+=(const char *s) {
  if (!s || !*s) return *this;
  if (IsUnicode()) {
    qerr("qstring:operator+=(const char*) nyi for unicode");
    return *this;
  }
  // The length is taken before the buffer can change, and own is remembered as an offset. With
  // "abc" appended to itself, own is 0, so after a move s is found again at the start of the new
  // buffer.
  int len = GetLength(), add = int(strlen(s));
  // Appending our own text: the buffer may move when it grows.
  ptrdiff_t own = inBuffer(s, cstr_, size_) ? s - cstr_ : -1;
  Resize(len + add + 1);
  if (own >= 0) s = cstr_ + own;
  memmove(cstr_ + len, s, size_t(add));
  cstr_[len + add] = 0;
  return *this;
}

qstring &qstring::operator+=(const qstring &s) { return *this += s.GetCString(); }

qstring &qstring::operator+=(char c) {
  char buf[2] = {c, 0};
  return *this += buf;
}

qstring &qstring::operator+=(int n) {
  // The longest int, "-2147483648", needs 12 bytes with its terminator.
  char buf[16];
  snprintf(buf, sizeof(buf), "%d", n);
  return *this += buf;
}

qstring &qstring::operator+=(unsigned n) {
  char buf[16];
  snprintf(buf, sizeof(buf), "%u", n);
  return *this += buf;
}

qstring &qstring::operator+=(float f) { return *this += double(f); }

qstring &qstring::operator+=(double f) {
  // "%f" writes the largest double with 309 digits before the point and 6 after it. With sign,
  // point and terminator that makes 318 bytes, so 512 is enough.
  char buf[512];
  snprintf(buf, sizeof(buf), "%f", f);
  return *this += buf;
}

qstring qstring::operator+(const qstring &s) const { return *this + s.GetCString(); }

qstring qstring::operator+(const char *s) const {
  // With nothing to add the result is a plain copy, which also keeps the 16-bit form.
  if (!s || !*s) return *this;
  qstring r(GetCString());
  r += s;
  return r;
}

// --- Comparison ----------------------------------------------------------------

bool qstring::operator==(const char *s) const {
  if (!s) s = "";
  if (!IsUnicode()) return strcmp(cstr_ ? cstr_ : "", s) == 0;
  const char16_t *u = ucstr_ ? ucstr_ : u"";
  int i = 0;
  // Each byte is widened as unsigned, so byte 0xE9 equals the unit 0x00E9 and not 0xFFE9. The loop
  // stops at the shorter text, and the last test demands that both end there.
  for (; u[i] && s[i]; i++)
    if (u[i] != char16_t((unsigned char)s[i])) return false;
  return !u[i] && !s[i];
}

bool operator==(const qstring &x, const qstring &y) {
  if (x.IsUnicode() || y.IsUnicode()) qwarn("qstring::friend operator==(qstring&x,qstring&y) NYI");
  return strcmp(x.GetCString(), y.GetCString()) == 0;
}

bool operator!=(const qstring &x, const qstring &y) {
  if (x.IsUnicode() || y.IsUnicode()) qwarn("qstring::friend operator!=(qstring&x,qstring&) NYI");
  return strcmp(x.GetCString(), y.GetCString()) != 0;
}

bool operator!=(const qstring &x, const char *s) {
  if (x.IsUnicode()) qwarn("qstring::friend operator!=(qstring&x,const char*) NYI");
  return strcmp(x.GetCString(), s ? s : "") != 0;
}

// Gives a negative, zero or positive result like strcmp, with both sides lowered. The casts are
// needed because tolower is undefined for negative values other than EOF. A shorter text sorts
// first, since its terminator is less than any other byte.
int qstring::lowerCompare(const char *a, const char *b) {
  for (int i = 0;; i++) {
    int ca = tolower((unsigned char)a[i]), cb = tolower((unsigned char)b[i]);
    if (ca != cb) return ca - cb;
    if (!ca) return 0;
  }
}

bool qstring::operator<(const qstring &s) const {
  // Nothing sorts before an empty string.
  if (s.IsEmpty()) return false;
  return lowerCompare(GetCString(), s.GetCString()) < 0;
}

// The order ignores case while == doesn't: "ABC" and "abc" are each <= and >= the other, yet not
// equal by ==.
bool qstring::operator<=(const qstring &s) const {
  return lowerCompare(GetCString(), s.GetCString()) == 0 || *this < s;
}

bool qstring::operator>(const qstring &s) const { return !(*this <= s); }

bool qstring::operator>=(const qstring &s) const {
  return lowerCompare(GetCString(), s.GetCString()) == 0 || !(*this < s);
}

// --- Queries and edits -----------------------------------------------------------

void qstring::ToLower() {
  if (IsUnicode() || !cstr_) return;
  for (char *p = cstr_; *p; p++) *p = char(tolower((unsigned char)*p));
}

void qstring::ToUpper() {
  if (IsUnicode() || !cstr_) return;
  QStrUpper(cstr_);
}

// Returns the length from before the cut, so 0 says that there was nothing to cut.
int qstring::CutFirstChar() {
  int len = GetLength();
  if (IsUnicode())
    cutAt(ucstr_, 0, len);
  else
    cutAt(cstr_, 0, len);
  return len;
}

void qstring::CutChar(int pos) {
  if (IsUnicode())
    cutAt(ucstr_, pos, GetLength());
  else
    cutAt(cstr_, pos, GetLength());
}

void qstring::CutLastChar() {
  int len = GetLength();
  // An empty string may have no buffer at all, and len - 1 would be -1.
  if (len == 0) return;
  if (IsUnicode())
    ucstr_[len - 1] = 0;
  else
    cstr_[len - 1] = 0;
}

void qstring::CutTrailingNewlines() {
  if (IsUnicode())
    cutTrailingNewlines(ucstr_);
  else
    cutTrailingNewlines(cstr_);
}

char qstring::GetLastChar() const {
  if (IsUnicode()) {
    qwarn("qstring:GetLastChar() nyi for Unicode");
    return 0;
  }
  int len = GetLength();
  return len ? cstr_[len - 1] : 0;
}

int qstring::FindChar(int c) const {
  // The terminator doesn't count as a character of the text, so looking for 0 finds nothing.
  if (c == 0) return -1;
  int len = GetLength();
  for (int i = 0; i < len; i++)
    if (IsUnicode() ? ucstr_[i] == c : cstr_[i] == char(c)) return i;
  return -1;
}

int qstring::Find(const char *s) const {
  if (IsUnicode()) {
    qerr("qstring:Find() nyi for unicode");
    return -1;
  }
  // An empty pattern counts as not found, although strstr would report it at position 0. Testing
  // IsEmpty also keeps a null buffer away from strstr.
  if (!s || !*s || IsEmpty()) return -1;
  const char *p = strstr(cstr_, s);
  return p ? int(p - cstr_) : -1;
}

int qstring::FindLast(int c) const {
  if (IsUnicode() || c == 0) return -1;
  for (int i = GetLength() - 1; i >= 0; i--)
    if (cstr_[i] == char(c)) return i;
  return -1;
}

bool qstring::Contains(const char *s) const {
  if (IsUnicode()) {
    qwarn("qstring:Contains(const char*) NYI for UC");
    return false;
  }
  return s && *s && !IsEmpty() && strstr(cstr_, s);
}

bool qstring::ContainsUppercase() const {
  if (IsUnicode()) {
    qwarn("qstring:ContainsUppercase() NYI for UC");
    return false;
  }
  for (const char *p = GetCString(); *p; p++)
    if (*p >= 'A' && *p <= 'Z') return true;
  return false;
}

int qstring::Count(int c) const {
  if (IsUnicode()) {
    qwarn("qstring:Count(c) NYI for UC");
    return 0;
  }
  int n = 0;
  if (c)
    for (const char *p = GetCString(); *p; p++)
      if (*p == char(c)) n++;
  return n;
}

void qstring::ReplaceAll(char from, char to) {
  if (IsUnicode()) {
    qwarn("qstring:ReplaceAll(from,to) NYI for Unicode");
    return;
  }
  // Replacing the terminator would run the loop past the end, so a from of 0 is refused. A to of 0
  // is allowed and ends the text at the first match.
  if (!cstr_ || !from) return;
  for (char *p = cstr_; *p; p++)
    if (*p == from) *p = to;
}

bool qstring::BeginsWith(const char *s) const {
  if (IsUnicode()) {
    qerr("qstring:BeginsWith() use unicode version of BeginsWith().");
    return false;
  }
  // An empty s matches any string that has a buffer, but a string without one begins with nothing,
  // not even "".
  if (!s || !cstr_) return false;
  return strncmp(cstr_, s, strlen(s)) == 0;
}

bool qstring::BeginsWith(const char16_t *s) const {
  if (!IsUnicode()) {
    qerr("qstring:BeginsWith() NYI for ASCII");
    return false;
  }
  if (!s || !ucstr_) return false;
  // When s is longer than the text, the text's terminator differs from s[i] and ends the loop
  // before anything beyond it is read.
  for (int i = 0; s[i]; i++)
    if (ucstr_[i] != s[i]) return false;
  return true;
}

bool qstring::EndsAt(const char *s) const {
  if (IsUnicode()) {
    qerr("qstring:EndsAt() NYI for Unicode");
    return false;
  }
  if (!s || !cstr_) return false;
  int len = GetLength(), sl = int(strlen(s));
  // Without this test the start of the comparison would lie before the buffer. For "map.txt" and
  // ".txt" it is 7 - 4 = 3.
  if (sl > len) return false;
  return strcmp(cstr_ + len - sl, s) == 0;
}

// Index of the last slash of either kind, or -1 if there is none or s is null.
static int lastSeparator(const char *s) {
  int last = -1;
  for (int i = 0; s && s[i]; i++)
    if (s[i] == '/' || s[i] == '\\') last = i;
  return last;
}

bool qstring::CutFile() {
  if (IsUnicode()) {
    qwarn("qstring:CutFile() NYI for Unicode");
    return false;
  }
  int i = lastSeparator(cstr_);
  if (i < 0) return false;
  // The separator goes as well: "a/b/c.txt" becomes "a/b". With no separator the text stays whole
  // and the result is false.
  cstr_[i] = 0;
  return true;
}

bool qstring::CutPath() {
  if (IsUnicode()) {
    qwarn("qstring:CutPath() NYI for Unicode");
    return false;
  }
  int i = lastSeparator(cstr_);
  if (i < 0) return false;
  // The + 1 on the length moves the terminator too. "a/b/c.txt" becomes "c.txt", and "a/b/"
  // becomes empty.
  memmove(cstr_, cstr_ + i + 1, strlen(cstr_ + i + 1) + 1);
  return true;
}

bool qstring::CutExtension() {
  if (IsUnicode()) {
    qwarn("qstring:CutExtension() NYI for Unicode");
    return false;
  }
  // Only what follows the last dot goes, with the dot: "x.tar.gz" becomes "x.tar".
  char *dot = cstr_ ? strrchr(cstr_, '.') : nullptr;
  if (!dot) return false;
  *dot = 0;
  return true;
}

// Only a space starts a new word; a tab or a hyphen doesn't. Letters that don't start a word go
// through QToLower, and with onlyFirst that holds for all after the first character that isn't a
// space.
void qstring::Capitalize(bool onlyFirst) {
  if (IsUnicode()) {
    qwarn("qstring:Capitalize() NYI for Unicode");
    return;
  }
  if (!cstr_) return;
  bool wordStart = true;
  for (char *p = cstr_; *p; p++) {
    if (wordStart && *p != ' ') {
      *p = char(QToUpper(*p));
      wordStart = false;
    } else {
      if (*p == ' ' && !onlyFirst) wordStart = true;
      *p = char(QToLower(*p));
    }
  }
}

void qstring::CutLeadingSpaces() {
  if (IsUnicode() || !cstr_) return;
  // Counts spaces only, so a leading tab stops the cut.
  size_t n = strspn(cstr_, " ");
  if (n) memmove(cstr_, cstr_ + n, strlen(cstr_ + n) + 1);
}

void qstring::CutTrailingSpaces() {
  if (IsUnicode()) {
    qwarn("qstring:CutTrailingSpaces() NYI for Unicode");
    return;
  }
  int n = GetLength();
  while (n > 0 && cstr_[n - 1] == ' ') cstr_[--n] = 0;
}

void qstring::CutTrailingLF() {
  if (IsUnicode()) {
    qwarn("qstring:CutTrailingLF() NYI for Unicode");
    return;
  }
  cutTrailingNewlines(cstr_);
}

bool qstring::IsNumber() const {
  if (IsUnicode()) {
    qwarn("qstring:IsNumber() nyi for UC");
    return false;
  }
  // An empty text has no digit to fail the loop and would otherwise pass as a number. A sign isn't
  // accepted.
  if (IsEmpty()) return false;
  for (const char *p = cstr_; *p; p++)
    if (!isDigit(*p)) return false;
  return true;
}

bool qstring::IsFloat() const {
  if (IsUnicode()) {
    qwarn("qstring:IsFloat() nyi for UC");
    return false;
  }
  const char *p = GetCString();
  if (*p == '-') p++;
  // A digit must come first, after one optional minus: "-5", "5." and "5.25" pass, while ".5",
  // "+5" and "1e3" don't.
  if (!*p || *p == '.') return false;
  int dots = 0;
  for (; *p; p++) {
    if (*p == '.') {
      if (++dots > 1) return false;
    } else if (!isDigit(*p)) {
      return false;
    }
  }
  return true;
}

bool qstring::IsFileName() const {
  if (IsUnicode()) {
    qwarn("qstring:IsFileName() nyi for UC");
    return false;
  }
  // Only ASCII letters, digits, dots and underscores pass, so a path with a separator fails. An
  // empty string gives true.
  for (const char *p = GetCString(); *p; p++)
    if (!isAsciiLetter(*p) && !isDigit(*p) && *p != '.' && *p != '_') return false;
  return true;
}

bool qstring::CutUnderscoredNumber() {
  if (IsUnicode()) {
    qwarn("qstring:CutUnderscoredNumber() nyi for UC");
    return false;
  }
  char *us = cstr_ ? strrchr(cstr_, '_') : nullptr;
  // A text that starts with its only underscore is left alone, since the cut would leave nothing.
  // "tree_12" becomes "tree", but "tree_1a" stays because of the letter.
  if (!us || us == cstr_) return false;
  for (const char *p = us + 1; *p; p++)
    if (!isDigit(*p)) return false;
  *us = 0;
  return true;
}

// Both ends are included, so "hello" with 1 and 3 gives "ell". A to of -1 or beyond the end means
// the last character. A from beyond the end is pulled back to the last character instead of giving
// an empty result.
qstring qstring::GetSubstring(int from, int to) const {
  if (IsUnicode()) {
    qwarn("qstring:GetSubstring() NYI for Unicode");
    return *this;
  }
  int len = GetLength();
  if (len == 0) return qstring("");
  int last = len - 1;
  if (from < 0) from = 0;
  if (from > last) from = last;
  if (to == -1 || to > last) to = last;
  if (to < from) return qstring("");
  // The constructor takes an exclusive end and reads 0 as the end of the text. After the checks
  // above to + 1 is at least 1, so that meaning can't arise here.
  return qstring(cstr_, from, to + 1);
}

// Takes the line off the front of this string and returns it with its line end: "ab\ncd" returns
// "ab\n" and leaves "cd". A last line without a line feed isn't returned; the result is empty and
// the text stays.
qstring qstring::GetLine() {
  if (IsUnicode()) {
    qwarn("qstring:GetLine() NYI for Unicode");
    return *this;
  }
  const char *lf = cstr_ ? strchr(cstr_, '\n') : nullptr;
  if (!lf) return qstring("");
  // A CR LF line is returned up to its CR; the LF stays in front of the rest.
  int end = int(lf - cstr_) + 1;
  if (lf > cstr_ && lf[-1] == '\r') end--;
  qstring line(cstr_, 0, end);
  memmove(cstr_, cstr_ + end, strlen(cstr_ + end) + 1);
  return line;
}

void qstring::Reverse() {
  if (IsUnicode() || !cstr_) return;
  for (int i = 0, j = GetLength() - 1; i < j; i++, j--) {
    char c = cstr_[i];
    cstr_[i] = cstr_[j];
    cstr_[j] = c;
  }
}

bool qstring::Replace(const char *from, const char *to) {
  if (IsUnicode() || IsEmpty() || !from || !*from) return false;
  if (!to) to = "";
  if (strcmp(from, to) == 0) return false;
  const char *p = strstr(cstr_, from);
  if (!p) return false;
  // The result is built apart from our buffer, so from and to may point into this string's own
  // text. Only the first match is replaced.
  std::string r(cstr_, size_t(p - cstr_));
  r += to;
  r += p + strlen(from);
  *this = r.c_str();
  return true;
}

bool qstring::ReplaceAll(const char *from, const char *to) {
  if (IsUnicode() || IsEmpty() || !from || !*from) return false;
  // Copies of both patterns let them point into our own text, which the final assignment
  // overwrites.
  std::string f(from), t(to ? to : "");
  if (f == t) return false;
  std::string s(cstr_);
  bool any = false;
  // The search goes on behind the inserted text, so replacing "a" with "aa" ends: "aba" becomes
  // "aabaa".
  for (size_t pos = 0; (pos = s.find(f, pos)) != std::string::npos; pos += t.size()) {
    s.replace(pos, f.size(), t);
    any = true;
  }
  if (any) *this = s.c_str();
  return any;
}

// --- Encodings and conversions ---------------------------------------------------

char *qstring::EscapeQuotes() const {
  const char *s = GetCString();
  // Counts one byte per character, the terminator and one more for each backslash to be added, so
  // "it's" needs 6. The result comes from qmalloc and belongs to the caller.
  size_t n = strlen(s) + 1;
  for (const char *p = s; *p; p++)
    if (*p == '\'' || *p == '\\') n++;
  char *out = (char *)qmalloc(n), *o = out;
  if (!out) return nullptr;
  for (const char *p = s; *p; p++) {
    if (*p == '\'' || *p == '\\') *o++ = '\\';
    *o++ = *p;
  }
  *o = 0;
  return out;
}

char *qstring::URLEncodeCopy() const {
  static const char hex[] = "0123456789ABCDEF";
  const char *s = GetCString();
  // At worst each byte becomes three, such as "%26" for '&'. "a b&" gets 4 * 3 + 1 = 13 bytes and
  // becomes "a+b%26". The caller owns the result and releases it with qfree, as URLEncode does.
  char *out = (char *)qmalloc(strlen(s) * 3 + 1), *o = out;
  if (!out) return nullptr;
  // Read as unsigned, so that the shift below gives an index of 0 to 15 for bytes above 127 too.
  for (const unsigned char *p = (const unsigned char *)s; *p; p++) {
    if (isAsciiLetter(*p) || isDigit(*p)) {
      *o++ = char(*p);
    } else if (*p == ' ') {
      *o++ = '+';
    } else {
      *o++ = '%';
      *o++ = hex[*p >> 4];
      *o++ = hex[*p & 15];
    }
  }
  *o = 0;
  return out;
}

void qstring::URLEncode() {
  if (IsUnicode() || !cstr_) return;
  char *e = URLEncodeCopy();
  // If no memory was to be had, the string keeps its unencoded text.
  if (!e) return;
  *this = e;
  qfree(e);
}

void qstring::URLDecode() {
  if (IsUnicode() || !cstr_) return;
  int len = GetLength();
  std::string out;
  for (int i = 0; i < len; i++) {
    if (cstr_[i] == '%') {
      // A '%' without two characters after it abandons the whole decoding, and the string stays as
      // it was. In "50%" the sign is at 2, and 2 + 2 >= 3.
      if (i + 2 >= len) return;
      // "%41" gives 4 * 16 + 1 = 65, the letter A.
      out += char(hexValue(cstr_[i + 1]) * 16 + hexValue(cstr_[i + 2]));
      i += 2;
    } else {
      out += cstr_[i] == '+' ? ' ' : cstr_[i];
    }
  }
  *this = out.c_str();
}

void qstring::EscapeAmpersands() {
  // A text without an ampersand is left untouched, which saves building a copy. Otherwise each one
  // is doubled, so "a&b" becomes "a&&b", and a second call would double them again.
  if (IsUnicode() || !cstr_ || !strchr(cstr_, '&')) return;
  std::string out;
  for (const char *p = cstr_; *p; p++) {
    out += *p;
    if (*p == '&') out += '&';
  }
  *this = out.c_str();
}

void qstring::EscapeXML() {
  if (IsUnicode() || !cstr_) return;
  // One pass over the old text into a new one, so the '&' of an inserted "&lt;" isn't escaped
  // again. Calling this twice does escape it again.
  std::string out;
  for (const char *p = cstr_; *p; p++) {
    switch (*p) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += *p;
    }
  }
  *this = out.c_str();
}

void qstring::RemoveBackslashes() {
  if (IsUnicode() || !cstr_) return;
  // Works in place: o never gets ahead of p, so no character is overwritten before it is read.
  // Both of two neighbouring backslashes go.
  char *o = cstr_;
  for (const char *p = cstr_; *p; p++)
    if (*p != '\\') *o++ = *p;
  *o = 0;
}

void qstring::ConvertSmartQuotes() {
  if (IsUnicode()) {
    qwarn("qstring:ConvertSmartQuotes() NYI for Unicode");
    return;
  }
  if (!cstr_) return;
  // The casts matter where char is signed, as such a byte would then be negative and never equal
  // 145 or 146.
  for (char *p = cstr_; *p; p++)
    if ((unsigned char)*p == 145 || (unsigned char)*p == 146) *p = '\'';
}

void qstring::MakeID() {
  if (IsUnicode()) {
    qwarn("qstring:MakeID() nyi for UC");
    return;
  }
  std::string id;
  // Builds at most 255 characters. A space becomes '_', and whatever isn't a capital, a digit or
  // '_' after folding is dropped, so a '-' vanishes.
  for (const char *p = GetCString(); *p && id.size() < 255; p++) {
    int c = QToUpper(QFoldAccent(*p));
    if (c == ' ') c = '_';
    if ((c >= 'A' && c <= 'Z') || isDigit(c) || c == '_') id += char(c);
  }
  // An id is never empty: a text with no usable character becomes "_".
  if (id.empty()) id.push_back('_');
  *this = id.c_str();
}

void qstring::Convertenv() {
  if (IsUnicode()) {
    qwarn("qstring:Convertenv() nyi for UC");
    return;
  }
  if (!cstr_ || !strchr(cstr_, '%')) return;
  std::string out;
  for (const char *p = cstr_; *p;) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    // The name lies between two percent signs. Without a second sign the rest of the text is the
    // name, and the loop then ends. An unset variable, and the empty name in "%%", leave nothing
    // in the result.
    const char *end = strchr(p + 1, '%');
    std::string name = end ? std::string(p + 1, end) : std::string(p + 1);
    const char *value = name.empty() ? nullptr : getenv(name.c_str());
    if (value) out += value;
    p = end ? end + 1 : p + strlen(p);
  }
  *this = out.c_str();
}

void qstring::ASCII2UC() {
  if (IsUnicode()) {
    qwarn("qstring::ASCII2UC(); string is already unicode");
    return;
  }
  // Built apart, because the assignment changes the form and frees the 8-bit buffer. The unsigned
  // cast keeps bytes above 127 in the range 128 to 255 instead of extending their sign.
  std::u16string w;
  for (const char *p = GetCString(); *p; p++) w += char16_t((unsigned char)*p);
  *this = w.c_str();
}

void qstring::UC2ASCII() {
  if (!IsUnicode()) return;
  std::string s;
  // Units up to 255 become the byte of the same value, so text made by ASCII2UC comes back
  // unchanged. Higher units can't be held and become '?'.
  for (const char16_t *p = GetUCString(); *p; p++) s += *p > 255 ? '?' : char(*p);
  *this = s.c_str();
}

qstring UC2QC(const char16_t *) {
  qerr("UC2QC nyi");
  return qstring();
}

// --- Files ---------------------------------------------------------------------

bool qstring::FromFile(const char *name) {
  FILE *fp = qfopen(name, "rb");
  if (!fp) {
    qwarn("qstring:FromFile(%s); file not found", name ? name : "");
    return false;
  }
  // The whole file is read before this string is touched, so a file that can't be opened leaves
  // the old text in place.
  std::string data;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), fp)) > 0) data.append(buf, n);
  qfclose(fp);
  switchForm(false);
  Resize(int(data.size()) + 1);
  memcpy(cstr_, data.data(), data.size());
  // An earlier, longer text may have left a larger buffer, so the end is written here. Zero bytes
  // in the file are copied too, but GetLength stops at the first.
  cstr_[data.size()] = 0;
  // An empty file empties the string and still returns false.
  return !data.empty();
}

bool qstring::ToFile(const char *name) const {
  if (IsUnicode()) {
    qerr("qstring:ToFile() NYI for unicode");
    return false;
  }
  FILE *fp = qfopen(name, "wb");
  if (!fp) {
    qwarn("qstring:ToFile(%s); can't open file for writing", name ? name : "");
    return false;
  }
  size_t len = size_t(GetLength());
  // Writes the text without its terminator. The flush forces buffered data out now, so that a
  // failure such as a full disk shows in the result.
  bool ok = fwrite(GetCString(), 1, len, fp) == len && fflush(fp) == 0;
  qfclose(fp);
  return ok;
}

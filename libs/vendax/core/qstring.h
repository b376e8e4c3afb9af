// The base library's string. It holds 8-bit text (the normal case) or 16-bit
// text (translated texts). Nearly every operation serves the 8-bit form only
// and refuses the 16-bit form with a message, leaving the string unchanged and
// giving a neutral result (false, -1, 0 or a copy).
//
// The buffer is owned and taken from the C runtime directly; its capacity
// only grows. A string without a buffer reads as empty.
#pragma once

class qstring {
public:
  enum { IS_UNICODE = 0x1 }; // flags

  qstring();                            // no buffer
  qstring(const char *s);               // capacity length+32; null gives ""
  qstring(const qstring &o);            // same form; capacity length+33
  qstring(qstring &&o) noexcept;        // takes o's buffer; o is left without one
  qstring(const char *s, int a, int b); // chars min(a,b)..max(a,b)-1; b=0 means the length
  ~qstring();

  qstring &operator=(const char *s);     // 8-bit; null empties and keeps the form
  qstring &operator=(int n);             // "%d"
  qstring &operator=(const char16_t *s); // 16-bit
  qstring &operator=(const qstring &o);
  qstring &operator=(qstring &&o) noexcept; // exchanges the two texts, buffers and all

  void Free();        // drops the buffer, keeps the form
  void Clear();       // empties, keeps the buffer
  void Resize(int n); // capacity at least n characters

  // Text access. GetCString never gives null: "" without a buffer and
  // "<unicodestr-nyi>" for a 16-bit string; GetUCString gives
  // u"ucstr if ascii NYI" for an 8-bit string.
  const char *GetCString() const;
  const char16_t *GetUCString() const;
  int GetLength() const; // characters of either form
  bool IsEmpty() const;
  bool IsNotEmpty() const { return !IsEmpty(); }
  bool IsUnicode() const { return flags_ & IS_UNICODE; }
  int ToInt() const;      // atoi; -1 for 16-bit or no buffer
  double ToFloat() const; // atof; -1.0 for 16-bit or no buffer

  // Appending (8-bit only)
  qstring &operator+=(const char *s);
  qstring &operator+=(const qstring &s);
  qstring &operator+=(char c);     // character 0 is ignored
  qstring &operator+=(int n);      // "%d"
  qstring &operator+=(unsigned n); // "%u"
  qstring &operator+=(float f);    // "%f"
  qstring &operator+=(double f);   // "%f"
  qstring operator+(const qstring &s) const;
  qstring operator+(const char *s) const;

  // Comparison. == and != are exact; the ordering ignores case.
  bool operator==(const char *s) const;
  friend bool operator==(const qstring &x, const qstring &y);
  friend bool operator!=(const qstring &x, const qstring &y);
  friend bool operator!=(const qstring &x, const char *s);
  bool operator<(const qstring &s) const; // false against an empty right side
  bool operator<=(const qstring &s) const;
  bool operator>(const qstring &s) const;
  bool operator>=(const qstring &s) const;

  // Character i of the 8-bit text; out of 0..length warns and gives the terminator.
  char &operator[](int i);
  char operator[](int i) const;

  // Queries and edits
  void ToLower();
  void ToUpper();     // Latin-1 aware
  int CutFirstChar(); // returns the old length
  void CutChar(int pos);
  void CutLastChar();
  void CutTrailingNewlines();
  char GetLastChar() const;
  int FindChar(int c) const;     // -1 when absent or c is 0
  int Find(const char *s) const; // -1 when absent or either is empty
  int FindLast(int c) const;
  bool Contains(const char *s) const;
  bool ContainsUppercase() const; // any A-Z
  int Count(int c) const;
  void ReplaceAll(char from, char to);
  bool BeginsWith(const char *s) const;     // "" gives true; null gives false
  bool BeginsWith(const char16_t *s) const; // 16-bit strings only
  bool EndsAt(const char *s) const;         // case-sensitive suffix test
  bool CutFile();                           // keep the folder; false without '/' or '\'
  bool CutPath();                           // keep the file name; false without '/' or '\'
  bool CutExtension();                      // cut at the last '.'; false without one
  void Capitalize(bool onlyFirst);          // onlyFirst false: every word
  void CutLeadingSpaces();
  void CutTrailingSpaces();
  void CutTrailingLF();
  bool IsNumber() const;                        // digits only, not empty
  bool IsFloat() const;                         // [-]digits with at most one '.', not first
  bool IsFileName() const;                      // letters, digits, '.', '_'
  bool CutUnderscoredNumber();                  // "wheel_12" -> "wheel"
  qstring GetSubstring(int from, int to) const; // inclusive; to -1 means the last
  // Takes the first line off the front, line end included ("\r\n" or "\n");
  // without a line end gives "" and changes nothing.
  qstring GetLine();
  void Reverse();
  bool Replace(const char *from, const char *to);    // first occurrence
  bool ReplaceAll(const char *from, const char *to); // searches on after each replacement

  // Encodings and conversions
  char *EscapeQuotes() const;  // ' -> \' and \ -> \\; free with qfree
  char *URLEncodeCopy() const; // free with qfree
  void URLEncode();            // letters and digits kept, ' ' -> '+', else %XX
  void URLDecode();            // a '%' without two characters after changes nothing
  void FromHex();              // pairs of hex digits -> bytes
  void EscapeAmpersands();     // & -> &&
  void EscapeXML();
  void RemoveBackslashes();
  void ConvertSmartQuotes(); // bytes 145 and 146 -> '
  void MakeID();             // A-Z, 0-9, '_'; at most 255; never empty
  void Convertenv();         // %NAME% -> value of NAME, "" when unset
  void Q2UC();               // groups of four hex digits -> 16-bit text
  void ASCII2UC();           // bytes -> 16-bit characters (zero-extended)
  void UC2ASCII();           // characters above 255 -> '?'

  // Files
  bool FromFile(const char *name);     // whole file as the text; true when bytes were read
  bool ToFile(const char *name) const; // the 8-bit text, no terminator

private:
  void switchForm(bool unicode);
  void setText(const char *s, int len);
  static int lowerCompare(const char *a, const char *b);

  int flags_;
  char *cstr_;
  char16_t *ucstr_;
  int size_; // capacity in characters
};

// Not implemented; reports itself and gives an empty string.
qstring UC2QC(const char16_t *s);

// QLanguage: a table of translated texts from a language file, looked up by
// index or by key, with an optional fallback language for missing keys.
//
// File types:
//   1  every line is a text (no key)
//   2  tree form: a line without "=" sets the prefix, "}" clears it, "{" is
//      skipped, ";" (after spaces) starts a comment; "name=text" gives the
//      key prefix.name (or name without prefix)
//   3  "key=text" lines, "#" comments; 8-bit, or UTF-16 little-endian when
//      the file starts with 0xFF 0xFE
// A last line without line end is not read.
#pragma once

#include "vendax/core/qstring.h"

class QFile;
class QInfo;

class QLanguage {
public:
  enum { MAX_STRINGS = 1000 };

  QLanguage();                               // empty table
  QLanguage(const char *fileName, int type); // loads the file at once
  // Not implemented: keeps the tree's file name, loads nothing and warns.
  explicit QLanguage(QInfo &info);
  QLanguage(const QLanguage &) = delete;
  QLanguage &operator=(const QLanguage &) = delete;

  void Reset(); // type, count and fallback cleared
  void Clear(); // count only

  // Loads the file given at construction; false when it can't be opened or
  // the type is unknown. Past 1000 entries every further one overwrites the
  // last slot (with a warning).
  bool Open();
  void SetFallback(QLanguage *language); // not owned

  // Lookups never fail. By index: "???" out of range. By key (exact,
  // case-sensitive): this table, else the fallback (without default), else
  // def, else "?key?" in a buffer shared until the next such call. A 16-bit
  // text reads as "<unicodestr-nyi>".
  const char *GetString(int index);
  const char *GetString(const char *key, const char *def = nullptr);
  // The same for 16-bit texts; an 8-bit text gives u"ucstr if ascii NYI" and a
  // missing key u"QLang:GetStrUC[key]" in a shared buffer.
  const char16_t *GetStringUC(const char *key, const char16_t *def = nullptr);

  int GetType() const { return type_; }
  int GetCount() const { return count_; }

private:
  int find(const char *key) const; // slot or -1
  void store(const qstring &key, const qstring &text);
  bool usable(QFile &f) const; // the line just read ended before the end of the file
  void loadLines(QFile &f);
  void loadTree(QFile &f);
  void LoadTextFile(QFile &f);

  int type_;
  int spare_;
  qstring keys_[MAX_STRINGS];
  qstring texts_[MAX_STRINGS];
  int count_;
  qstring fileName_;
  QLanguage *fallback_;
};

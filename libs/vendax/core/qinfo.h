// Settings files in the info format, read into a tree of nodes and found by
// dotted path ("resolution.width"). A default is given at every call.
//
//   ; comment                 a comment line (no end-of-line comments)
//   key=value                 the value is the rest of the line, spaces included
//   key                       a key without value (reads as "?")
//   name                      a tree; its children are found as name.child
//   {
//     ...
//   }
//   name~other.tree           a tree that also finds the children of an earlier tree
//
// The file is read completely when the object is made and written back by
// the destructor when something was changed. Integer and boolean values are
// integer expressions (Eval).
#pragma once

#include "vendax/core/qinfonode.h"
#include "vendax/core/qobject.h"
#include "vendax/core/qstring.h"

#include <string>

class QInfo : public QObject {
public:
  static constexpr int MAX_LEVEL = 10; // trees open at once while reading, the root included

  enum {
    MODIFIED = 0x01,        // changed since reading or the last write
    FILE_EXISTS = 0x02,     // the file could be opened
    NO_WARN_MISSING = 0x04, // don't warn when the file can't be opened
    NOTE_FALLBACK = 0x08,   // debug note when a value comes from the fallback only
    STOP_AT_CLOSE = 0x10,   // stop reading at the first '}'
    // SetInt, SetFloat and SetFloats leave a value that already reads as the
    // number stored: a file written back unchanged keeps its bytes.
    KEEP_NUMBERS = 0x20,
  };

  QInfo(const char *fileName, int flags = 0);
  // Writes the file back when modified.
  ~QInfo() override;
  QInfo(const QInfo &) = delete;
  QInfo &operator=(const QInfo &) = delete;
  const char *ClassName() const override { return "QInfo"; }

  // Life
  void Read(); // parses the file into the tree; never fails
  // With a null path writes the own file, only when modified; else always
  // writes there. The old file is replaced only by a complete new one: false
  // (modified flag kept) when that can't be done.
  bool Write(const char *path = nullptr);
  void Reload(); // writes when modified, then reads the file again
  bool FileExists() const { return flags_ & FILE_EXISTS; }
  // 0 when the reader understood the whole file; else the line of the first
  // thing it had to drop or guess (a file cut short: its end), so that who
  // writes the file back can ask first.
  int GetProblemLine() const { return problemLine_; }
  bool IsModified() const { return flags_ & MODIFIED; }
  int GetFlags() const { return flags_; }
  void SetFlags(int f) { flags_ = f; }
  const char *GetFileName() const { return fileName_; }
  QInfoNode *GetRoot() const { return root_; }
  // Attaches a tree asked for paths missing here; it becomes owned.
  void SetFallback(QInfo *info);
  QInfo *GetFallback() const { return fallback_; }

  // Lookup; null or "" names the root. Deleted nodes are found too.
  QInfoNode *FindNode(const char *path) const;
  bool PathExists(const char *path) const; // here or in the fallback
  bool PathExists(const qstring &path) const { return PathExists(path.GetCString()); }
  bool IsTree(const char *path) const;       // here only
  bool IsKey(const char *path) const;        // here only
  int CountChildren(const char *path) const; // comments included; no references

  // Getters. Found: the value ("?" for a key without one) and the node is
  // marked read. Otherwise the fallback is asked, else the default ("" for
  // null) is used and the result is false. buf holds 1024 bytes.
  bool GetString(const char *path, char *buf, const char *def = nullptr);
  bool GetString(const char *path, qstring &s, const char *def = nullptr);
  bool GetString(const qstring &path, qstring &s, const char *def = nullptr) {
    return GetString(path.GetCString(), s, def);
  }
  // Into a buffer shared by all trees, valid until the next such call.
  const char *GetStringTemp(const char *path, const char *def = nullptr);
  int GetInt(const char *path, int def = 0);
  int GetInt(const qstring &path, int def = 0) { return GetInt(path.GetCString(), def); }
  bool GetBool(const char *path, bool def = false);
  bool GetBool(const qstring &path, bool def = false) { return GetBool(path.GetCString(), def); }
  float GetFloat(const char *path, float def = 0); // atof, no expressions
  float GetFloat(const qstring &path, float def = 0) { return GetFloat(path.GetCString(), def); }
  // Up to n pieces separated by spaces and commas, each through Eval; the
  // rest get the default. False (all default) when the path is missing.
  bool GetInts(const char *path, int n, int *values, int def = 0);
  // The same with atof; missing entries from defs, or 0 without it.
  bool GetFloats(const char *path, int n, float *values, const float *defs = nullptr);
  bool GetFloats(const qstring &path, int n, float *values, const float *defs = nullptr) {
    return GetFloats(path.GetCString(), n, values, defs);
  }
  // x, y, width, height into the toolkit's rectangle (all 0 when missing).
  template <class Rect> bool GetRect(const char *path, Rect *r);

  // Host address; '+N', '+N+M' and '/G+N' renumber the local address (see
  // QInfoSetLocalAddressFunc), anything else is returned unchanged.
  bool GetHost(const char *path, char *buf, const char *def = nullptr);
  bool GetHost(const char *path, qstring &s, const char *def = nullptr);
  const char *GetHost(const char *path); // shared buffer of GetStringTemp

  // Setters create missing trees along the path; false when the path ends at
  // a tree, runs through a key or is deeper than the reader can read back.
  bool SetString(const char *path, const char *value);
  bool SetString(const char *path, const qstring &value) {
    return SetString(path, value.GetCString());
  }
  bool SetInt(const char *path, int value);
  bool SetFloat(const char *path, float value);
  bool SetFloat(const qstring &path, float value) { return SetFloat(path.GetCString(), value); }
  bool SetFloats(const char *path, int n, const float *values);
  bool SetFloats(const qstring &path, int n, const float *values) {
    return SetFloats(path.GetCString(), n, values);
  }
  // As the setters above, but a missing key whose value would read as def
  // (a vector: all zeros) stays missing.
  bool SetIntUnlessDefault(const char *path, int value, int def);
  bool SetFloatUnlessDefault(const char *path, float value, float def);
  bool SetFloatsUnlessZero(const char *path, int n, const float *values);
  // The text Write puts in a file.
  std::string Format() const;
  // Hides the node (and everything below it) from getters and the writer.
  bool Delete(const char *path);

  // Prints the tree through qmsg; with flags bit 0 only the keys never read
  // (through qwarn, after a qdbg title).
  void Dump(const char *title, int flags = 0);
  void DumpRaw(); // every node to standard output
  void Sort();    // children of every tree by name; traced through qmsg

private:
  friend class QInfoReader;
  QInfoNode *FindVisible(const char *path) const;
  QInfoNode *FindValue(const char *path);
  // The text of the key the path names, deleted or not; null for none.
  const char *KeyText(const char *path) const;
  const char *GetValueText(const char *path); // marks the node read; null when missing

  static char tempBuf[1024]; // GetStringTemp and the static GetHost

  char *fileName_;
  QInfoNode *root_;
  int flags_;
  QInfo *fallback_ = nullptr;
  int line_ = 1; // reader's current line
  int problemLine_ = 0;
};

// The local IPv4 address for GetHost, supplied by the networking library when
// it starts. False when there is none.
typedef bool (*QLocalAddressFunc)(unsigned char ip[4]);
void QInfoSetLocalAddressFunc(QLocalAddressFunc f);

template <class Rect> bool QInfo::GetRect(const char *path, Rect *r) {
  int v[4];
  GetInts(path, 4, v, 0);
  *r = Rect(v[0], v[1], v[2], v[3]);
  return true;
}

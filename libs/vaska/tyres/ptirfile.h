// Tyre property files: text in sections of "name = value" lines, as tyre
// test rigs and fitting tools write them.
//
//   $ ' !        first character of a comment line
//   [SECTION]    starts a section; its keys read "section.name"
//   NAME = 1.6 $ note     the value is the first word after '='
//
// Keys are lower case ("vertical.fnomin"); a key ending in ".lfzo" is found
// as ".lfz0". The file is read whole when the object is made. It is written
// back, as a whole and in place of the old file, only when a value was set;
// lines the reader didn't take stay as they were.
#pragma once

#include <string>
#include <vector>

class PTirFile {
public:
  static constexpr int MAX_PROPERTIES = 1000;
  static constexpr int COMMENT_COLUMN = 45; // where a rewritten line's comment starts

  explicit PTirFile(const char *path);
  ~PTirFile(); // Save
  PTirFile(const PTirFile &) = delete;
  PTirFile &operator=(const PTirFile &) = delete;

  bool Load(); // false when the file can't be opened
  // The key is lower-cased; the default when it isn't there.
  float GetFloat(const char *key, float def) const; // leading decimal number, else 0
  int GetInt(const char *key, int def) const;       // leading decimal integer, else 0
  int FindIndex(const char *key) const;             // exact key; -1 when absent
  // Sets the value of a key that was read ("%f"); false for an unknown key.
  bool SetFloat(const char *key, float value);
  // Writes the file when a value changed; true when nothing needed writing.
  bool Save();

  int GetCount() const { return count_; }
  const std::string &GetKey(int i) const { return keys_[size_t(i)]; }
  const std::string &GetValue(int i) const { return values_[size_t(i)]; }
  const std::string &GetPath() const { return path_; }
  bool IsModified() const { return modified_; }

private:
  const std::string *Find(const char *key) const;

  std::string path_;
  std::vector<std::string> keys_;   // "section.name", lower case
  std::vector<std::string> values_; // value text of the same index
  std::vector<bool> changed_;       // set since reading or the last write
  int count_ = 0;
  bool modified_ = false;
};

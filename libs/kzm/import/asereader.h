// The word reader of ASE files: the whole file in memory, words separated by
// white space (space, tab, CR, LF), a text in double quotes as one word
// without its quotes. Braces are words of their own when written apart, as
// ASE writes them.
#pragma once

#include <string>
#include <string_view>

class DASEReader {
public:
  bool Open(const char *fileName); // false when the file can't be read
  void OpenText(std::string_view text);
  const char *GetFileName() const { return fileName_.c_str(); }
  size_t GetSize() const { return data_.size() - 1; }

  // The next word; false (and an empty word) at the end of the data.
  bool Next(std::string_view &word);
  bool AtEnd();
  // Where the next word starts, to read a word again.
  size_t Tell() const { return pos_; }
  void Seek(size_t pos) { pos_ = pos; }
  // The rest of the current line (without CR/LF).
  std::string_view RestOfLine();

  // Numbers of the next word, as C's atoi and atof read them (0 when the word
  // is not a number or missing).
  int NextInt();
  float NextFloat();
  // A count, read as an integer expression.
  int NextCount();

  static int ToInt(std::string_view w);
  static float ToFloat(std::string_view w);

private:
  std::string data_; // terminated by an extra NUL
  std::string fileName_;
  size_t pos_ = 0;
};

// The word reader of ASE files: the whole file in memory, words separated by
// white space (space, tab, CR, LF), a text in double quotes as one word
// without its quotes. Braces are words of their own when written apart, as
// ASE writes them.
#pragma once

#include <string>
#include <string_view>

class DASEReader {
public:
  DASEReader() = default;
  ~DASEReader();
  DASEReader(const DASEReader &) = delete;
  DASEReader &operator=(const DASEReader &) = delete;

  bool Open(const char *fileName); // false when the file can't be read
  void OpenText(std::string_view text);
  const char *GetFileName() const { return fileName_.c_str(); }
  size_t GetSize() const { return size_; }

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
  void close();

  // The file mapped read-only, or the text held in own_.
  const char *data_ = "";
  size_t size_ = 0;
  void *map_ = nullptr;
  std::string own_;
  std::string fileName_;
  size_t pos_ = 0;
};

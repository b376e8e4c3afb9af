// Joining the ASE files of a folder into one.
#include "kzm/import/aseimport.h"

#include "kzm/import/importdialogs.h"
#include "vendax/core/directory.h"
#include "vendax/core/log.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qstring.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The material limit holds per input file, since ReadFile empties the number map each time.
enum { MAX_FILES = 100, MAX_MATERIAL_MAP = 100 };

// Looking for four characters within the last four makes this an exact, case-sensitive match of
// the ending. The minimum length of 5 refuses a name that is nothing but the extension.
bool IsASEName(const char *name) {
  size_t n = strlen(name);
  return n >= 5 && strstr(name + n - 4, ".ase") != nullptr;
}

// The first run of digits in text, or -1.
int FirstNumber(const char *text) {
  while (*text && !isdigit(static_cast<unsigned char>(*text))) text++;
  if (!*text) return -1;
  // The loop stops once v reaches 100000000, so the result is at most 999999999 and fits an int.
  long v = 0;
  while (isdigit(static_cast<unsigned char>(*text)) && v < 100000000) v = v * 10 + (*text++ - '0');
  return int(v);
}

// Gathers the text of the output over one ReadFile call after another. total runs on through the
// files while the number map starts afresh in each: if two files both have materials 0 and 1, the
// first keeps 0 and 1 and the second gets 2 and 3.
class Merger {
public:
  bool ReadFile(const std::string &path);
  std::string header, materials, objects;
  int total = 0;
  bool headerDone = false;

private:
  bool readLine(std::string &line);
  void readBlock(std::string &out);
  int newNumber(int old);

  QFile *f_ = nullptr;
  int oldNumbers_[MAX_MATERIAL_MAP], newNumbers_[MAX_MATERIAL_MAP];
  int pairs_ = 0;
  std::string path_;
};

bool Merger::readLine(std::string &line) {
  if (f_->IsEOF()) return false;
  qstring s;
  f_->ReadLine(s);
  line = s.GetCString() ? s.GetCString() : "";
  // A last line without a line break is still delivered; only an empty one at the end of the file
  // ends the reading.
  return !(line.empty() && f_->IsEOF());
}

// The caller has already read the opening brace, hence open = 1. Lines are copied up to and
// including the one with the closing brace, and a line holding both braces leaves the depth
// unchanged.
void Merger::readBlock(std::string &out) {
  int open = 1;
  std::string line;
  while (readLine(line)) {
    out += line;
    out += "\n";
    bool o = line.find('{') != std::string::npos, c = line.find('}') != std::string::npos;
    if (o && !c) open++;
    if (c && !o && --open <= 0) return;
  }
}

// A number is handed out at first sight, by a *MATERIAL or a *MATERIAL_REF, so the two may come in
// either order.
int Merger::newNumber(int old) {
  for (int i = 0; i < pairs_; i++)
    if (oldNumbers_[i] == old) return newNumbers_[i];
  int n = total++;
  if (pairs_ < MAX_MATERIAL_MAP) {
    oldNumbers_[pairs_] = old, newNumbers_[pairs_] = n;
    pairs_++;
  } else {
    qwarn("kzmMergeASE(); more than %d materials in '%s'", int(MAX_MATERIAL_MAP), path_.c_str());
  }
  return n;
}

bool Merger::ReadFile(const std::string &path) {
  QFile f(path.c_str(), QFile::READ);
  if (!f.IsOpen()) {
    qwarn("kzmMergeASE(); can't open '%s'", path.c_str());
    return false;
  }
  f_ = &f;
  path_ = path;
  pairs_ = 0;
  std::string line;
  while (readLine(line)) {
    // The space that ends each search text keeps "*MATERIAL " from matching *MATERIAL_COUNT or
    // *MATERIAL_REF. Once headerDone is set, the old count line and the list's closing brace match
    // no branch and drop out; kzmMergeASE writes new ones.
    if (line.find("*MATERIAL_LIST ") != std::string::npos) {
      headerDone = true;
    } else if (line.find("*MATERIAL ") != std::string::npos) {
      std::string block;
      readBlock(block);
      int n = newNumber(FirstNumber(line.c_str() + line.find("*MATERIAL ")));
      materials += "\t*MATERIAL " + std::to_string(n) + " {\n" + block + "\n";
    } else if (line.find("*GEOMOBJECT ") != std::string::npos) {
      std::string block;
      readBlock(block);
      size_t at = block.find("*MATERIAL_REF ");
      if (at != std::string::npos) {
        const char *digits = block.c_str() + at + 14;
        int old = FirstNumber(digits);
        if (old >= 0) {
          std::string from = "*MATERIAL_REF " + std::to_string(old);
          size_t where = block.find(from);
          if (where != std::string::npos)
            block.replace(where, from.size(), "*MATERIAL_REF " + std::to_string(newNumber(old)));
        }
      }
      objects += line + "\n" + block + "\n";
    } else if (!headerDone) {
      header += line + "\n";
    }
  }
  f_ = nullptr;
  return true;
}

bool SameFile(const std::string &a, const char *b) {
  char ra[4096], rb[4096];
  // realpath fails while the output doesn't exist yet; the names are then compared as text.
  if (realpath(a.c_str(), ra) && realpath(b, rb)) return strcmp(ra, rb) == 0;
  return a == b;
}

} // namespace

bool kzmMergeASE(const char *folder, const char *output) {
  DImportProgress progress("Merging ASE", "Merging ASE files together.", 100, 100, 400, 150);
  qmsg("Initializing");
  progress.SetText("Preparing");
  progress.Set(5, 10);

  std::vector<std::string> inputs;
  {
    QDirectory dir(folder);
    char name[QDirectory::NAME_SIZE];
    while (dir.ReadFile(name)) {
      if (!IsASEName(name)) continue;
      std::string path = std::string(folder) + "/" + name;
      if (SameFile(path, output)) continue; // an earlier merge's output is no input
      if (int(inputs.size()) >= MAX_FILES) {
        qwarn("kzmMergeASE(); more than %d ASE files in '%s'; '%s' not merged", int(MAX_FILES),
              folder, name);
        continue;
      }
      inputs.push_back(path);
    }
  }
  Merger m;
  std::vector<std::string> merged;
  for (size_t i = 0; i < inputs.size(); i++) {
    // A file that couldn't be opened isn't listed here and so isn't deleted below.
    if (m.ReadFile(inputs[i])) merged.push_back(inputs[i]);
    progress.Set(5 + int(5 * (i + 1) / inputs.size()), 10);
  }

  // Opening empties an existing output, so it waits until the inputs are in memory.
  FILE *out = fopen(output, "wb");
  if (!out) {
    qwarn("kzmMergeASE(); can't open '%s' for writing", output);
    return false;
  }
  std::string list = "*MATERIAL_LIST {\n\t*MATERIAL_COUNT " + std::to_string(m.total) + "\n";
  bool ok = true;
  for (const std::string *part : {&m.header, &list, &m.materials})
    ok = ok && fwrite(part->data(), 1, part->size(), out) == part->size();
  ok = ok && fputs("}\n", out) >= 0;
  ok = ok && fwrite(m.objects.data(), 1, m.objects.size(), out) == m.objects.size();
  // fclose stands first so that the stream is closed even after a failed write. Its own result
  // counts too, because buffered text may reach the disk only then.
  ok = fclose(out) == 0 && ok;
  if (!ok) {
    qwarn("kzmMergeASE(); writing '%s' failed; no input removed", output);
    return false;
  }
  for (const std::string &path : merged)
    if (remove(path.c_str()) != 0) qwarn("kzmMergeASE(); can't remove '%s'", path.c_str());
  return true;
}

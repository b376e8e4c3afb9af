/*
 * Expands the command line into file names and takes them one at a time through reading,
 * optimising and writing back. Repair gives up on a file before the write step unless it was read
 * completely, and the loop in OrmundMain goes on to the next file whatever the outcome. Failures
 * are only counted, and that count decides the exit status.
 */
#include "ormund.h"

#include "kzm/dof/dgeodedata.h"
#include "kzm/dof/dgeodeoptimize.h"
#include "vendax/core/qcomm.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qtooloptions.h"

#include <cstdio>
#include <cstdlib>
#include <glob.h>
#include <memory>
#include <string>

std::vector<std::string> OrmundExpandFiles(const std::vector<std::string> &args) {
  std::vector<std::string> files;
  for (const std::string &arg : args) {
    if (arg.find_first_of("*?") == std::string::npos) {
      files.push_back(arg);
      continue;
    }
    // Brackets are no wildcards here: escape them for glob.
    std::string pattern;
    for (char c : arg)
      pattern += (c == '[' || c == ']') ? std::string("\\") + c : std::string(1, c);
    glob_t g{};
    size_t before = files.size();
    // GLOB_MARK ends the names of folders in '/', which is how the loop below tells them from
    // files.
    if (glob(pattern.c_str(), GLOB_MARK, nullptr, &g) == 0)
      for (size_t i = 0; i < g.gl_pathc; i++)
        if (std::string name = g.gl_pathv[i]; name.back() != '/') files.push_back(name);
    globfree(&g);
    // Comparing sizes covers a failed glob as well as one that matched folders only; the argument
    // then goes to Repair as typed.
    if (files.size() == before) files.push_back(arg);
  }
  return files;
}

namespace {

// False when the file couldn't be read or written back.
bool Repair(QComm &out, const char *path) {
  auto in = std::make_unique<QFile>(path, QFile::READ);
  if (!in->IsOpen()) {
    out.Warn("Can't open input file (%s)", path);
    return false;
  }
  // The file's data only: nothing is drawn, so no texture is loaded.
  DGeodeData model(path);
  out.Printf("Importing '%s'", path);
  bool read = model.ImportDOF(in.get());
  // Releases the input before ReplaceDOFFile replaces the same path.
  in.reset();
  // A cut file reads as far as it goes; writing that back would lose the rest.
  if (!read || model.IsIncomplete()) {
    out.Warn("'%s' is not a complete DOF file; left unchanged", path);
    return false;
  }
  out.Printf("Optimizing...");
  const DGeodeOptimizeCounts n = DGeodeOptimizeCounted(&model);
  printf("Optimized: %d indices eq'd, %d vertices, %d bursts and %d (sub)materials removed.\n",
         n.merged, n.packed, n.bursts, n.materials);
  out.Printf("Exporting '%s'", path);
  fflush(stdout);
  if (!model.ReplaceDOFFile(path)) {
    out.Warn("Can't write '%s'; the original is kept", path);
    return false;
  }
  return true;
}

void Usage(FILE *to) {
  fprintf(to, "Usage: ormund <file.dof> [<file.dof> ...]\n");
  fprintf(to, "Fixes older DOF files by importing & exporting.\n");
  fprintf(to, "Some old DOF files give warnings about empty chunks.\n");
  fprintf(to, "Also optimizes the .dof for convenience.\n");
  fprintf(to, "WARNING: Overwrites original files! Make a backup first.\n");
}

} // namespace

int OrmundMain(int argc, char **argv) {
  printf("Ormund v1.6\n");
  fflush(stdout);
  // A result of 0 or more is an exit status to return at once; a negative one means carry on.
  if (const int done = QToolOptions(argc, argv, "ormund", &Usage); done >= 0) return done;
  if (argc < 2) {
    Usage(stdout);
    return 2;
  }
  fflush(stdout);
  QComm out(QComm::CONSOLE);
  int failed = 0;
  for (const std::string &file : OrmundExpandFiles({argv + 1, argv + argc}))
    failed += !Repair(out, file.c_str());
  fflush(stdout);
  return failed ? 1 : 0;
}

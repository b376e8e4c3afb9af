/*
 * Packs the files named on the command line into an archive that replaces the old one only when
 * all of them went in. HalmoMain deals with options and usage, has ArchiveProblem check the
 * target, expands patterns through HalmoExpandFiles and adds the files in that order. A file that
 * fails doesn't stop the loop, so one run reports all the bad inputs, but a single failure
 * discards the new archive. The exit code is 0 for success, 1 for a failure and 2 for too few
 * arguments.
 */
#include "halmo.h"

#include "vendax/core/archive.h"
#include "vendax/core/qstring.h"
#include "vendax/core/qtooloptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <glob.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isPattern(const std::string &s) { return s.find_first_of("*?") != std::string::npos; }

// Only '*' and '?' are wildcards, as on Windows: brackets stay literal.
std::string globPattern(const std::string &s) {
  std::string p;
  for (char c : s) {
    // glob takes a backslash as an escape: x[1]*.dof becomes x\[1\]*.dof.
    if (c == '[' || c == ']') p += '\\';
    p += c;
  }
  return p;
}

// Device and inode identify the file however its path is spelled, hard links included. A name that
// can't be looked up counts as different.
bool sameFile(const struct stat &a, const char *name) {
  struct stat b;
  return stat(name, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void Usage(FILE *to) {
  fprintf(to, "Usage: halmo <archive> <file> [<file2> ...]\n");
  fprintf(to, "Creates archives for use in Velkor. The files OUTSIDE\n");
  fprintf(to, "the archive will take precedence to facilitate easy\n");
  fprintf(to, "editing (you can't even list the contents of the .ar files).\n");
  fprintf(to, "Files in the archive are only used if this is supported\n");
  fprintf(to, "from within Velkor itself (see halmo's README).\n");
  fprintf(to, "\n");
  fprintf(to, "Example usage:\n");
  fprintf(to, "  halmo data.ar body.dof tire1.dof tire2.dof\n");
  fprintf(to, "or:\n");
  fprintf(to, "  halmo data.ar *.dof\n");
}

// Why an archive can't be made under this name ("" when it can): the
// system's reason for its folder, or the name being a folder itself.
std::string ArchiveProblem(const char *name) {
  struct stat st;
  if (stat(name, &st) == 0 && S_ISDIR(st.st_mode)) return strerror(EISDIR);
  std::string folder = name;
  const size_t slash = folder.rfind('/');
  // "x.ar" gives ".", "/x.ar" gives "/" and "out/x.ar" gives "out".
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  if (access(folder.c_str(), W_OK) != 0) return strerror(errno);
  return "";
}

} // namespace

std::vector<std::string> HalmoExpandFiles(const std::vector<std::string> &args,
                                          const char *archive) {
  struct stat self;
  // Without a name, or before the archive exists, no match can be the archive.
  bool haveSelf = archive && stat(archive, &self) == 0;
  std::vector<std::string> files;
  for (const std::string &arg : args) {
    if (!isPattern(arg)) {
      files.push_back(arg);
      continue;
    }
    glob_t g{};
    // GLOB_MARK ends folder names in '/', which the loop below uses to drop them.
    int rc = glob(globPattern(arg).c_str(), GLOB_MARK, nullptr, &g);
    size_t before = files.size();
    if (rc == 0) {
      for (size_t i = 0; i < g.gl_pathc; i++) {
        std::string name = g.gl_pathv[i];
        if (!name.empty() && name.back() == '/') continue; // a folder
        if (haveSelf && sameFile(self, name.c_str())) continue;
        files.push_back(name);
      }
    }
    globfree(&g);
    // Nothing matched: the pattern itself, which then can't be found.
    if (files.size() == before && rc != 0) files.push_back(arg);
  }
  return files;
}

int HalmoMain(int argc, char **argv) {
  printf("Velkor Halmo v1.2\n");
  fflush(stdout);
  // A negative result means carry on; anything else is the exit code.
  if (const int done = QToolOptions(argc, argv, "halmo", &Usage); done >= 0) return done;
  if (argc < 3) {
    Usage(stdout);
    return 2;
  }
  const char *archiveName = argv[1];
  if (const std::string problem = ArchiveProblem(archiveName); !problem.empty()) {
    printf("** ERROR: can't create '%s': %s\n", archiveName, problem.c_str());
    return 1;
  }
  // Built beside the old archive, which it replaces only once complete.
  QArchive archive(archiveName, QArchive::CREATE);
  std::vector<std::string> args(argv + 2, argv + argc);
  int failed = 0;
  for (const std::string &file : HalmoExpandFiles(args, archiveName)) {
    printf("Adding '%s'...\n", file.c_str());
    // Flushed before the work starts, so that the name shows even through a pipe.
    fflush(stdout);
    // Read by the name as typed; stored lower-case.
    qstring entry(file.c_str());
    entry.ToLower();
    if (!archive.AddFile(file.c_str(), entry.GetCString())) failed++;
  }
  if (failed) {
    archive.Discard();
    printf("** ERROR: '%s' not written: %d file%s could not be added\n", archiveName, failed,
           failed == 1 ? "" : "s");
  } else if (!archive.Close()) {
    failed = 1;
  }
  fflush(stdout);
  return failed ? 1 : 0;
}

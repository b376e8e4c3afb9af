// Loading a folder of scripts: which files are compiled, which loaded, and
// what a failure says, with files on disk and a script manager that records
// what it was asked (and writes the compiled file, as a compiler would).
#include "engine/manager/rscriptfolder.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class RecordingScripts : public RScriptSource {
public:
  bool Load(int group, const char *file, RCar *) override {
    loaded.push_back(std::to_string(group) + ":" + Name(file));
    return Name(file).find("bad") == std::string::npos;
  }
  bool Compile(const char *source, const char *compiled) override {
    compiled_.push_back(Name(source) + ">" + Name(compiled));
    if (Name(source).find("broken") != std::string::npos) return false;
    vtest::WriteFileBytes(compiled, "RCX");
    return true;
  }
  const char *GetErrorText() override { return "broken.rsx(3): syntax error\n"; }

  std::vector<std::string> loaded, compiled_;

private:
  static std::string Name(const char *path) {
    std::string p(path);
    return p.substr(p.rfind('/') + 1);
  }
};

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(ScriptFolder, SourcesAreCompiledOnceAndCompiledScriptsLoaded) {
  struct {
    bool loadRsx;
    std::vector<std::string> loaded, compiled, problems;
  } cases[] = {
      // Compiling: a.rsx replaces the a.rcx beside it; b.rcx has no source.
      {true,
       {"2:a.rcx", "2:b.rcx", "2:bad.rcx"},
       {"a.rsx>a.rcx", "bad.rsx>bad.rcx", "broken.rsx>broken.rcx"},
       {"Failed to compile script 'broken.rsx'.", "Failed to load script 'bad.rsx'."}},
      // Not compiling: the compiled files as they are, sources ignored.
      {false, {"2:a.rcx", "2:b.rcx"}, {}, {}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.loadRsx);
    vtest::TempDir dir;
    for (const char *name : {"a.rcx", "a.rsx", "b.rcx", "readme.txt", "bad.rsx", "broken.rsx"})
      vtest::WriteFileBytes(dir.file(name), "x");
    vtest::MessageCapture messages;
    RecordingScripts scripts;
    RLoadScriptFolder(&scripts, dir.path().c_str(), 2, nullptr, c.loadRsx, false);
    EXPECT_EQ(Sorted(scripts.loaded), c.loaded);
    EXPECT_EQ(Sorted(scripts.compiled_), c.compiled);
    for (auto &p : c.problems) EXPECT_TRUE(messages.contains(p)) << messages.all();
  }
  // A folder that isn't there loads nothing.
  RecordingScripts scripts;
  RLoadScriptFolder(&scripts, "/nonexistent/scripts", 1, nullptr, true, true);
  EXPECT_TRUE(scripts.loaded.empty());
}

} // namespace

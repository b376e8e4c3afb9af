// Loading a folder of scripts into a script group: compiled scripts (.rcx)
// are loaded; with scripts.load_rsx sources (.rsx) are compiled next to
// themselves first and a compiled file whose source is there is left for
// that compile, so each script is loaded once. Other files are ignored.
//
// RScriptSource is what the loading needs of the script manager; the
// manager hands it the engine's script manager.
#pragma once

class RCar;

class RScriptSource {
public:
  virtual ~RScriptSource() = default;
  // The compiled script into the group, owned by the car (null: the track's).
  virtual bool Load(int group, const char *compiledFile, RCar *owner) = 0;
  virtual bool Compile(const char *sourceFile, const char *compiledFile) = 0;
  virtual const char *GetErrorText() = 0; // of the last compile; null or "" when none
};

// Failures are warned ("Failed to load script '%s'.", "Failed to compile
// script '%s'.") and skipped; with showCompileErrors the compiler's text
// goes to the console first.
void RLoadScriptFolder(RScriptSource *scripts, const char *folder, int group, RCar *owner,
                       bool loadRsx, bool showCompileErrors);

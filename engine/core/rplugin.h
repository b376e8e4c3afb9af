// Plug-in libraries: shared objects the engine loads at run time. RPlugin
// loads one and insists on its "Version" (100 or more); RMotionPlugin moves
// a track object through "Execute"; RPhysicsPlugin replaces a car's own
// physics through "Step" and its companions. RPluginGroup lists up to 50
// plug-ins it does not own.
//
// Exports (C linkage): Version() -> int, Init(), Type() -> const char*,
// Execute(record*), Step(input*, output*) (or _Step), GetError(record*) ->
// bool, Stop(), Restart(), IOCtl(int code, void *argument) -> int.
//
// Where the library comes from: a plug-in named by data is loaded only as
// "<folder>/<name>.so" under the folder its caller fixes, and the name must
// be letters, digits and '_' (vkPluginPath). Version is no trust check.
#pragma once

#include "vendax/core/qobject.h"
#include "vendax/core/qstring.h"

#include <cstdint>

enum { RPLUGIN_MIN_VERSION = 100 };

// "<folder>/<name>.<extension>" into out (size bytes); false with an error
// when the name is not [A-Za-z0-9_]+ or the path does not fit.
bool vkPluginPath(const char *folder, const char *name, const char *extension, char *out, int size);

class RPlugin : public QObject {
public:
  enum { TOO_OLD = 0x2, STARTED = 0x4, RUNNING = 0x8 }; // flags
  typedef int (*VersionFunc)();
  typedef void (*InitFunc)();
  typedef const char *(*TypeFunc)();

  explicit RPlugin(const char *name);
  ~RPlugin() override; // unloads
  RPlugin(const RPlugin &) = delete;
  RPlugin &operator=(const RPlugin &) = delete;
  const char *ClassName() const override { return "RPlugin"; }

  bool Load(const char *path);
  // The library "<folder>/<name>.so" for a name that came from data.
  bool LoadNamed(const char *folder, const char *name);
  void *GetFunction(const char *name);
  bool IsType(const char *type);
  void Unload();
  virtual bool LookupFunctions() = 0;
  virtual bool IsOK() = 0;

  bool IsLoaded() const { return library_ != nullptr; }
  uint32_t GetFlags() const { return flags_; }

protected:
  int32_t time_ = 0, timeStep_ = 0;
  uint32_t flags_ = 0;
  void *library_ = nullptr;
  InitFunc initFunction_ = nullptr;
};

// The start of every record handed to a motion plug-in's Execute: a word of
// its owner's, then the plug-in (at the pointer's natural place).
struct RMotionRecordHead {
  int32_t word;
  void *plugin;
};

class RMotionPlugin : public RPlugin {
public:
  typedef void *(*ExecuteFunc)(void *record);

  explicit RMotionPlugin(const char *name);
  bool LookupFunctions() override;
  bool IsOK() override;
  // Sets the record's plug-in to this one and returns what Execute gives
  // (the record itself without it).
  void *Execute(RMotionRecordHead *record);
  int GetTimeStep() const { return timeStep_; } // previous time - current time

private:
  ExecuteFunc executeFunction_ = nullptr;
};

class RPhysicsPlugin : public RPlugin {
public:
  typedef void (*StepFunc)(void *input, void *output);
  typedef bool (*GetErrorFunc)(void *record);
  typedef void (*VoidFunc)();
  typedef int (*IOCtlFunc)(int code, void *argument);
  enum { IOCTL_CUSTOM_SIGNALS = 1, IOCTL_INITIAL_CONDITIONS = 2 };

  // Loads the library at path and looks its functions up; IsOK tells whether
  // it can be used.
  explicit RPhysicsPlugin(const char *path);
  ~RPhysicsPlugin() override; // stops it first
  const char *ClassName() const override { return "RPhysicsPlugin"; }
  bool LookupFunctions() override;
  bool IsOK() override;

  void Step(void *input, void *output);
  bool GetError(void *record);
  void Restart();
  void Stop();
  int IOCtl(int code, void *argument);
  void SetInitialConditions(void *record);
  void *GetCustomSignals(); // the plug-in's signal list, or null

private:
  StepFunc stepFunction_ = nullptr;
  GetErrorFunc getErrorFunction_ = nullptr;
  VoidFunc stopFunction_ = nullptr;
  VoidFunc restartFunction_ = nullptr;
  IOCtlFunc ioctlFunction_ = nullptr;
};

class RPluginGroup {
public:
  enum { MAX_PLUGINS = 50 };
  explicit RPluginGroup(const char *name);
  RPluginGroup(const RPluginGroup &) = delete;
  RPluginGroup &operator=(const RPluginGroup &) = delete;

  bool Add(RPlugin *plugin);
  RPlugin *Find(const char *name) const; // exact name, first in slot order
  bool Remove(RPlugin *plugin);          // not offered: warns, false
  int GetCount() const { return count_; }
  RPlugin *GetPlugin(int i) const { return i >= 0 && i < count_ ? plugins_[i] : nullptr; }
  const char *GetName() const { return name_.GetCString(); }

private:
  RPlugin *plugins_[MAX_PLUGINS] = {};
  int32_t count_ = 0;
  qstring name_;
};

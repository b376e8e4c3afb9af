// The headless host every engine test runs through. It builds a private data
// tree in a temporary folder and makes it the working folder, opens the main
// window (Xvfb in the test command; SDL's offscreen driver when there is no
// display), constructs the manager with the application kind the test asks
// for, puts a manual millisecond clock under QTimer (and so under the
// engine's clock, the network clock and everything else that reads the
// tick), and runs frames through RManager::Idle with RunFor.
//
// Message boxes answer at once (VELKOR_HEADLESS=1, set by the host). Paths
// that end the process (qfatal) run in a child: gtest's EXPECT_EXIT with
// GTEST_FLAG_SET(death_test_style, "threadsafe"), so the child starts clean
// and its leak check runs at its exit.
//
//   RTestHost host;                       // the shipped data, the test's settings
//   host.WriteSettings("physics.async=1\n");
//   ASSERT_TRUE(host.Start());            // window, program hooks, manager (kind 1), Init
//   host.RunFor(500);                     // 500 ms of frames, 10 ms each
//
// One host at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class PAnalyzer;
class QApp;
class RCar;
class RManager;
class RNetPhysics;
class RRace;
class RTrack;
class WorldScene;

class RTestHost {
public:
  struct Options {
    int width = 320, height = 240; // the main window
    bool shippedData = true;       // copy the shipped data/ tree
    bool shippedSettings = false;  // the shipped velkor.ini and server.ini as they are
    uint32_t seed = 1;             // the random source's seed (dev.random_seed)
    // The host program's hooks (vkIsPassive, vkGetMultiview) set as a race
    // on one machine sets them before the manager starts, unless the test
    // set its own; taken back with the host.
    bool programHooks = true;
  };

  RTestHost();
  explicit RTestHost(const Options &options);
  ~RTestHost(); // the manager, the window, the tree and the clock go
  RTestHost(const RTestHost &) = delete;
  RTestHost &operator=(const RTestHost &) = delete;

  // The tree (the working folder while the host lives).
  const std::string &GetRoot() const { return root_; }
  std::string Path(const std::string &relative) const { return root_ + "/" + relative; }
  void WriteFile(const std::string &relative, const std::string &bytes) const;
  // velkor.ini from dotted "key=value" lines (RInfoText), with the seed and
  // console ports of the system's choosing (console.port, console.port_mt 0)
  // added unless they name them; the shipped settings get the same ports.
  void WriteSettings(const std::string &lines) const;
  // Sets the dotted "key=value" lines into the velkor.ini there is (the
  // shipped one, say), keeping the rest of it.
  void SetSettings(const std::string &lines) const;

  // The steps of Start, for tests that look between them.
  bool OpenWindow();                                                    // false without any display
  RManager *Construct(int applicationKind = 1, uint32_t hostFlags = 0); // RMF_NO_* flags
  bool Init();
  bool Start(int applicationKind = 1, uint32_t hostFlags = 0);
  void DeleteManager();
  RManager *GetManager() const { return manager_; }
  QApp *GetApp() const { return app_; }

  // What the manager there is (RMGR) holds, for the tests of the folders
  // under it, which include none of its headers. Each wants a manager.
  static bool LoadTrack(const char *name);   // the manager's own load, without progress
  static RTrack *GetTrack();                 // null: none loaded, or no manager
  static WorldScene *GetWorldScene();        // the 3-D scene tracks and cars hang in
  static const char *GetShaderPath();        // the renderer's programs
  static bool AddCar(RCar *car);             // into the scene's car table; false: full
  static bool RemoveCar(RCar *car);          // out of it, deleted
  static void UpdateScene();                 // the scene's part of a frame
  static bool PhysicsFailed();               // a plug-in car's error stopped the plug-in cars
  static void ClearPhysicsError();           // as the runner does: they step again
  static RNetPhysics *GetPhysicsBridge();    // the networked physics client
  static PAnalyzer *GetAnalyzer();           // the lap analyser
  static RRace *GetRace();                   // the race the manager runs
  static void StepPhysics();                 // one physics step; the caller holds the step lock
  static void ExecCommand(const char *line); // the engine's command entry, as typed
  static const char *GetLastConsoleLine();   // the console's newest line
  static void SetLastConsoleLine(const char *line);

  // Frames: the manual clock moves frameMs (the rest at the end) and the
  // manager's Idle runs, until ms have passed.
  void RunFor(int ms, int frameMs = 10);
  static void Advance(int ms); // the manual clock only
  static uint32_t Now();

  // What the engine asked the desktop to open (QOpen, QNotePad) while the
  // host lived, in order: recorded, never started.
  static const std::vector<std::string> &GetShellOpened();

  static const char *GetSourceDir(); // the source tree with the shipped data
  // Where a test keeps a picture for people to look at after the run:
  // "artifacts" beside the test binary (made when missing).
  static std::string ArtifactPath(const char *name);

private:
  Options options_;
  std::string root_, oldDir_;
  QApp *app_ = nullptr;
  RManager *manager_ = nullptr;
  void *oldTick_ = nullptr;
  void *oldShellOpen_ = nullptr;
};

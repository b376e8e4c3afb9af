// Plug-in libraries built in the tree with different exports: versions, entry
// points, the group's capacity and names that try to leave the folder.
#include "engine/core/rplugin.h"

#include "engine/core/rtime.h"
#include "engine/core/tests/coretest.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

const char *DIR = VELKOR_PLUGIN_DIR;

std::string Path(const char *name) { return std::string(DIR) + "/" + name + ".so"; }

// Asks the library itself how often one of its entry points ran. The -2 for a missing Count
// function differs from the -1 that the library returns for a name it doesn't know.
int Count(RPlugin &p, const char *what) {
  auto f = reinterpret_cast<int (*)(const char *)>(p.GetFunction("Count"));
  return f ? f(what) : -2;
}

// The context is set back after each test, also when an assertion ends it early.
class Plugins : public coretest::CoreTest {};

// Loads each library and checks the result with the message it leaves. The last expected message
// stops at the opening quote because contains() needs only a part of the text.
TEST_F(Plugins, VersionDecidesAndInitRuns) {
  struct {
    const char *library;
    bool loads;
    const char *message;
  } cases[] = {
      {"motion_ok", true, nullptr},
      {"motion_old", false, "RPlugin [motion_old]: plugin version (99) older than required (100)"},
      {"motion_unversioned", false, "RPlugin [motion_unversioned]: no version function in plugin"},
      {"no_such_library", false, "RPlugin: can't open '"},
  };
  for (auto &c : cases) {
    // A new capture for each row, so that the count of 0 below speaks of this load alone.
    vtest::MessageCapture messages;
    RMotionPlugin p(c.library);
    EXPECT_EQ(p.Load(Path(c.library).c_str()), c.loads) << c.library;
    if (c.message) {
      EXPECT_TRUE(messages.contains(c.message)) << c.library << ": " << messages.all();
    }
    if (c.loads) {
      EXPECT_EQ(messages.count(), 0u) << messages.all();
      EXPECT_EQ(Count(p, "Init"), 1);
    }
  }
  // Loads the old library once more to look at its state. Expecting 0 and not -2 from Count also
  // means that the refused library still answers GetFunction, while its Init has not run.
  RMotionPlugin old("old");
  old.Load(Path("motion_old").c_str());
  EXPECT_TRUE(old.GetFlags() & RPlugin::TOO_OLD);
  EXPECT_EQ(Count(old, "Init"), 0);
}

// Load and LookupFunctions are separate steps: a library without Execute passes the first and
// fails the second, and IsOK then reports false.
TEST_F(Plugins, MotionPluginsNeedExecuteAndCountTheirTimeBackwards) {
  vtest::MessageCapture messages;
  RMotionPlugin missing("noexec");
  EXPECT_TRUE(missing.Load(Path("motion_noexecute").c_str()));
  EXPECT_FALSE(missing.LookupFunctions());
  EXPECT_TRUE(messages.contains("RMotionPlugin: no Execute() function found"));
  EXPECT_FALSE(missing.IsOK());

  RTime t;
  // The plug-in's time step is taken from the context's clock, so the clock has to be in place
  // before the first Execute.
  RCTX->time = &t;
  RMotionPlugin p("door");
  ASSERT_TRUE(p.Load(Path("motion_ok").c_str()));
  ASSERT_TRUE(p.LookupFunctions());
  EXPECT_TRUE(p.IsOK());
  EXPECT_TRUE(p.IsType("motion"));
  EXPECT_FALSE(p.IsType("physics"));
  RMotionRecordHead record{7, nullptr};
  t.AddSimTime(100);
  p.Execute(&record);
  t.AddSimTime(16);
  // The library returns the address of a variable of its own, which can't equal the record's
  // address. Getting something else than &record shows that the wrapper hands on the library's
  // answer.
  EXPECT_NE(p.Execute(&record), &record); // Execute's own answer
  EXPECT_EQ(record.plugin, &p);
  // The step is the earlier call's time minus the later one's: 100 - 116 = -16.
  EXPECT_EQ(p.GetTimeStep(), -16);
  EXPECT_EQ(Count(p, "Execute"), 2);
}

// RPhysicsPlugin loads and looks up its functions in the constructor, so IsOK can be asked at
// once. The full library has the optional functions; the bare one shows which of them may be
// missing; the last two are refused.
TEST_F(Plugins, PhysicsPlugins) {
  vtest::MessageCapture messages;
  RPhysicsPlugin full(Path("physics_full").c_str());
  EXPECT_TRUE(full.IsOK());
  EXPECT_EQ(messages.count(), 0u) << messages.all();
  int in = 21, out = 0;
  full.Step(&in, &out);
  EXPECT_EQ(out, 42);
  full.Stop(); // never started: the library's Stop is not called
  EXPECT_EQ(Count(full, "Stop"), 0);
  full.Restart();
  // Comparing with 0xc also pins the values of the two flags, which together make up those bits.
  EXPECT_EQ(full.GetFlags() & (RPlugin::STARTED | RPlugin::RUNNING), 0xcu);
  full.Stop();
  EXPECT_EQ(Count(full, "Stop"), 1);
  EXPECT_EQ(full.GetFlags() & RPlugin::STARTED, 0u);
  char error[64] = {};
  // The library writes its text 4 bytes into the record, so the text is read from error + 4, and
  // the buffer needs room for both.
  EXPECT_TRUE(full.GetError(error));
  EXPECT_STREQ(error + 4, "wheel off");
  // The library hands out its signal array through IOCtl code 1. For code 2 it only returns code *
  // 10, hence the 20 below.
  int *signals = static_cast<int *>(full.GetCustomSignals());
  ASSERT_TRUE(signals);
  EXPECT_EQ(signals[0], 2);
  EXPECT_EQ(full.IOCtl(2, nullptr), 20);

  messages.clear();
  {
    // The inner block ends the plug-in's life while the capture still listens, so that what its
    // destructor reports can be checked after the brace.
    RPhysicsPlugin bare(Path("physics_bare").c_str());
    EXPECT_TRUE(bare.IsOK());
    EXPECT_EQ(messages.count(), 5u) << messages.all(); // no Init, then four "not fatal"
    EXPECT_TRUE(messages.contains("no Init() function in plugin"));
    EXPECT_EQ(std::count_if(
                  messages.texts().begin(), messages.texts().end(),
                  [](const std::string &t) { return t.find("(not fatal)") != std::string::npos; }),
              4);
    int a = 4, b = 0;
    bare.Step(&a, &b);
    EXPECT_EQ(b, 8);
    messages.clear();
    EXPECT_FALSE(bare.GetError(error));
    bare.Restart();
    EXPECT_TRUE(messages.contains("RPhysicsPlugin:Restart(): no Restart() function in DLL"));
    EXPECT_EQ(bare.GetCustomSignals(), nullptr);
    EXPECT_TRUE(messages.contains("RPhysicsPlugin:IOCtl(); no IOCtl() function in DLL"));
    messages.clear();
  }
  // Nothing ran between the last clear() and this line but bare's destructor, so the message shows
  // that destruction calls Stop().
  EXPECT_TRUE(messages.contains("RPhysicsPlugin:Stop(): no Stop() function in DLL"));

  RPhysicsPlugin old(Path("physics_old").c_str());
  EXPECT_FALSE(old.IsOK()); // Step exists, but the version is too old
  messages.clear();
  // A motion library has a good version but no Step, so here the missing function alone decides.
  RPhysicsPlugin none((std::string(DIR) + "/motion_ok.so").c_str());
  EXPECT_FALSE(none.IsOK());
  EXPECT_TRUE(messages.contains("no Step() function found (fatal - plugin refused)"));
}

TEST_F(Plugins, NamesFromDataStayInTheirFolder) {
  struct {
    const char *name;
    bool accepted;
  } cases[] = {{"motion_ok", true},  {"../plugins/motion_ok", false},
               {"a/b", false},       {"..", false},
               {"a\\b", false},      {"", false},
               {"motion ok", false}, {"motion.ok", false},
               {"Motion_OK_2", true}};
  for (auto &c : cases) {
    char path[256];
    vtest::MessageCapture messages;
    EXPECT_EQ(vkPluginPath("data/plugins/motion", c.name, "so", path, sizeof path), c.accepted)
        << c.name;
    // The path is looked at only after success, since the buffer is not initialised before the
    // call.
    if (c.accepted) {
      EXPECT_EQ(std::string(path), std::string("data/plugins/motion/") + c.name + ".so");
    } else {
      EXPECT_TRUE(messages.contains("refused plugin name")) << c.name;
    }
  }
  RMotionPlugin p("escape");
  vtest::MessageCapture messages;
  EXPECT_FALSE(p.LoadNamed(DIR, "../plugins/motion_ok"));
  EXPECT_FALSE(p.IsLoaded());
  EXPECT_TRUE(p.LoadNamed(DIR, "motion_ok"));
  // The name is a good one, but data/plugins/motion/door.so needs 27 characters and a terminator,
  // so the size alone makes the call fail.
  char small[8];
  EXPECT_FALSE(vkPluginPath("data/plugins/motion", "door", "so", small, sizeof small));
}

// Fills the group to its limit with p0 to p49 and offers p50 as one too many. The vector owns the
// plug-ins; the group is given bare pointers. Find tells p7 from P7, so names are compared by
// case.
TEST_F(Plugins, AGroupHoldsFiftyAndFindsExactNames) {
  RPluginGroup group("motion");
  std::vector<std::unique_ptr<RMotionPlugin>> plugins;
  for (int i = 0; i < 51; i++)
    plugins.push_back(std::make_unique<RMotionPlugin>(("p" + std::to_string(i)).c_str()));
  for (int i = 0; i < 50; i++) EXPECT_TRUE(group.Add(plugins[i].get()));
  vtest::MessageCapture messages;
  EXPECT_FALSE(group.Add(plugins[50].get()));
  EXPECT_TRUE(messages.contains("RPluginGroup motion: out of plugin space (max=50)"));
  EXPECT_EQ(group.GetCount(), 50);
  EXPECT_EQ(group.Find("p7"), plugins[7].get());
  EXPECT_EQ(group.Find("P7"), nullptr);
  EXPECT_FALSE(group.Remove(plugins[7].get()));
  EXPECT_TRUE(messages.contains("RPluginGroup:Remove() NYI"));
}

} // namespace

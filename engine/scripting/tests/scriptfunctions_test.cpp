// The engine's function table: what is described, registered and given a
// callback, the documentation files ("doc scriptfuncs", "doc scripttypes"),
// and the script control and system functions as scripts call them.
#include "engine/scripting/tests/scriptenginetest.h"

#include "engine/controls/motion/qmotionplatforme2m.h"
#include "engine/controls/motion/qmotionplatformfcs.h"
#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/controls/devices/rinputcontrollers.h"
#include "engine/controls/devices/rmotioncontrollers.h"
#include "engine/scripting/rscriptfunctions.h"
#include "engine/scripting/rscripthandles.h"
#include "engine/scripting/vkexeccommand.h"
#include "engine/track/rtrack.h"
#include "vaska/params/psystem.h"
#include "vaska/toolkit/pcrossingline.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"
#include "vendax/script/script_type_manager.h"

#include <set>
#include <string>
#include <vector>

namespace {

using stest::Recorded;
using stest::ScriptEngineTest;
using Strings = std::vector<std::string>;

// The ids as the families list them.
std::set<int> Range(int from, int to) {
  // Both ends count, so Range(3007, 3019) gives 13 ids and Range(1, 23) gives 23.
  std::set<int> s;
  for (int i = from; i <= to; i++) s.insert(i);
  return s;
}
// An id listed in two parts is kept once, so the joined set alone can't show a double listing.
std::set<int> Join(std::initializer_list<std::set<int>> parts) {
  std::set<int> all;
  for (auto &p : parts) all.insert(p.begin(), p.end());
  return all;
}

TEST(ScriptFunctionTable, EveryFamilysIdsAreDescribedInTheirModules) {
  // The system ids are scattered, so they are put together from pieces: 3001 to 3050 without a
  // gap, plus 1901, 1902, 4001 to 4003 and 5001, which makes 56.
  const std::set<int> system = Join({{3001},
                                     Range(3007, 3019),
                                     {3021, 3022},
                                     Range(3026, 3033),
                                     Range(3048, 3050),
                                     {5001},
                                     Range(3002, 3006),
                                     {3020},
                                     Range(3023, 3025),
                                     {3034},
                                     Range(3035, 3047),
                                     {1901, 1902},
                                     Range(4001, 4003)});
  const std::set<int> movable = Range(2001, 2004);
  const std::set<int> body = Range(1, 23);
  const std::set<int> car =
      Join({Range(1001, 1005), Range(1051, 1108), Range(1201, 1207), Range(1301, 1315)});
  // The families add up to 56 system, 4 movable, 23 body and 85 car ids, 168 in all. Since the set
  // built below drops doubles, this count together with the set comparison proves that no id is
  // described twice. A new function needs both its family's list and this number changed.
  ASSERT_EQ(vkScriptFunctionCount(), 168);
  std::set<int> described;
  for (int i = 0; i < vkScriptFunctionCount(); i++) described.insert(vkScriptFunctionId(i));
  EXPECT_EQ(described, Join({system, movable, body, car}));
  for (int id : system) EXPECT_EQ(vkScriptFunctionModule(id), RSCRIPT_MODULE_SYSTEM) << id;
  for (int id : movable) EXPECT_EQ(vkScriptFunctionModule(id), RSCRIPT_MODULE_MOVABLE) << id;
  for (int id : body) EXPECT_EQ(vkScriptFunctionModule(id), RSCRIPT_MODULE_BODY) << id;
  for (int id : car) EXPECT_EQ(vkScriptFunctionModule(id), RSCRIPT_MODULE_CAR) << id;

  // Registered: all but 16, counts of 0 given as 1.
  QScriptExFuncInterpreter registry;
  // A fresh interpreter already holds the language's own functions. Their number is taken first
  // and subtracted, so the check counts the engine's alone: 168 described less the one left out.
  const size_t language = registry.GetFunctions().size();
  vkRegisterScriptFunctions(&registry);
  EXPECT_EQ(registry.GetFunctions().size() - language, 167u);
  EXPECT_EQ(registry.GetPattern(16), qstring(""));
  EXPECT_EQ(registry.GetPattern(1055), qstring("get.$.rpm"));
  EXPECT_EQ(registry.GetReturnType(1055), QSCRIPT_TYPE_FLOAT);
  // Counts and types are parallel lists, one entry per parameter: one texture handle, two ints,
  // one float, two ints.
  EXPECT_EQ(*registry.GetParameterCounts(3034), (std::vector<int>{1, 2, 1, 2}));
  EXPECT_EQ(
      *registry.GetParameterTypes(3034),
      (std::vector<int>{RSCRIPT_RTEX, QSCRIPT_TYPE_INT, QSCRIPT_TYPE_FLOAT, QSCRIPT_TYPE_INT}));
  EXPECT_EQ(registry.GetReturnCount(3019), 3);
  // The wait function has its own hook for the compiler; an ordinary function such as 3007 has
  // none.
  EXPECT_EQ(registry.GetCompileHook(RSCRIPT_FN_WAIT), &vkWaitCompileHook);
  EXPECT_EQ(registry.GetCompileHook(3007), nullptr);

  QScriptFuncDescription d;
  // 24 is the first number after the body ids and belongs to no family, so it serves as the
  // unknown id here and in the registration below.
  EXPECT_FALSE(vkDescribeScriptFunction(24, d));
  EXPECT_TRUE(d.pattern.IsEmpty() && d.parameters.empty() && d.returnType == QSCRIPT_TYPE_NONE);
  ASSERT_TRUE(vkDescribeScriptFunction(4001, d));
  EXPECT_EQ(d.help, qstring("Get node with given name (is usually trackdir+\"/\"+doffilename)."));
  vtest::MessageCapture errors;
  // An unknown id is refused with false and a message that names it; the caller gets no half-made
  // entry.
  EXPECT_FALSE(vkRegisterScriptFunction(&registry, 24, nullptr));
  EXPECT_TRUE(errors.contains("Function with id 24 has no description (skipping). "))
      << errors.all();
}

TEST(ScriptFunctionTable, CallbacksGoOnlyIntoEmptySlots) {
  QScriptFuncTable table;
  QScriptCallback own = [](QScriptStack *, void *) { return true; };
  // The test's callback has to be in its slot before the fill, since the point is that filling
  // leaves an occupied slot alone. Slots 3007 and 5001 start empty and must get the engine's.
  ASSERT_TRUE(table.SetCallback(3014, own));
  vkFillScriptCallbacks(&table);
  EXPECT_EQ(table.GetCallback(3014), own);
  EXPECT_NE(table.GetCallback(3007), nullptr);
  EXPECT_NE(table.GetCallback(5001), nullptr);
  // Every registered id has its callback; 16 is described only.
  for (int i = 0; i < vkScriptFunctionCount(); i++) {
    const int id = vkScriptFunctionId(i);
    if (id != 3014) {
      // Comparing the two truths checks both directions: a registered id without a callback fails,
      // and so does an unregistered id that has one.
      EXPECT_EQ(table.GetCallback(id) != nullptr, vkIsScriptFunctionRegistered(id)) << id;
    }
  }
  EXPECT_NE(table.GetCallback(7003), nullptr) << "the language's stay";
}

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class ScriptFunctionsTest : public ScriptEngineTest {};

TEST_F(ScriptFunctionsTest, TheDocumentationFilesDescribeFunctionsAndTypes) {
  StartEngine();
  RProblems problems;
  vkExecCommand("doc scriptfuncs");
  vkExecCommand("doc scripttypes");
  EXPECT_TRUE(Said("Generated scriptFuncs.txt."));
  EXPECT_TRUE(Said("Generated scripttypes.txt."));
  std::string funcs = vtest::ReadFileBytes(host_->Path("scriptFuncs.txt"));
  // The language's functions first, then the engine's by id.
  EXPECT_EQ(funcs.rfind("open (file) at (string)\nComment:\nOpen file at location.\n\n", 0), 0u);
  EXPECT_NE(funcs.find("atan2 (float[2])\nReturns:\nfloat\n"), std::string::npos);
  // The whole entry, down to its closing blank line, is kept because it is searched for here and
  // used again below as a landmark for the order.
  const std::string rpm =
      "get (rcar) rpm\nReturns:\nfloat\nComment:\nReturns RPM for given car.\n\n";
  EXPECT_NE(funcs.find(rpm), std::string::npos);
  EXPECT_NE(
      funcs.find(
          "add (pbody) worldtorque (float[3])\nComment:\nAdds worldtorque of physics-body\n\n"),
      std::string::npos)
      << "described though not registered";
  EXPECT_NE(funcs.find("paint (rtex) at (int[2]) alpha (float) size (int[2])\nComment:\n"),
            std::string::npos);
  // Positions in the text stand for the order by id: the rpm entry, id 1055, comes after a body
  // function and before the motion scale.
  EXPECT_LT(funcs.find("get (pbody) pos"), funcs.find(rpm));
  EXPECT_LT(funcs.find(rpm), funcs.find("scale motion (float)"));
  size_t entries = 0;
  // Each entry has one Comment heading, so counting headings counts entries. The at++ moves past
  // the match just found; without it the loop would find the same one forever.
  for (size_t at = 0; (at = funcs.find("\nComment:\n", at)) != std::string::npos; at++) entries++;
  // 26 entries are the language's and 168 the engine's. The engine's share is the described count,
  // not the 167 registered.
  EXPECT_EQ(entries, 26u + 168u);

  const std::string types = vtest::ReadFileBytes(host_->Path("scripttypes.txt"));
  // rfind with position 0 can match only at the very start, so this fixes the first two types and
  // their order, where find would accept them anywhere.
  EXPECT_EQ(types.rfind("pbody\nSharing allowed:\nNo\nComment:\nPhysics body.\n\n\n"
                        "rcar\nSharing allowed:\nNo\nComment:\nHolds car and all its data.\n\n\n",
                        0),
            0u);
  // The leading line break before int ties the match to the start of a line, so a longer name that
  // ends in int can't satisfy it.
  for (const char *t :
       {"rmovable\nSharing allowed:\nNo\nComment:\nAnimated body. (skinned meshes with "
        "skeletons for example)\n\n\n",
        "rtex\nSharing allowed:\nNo\nComment:\nVelkor Texture.\n\n\n",
        "rcarmodel\nSharing allowed:\nNo\nComment:\nCar model, can be a spoiler or something "
        "similar.\n\n\n",
        "\nint\nSharing allowed:\nYes\nComment:\nBasic integer type.\n\n\n"})
    EXPECT_NE(types.find(t), std::string::npos) << t;
  for (const char *t : {"\nfile\nSharing allowed:\nNo\n", "\nstring\nSharing allowed:\nYes\n",
                        "\nfloat\nSharing allowed:\nYes\n"})
    EXPECT_NE(types.find(t), std::string::npos) << t;
  EXPECT_EQ(problems.count(), 0u) << problems.all();
}

TEST_F(ScriptFunctionsTest, TheRunningScriptsOwnState) {
  StartEngine();
  // kill-after-run: only 1 sets it; a group-2 script with it set ends for good.
  EXPECT_EQ(RunOnce("record get kill after run\nset kill after run 1\nrecord get kill after run\n"
                    "set kill after run 2\nrecord get kill after run\n"),
            (Strings{"0", "1", "0"}));
  Add(2, "once", "record 1\nset kill after run 1\n");
  // A group 2 script that ends normally starts from the top on the next step and would record 1
  // three times here. A single record shows that the flag took it out after its first run.
  Steps(3);
  EXPECT_EQ(Recorded::Take(), Strings{"1"});
  EXPECT_EQ(scripts_->GetScriptCount(2), 0);
  // A negative wait ends the run like 0: the next step goes on after it.
  Add(2, "negative", "record 1\nwait -5\nrecord 2\nwait 100000\n");
  // One record falls in each step: 1 before the negative wait, 2 after it. The long wait at the
  // end then parks the script.
  Steps(2);
  EXPECT_EQ(Recorded::Take(), (Strings{"1", "2"}));
}

TEST_F(ScriptFunctionsTest, TextsTimeAndRoles) {
  StartEngine();
  // The next step runs at simulated time 77, which is the simtime the script records below.
  StepTo(77);
  std::string dir = m_->GetTrack()->GetTrackDir();
  // Lap times are in milliseconds: 61005 is 1 minute, 1 second and 5 milliseconds, written
  // 1:01:005 with seconds padded to two digits and milliseconds to three. Recorded strings come
  // back in single quotes.
  EXPECT_EQ(RunOnce("record laptime 0 to string\nrecord laptime 61005 to string\n"
                    "record laptime 83456 to string\nrecord simtime\nrecord trackdir\n"
                    "record multiview\nrecord spectator\nrecord server\nrecord publicserver\n"
                    "record get heat\n"),
            (Strings{"'0:00:000'", "'1:01:005'", "'1:23:456'", "77", "'" + dir + "'", "0", "0", "0",
                     "0", "0"}));
  // Texts go to the console and the log as they are.
  RProblems problems;
  // The percent signs are the point: a text passed on as a printf format would lose or misread
  // them, so each must arrive unchanged.
  RunOnce("print \"100%s done\" to console\necho \"%d%%\"\nqdbg \"note %s\"\n");
  EXPECT_TRUE(Said("100%s done"));
  EXPECT_TRUE(Said("%d%%"));
  EXPECT_TRUE(problems.noted("note %s"));
  // random: 0 .. 32767, from the one seeded source.
  std::string many = "int $i = 0\nwhile $i < 200 do $i++ { record random }\n";
  Strings a = RunOnce(many);
  ASSERT_EQ(a.size(), 200u);
  std::set<std::string> distinct(a.begin(), a.end());
  // Among 200 draws from 32768 values less than one repeated pair is expected on average, so 150
  // leaves a wide margin while still catching a constant or a short cycle.
  EXPECT_GT(distinct.size(), 150u);
  for (auto &v : a) EXPECT_TRUE(std::stoi(v) >= 0 && std::stoi(v) <= 32767) << v;
}

TEST_F(ScriptFunctionsTest, TimelinesKeysAndTheSession) {
  StartEngine();
  ASSERT_GE(m_->GetTrack()->GetTimeLineCount(), 1);
  const DVector3 &from = m_->GetTrack()->GetTimeLine(0)->a;
  RProblems problems;
  // Each component is recorded by itself for the real line. The line out of range gives zeros, so
  // the sum of its three components is enough.
  Strings got = RunOnce("float $p[3] = timeline 0 pos\nrecord $p[0]\nrecord $p[1]\nrecord $p[2]\n"
                        "float $q[3] = timeline 99 pos\nrecord $q[0] + $q[1] + $q[2]\n");
  char x[32], y[32], z[32];
  // The expected values go through the same %g format that record uses, so both sides are rounded
  // alike and can be compared as text.
  snprintf(x, sizeof x, "f%g", double(from.x));
  snprintf(y, sizeof y, "f%g", double(from.y));
  snprintf(z, sizeof z, "f%g", double(from.z));
  EXPECT_EQ(got, (Strings{x, y, z, "f0"}));
  EXPECT_TRUE(problems.contains("RTrack:GetTimeLine(99) out of bounds")) << problems.all();

  // 65 is the code of A. Key 66 is simply up, while 256 and -1 lie outside the range of a byte and
  // read as not pressed.
  RKeyboardController::SetKeyDown('A', true);
  EXPECT_EQ(
      RunOnce("record is key 65 pressed\nrecord is key 66 pressed\nrecord is key 256 pressed\n"
              "record is key -1 pressed\n"),
      (Strings{"1", "0", "0", "0"}));
  // The key state is static and outlives this test, so the key is released again.
  RKeyboardController::SetKeyDown('A', false);

  Unpause();
  EXPECT_EQ(RunOnce("record paused\npause\nrecord paused\nunpause\nrecord paused\n"),
            (Strings{"0", "1", "0"}));
  // exit: the Escape key into the application's queue.
  const int queued = QEventCount();
  RunOnce("exit\n");
  ASSERT_EQ(QEventCount(), queued + 1);
  QEvent e;
  // Reads the events that were already waiting and then one more, so e ends up holding the one
  // exit added: with 2 queued before, the third read is the Escape key.
  for (int i = 0; i <= queued; i++) QEventNext(&e);
  EXPECT_EQ(e.type, QEVENT_KEY_PRESS);
  EXPECT_EQ(e.key, QK_ESCAPE);
}

TEST_F(ScriptFunctionsTest, ParametersAndSignalsByPath) {
  StartEngine();
  PSystem *root = RCTX->parameterRoot;
  ASSERT_NE(root, nullptr);
  int gears = 3;
  float grip = 0.5f, speed = 12.5f;
  // The system is given the addresses of the three locals. They are declared before it, so they
  // are destroyed after it.
  PSystem test("scripttest", root);
  test.AddParameterInt("gears", "", &gears);
  test.AddParameterFloat("grip", "", &grip);
  test.AddSignalFloat("speed", "m/s", &speed);
  RProblems problems;
  Strings got =
      RunOnce("record get system \"scripttest.gears\"\nrecord get system \"scripttest.speed\"\n"
              "record get system \"scripttest.none\"\n"
              "set system \"scripttest.grip\" to 0.75\nset system \"scripttest.speed\" to 1\n");
  // Reading yields a float whatever the stored type, so the int 3 comes back as f3. An unknown
  // path gives 0 and a console message.
  EXPECT_EQ(got, (Strings{"f3", "f12.5", "f0"}));
  EXPECT_FLOAT_EQ(grip, 0.75f);
  EXPECT_FLOAT_EQ(speed, 12.5f) << "signals can't be set";
  EXPECT_TRUE(Said("Error: system key 'scripttest.none' not found"));
  // Reading finds parameters and signals alike, but setting looks among parameters only, so a
  // signal's path is reported as not found although it was read just before.
  EXPECT_TRUE(Said("Error: system parameter 'scripttest.speed' not found"));
}

TEST_F(ScriptFunctionsTest, MotionScaleReachesBothPlatformsOnly) {
  StartEngine();
  host_->WriteFile("motion.ini",
                   "controllers\n{\n"
                   "  motione2m\n  {\n    enable=1\n    host=127.0.0.1\n    port_read=0\n  }\n"
                   "  motionfcs\n  {\n    enable=1\n    host=127.0.0.1\n    port_read=0\n  }\n"
                   "  keyboard\n  {\n  }\n}\n");
  QInfo info(host_->Path("motion.ini").c_str());
  RControllerEngine engine;
  engine.Load(&info, "controllers");
  RMotionE2MController *e2m = vkFindMotionE2MController(&engine);
  RMotionFCSController *fcs = nullptr;
  // The type name is compared before the static_cast, which checks nothing at run time and would
  // turn any other controller into a bad pointer.
  for (int i = 0; i < engine.GetControllerCount(); i++)
    if (std::string(engine.GetController(i)->GetTypeName()) == "motionfcs")
      fcs = static_cast<RMotionFCSController *>(engine.GetController(i));
  ASSERT_TRUE(e2m && fcs);
  RControllerEngine *own = m_->controllerEngine;
  // The script function reaches the controllers through the manager, so the test's engine takes
  // the place of the manager's for one run. The old pointer is put back before the checks, because
  // the local engine is destroyed when the test returns.
  m_->controllerEngine = &engine;
  RunOnce("scale motion 0.25\n");
  m_->controllerEngine = own;
  EXPECT_FLOAT_EQ(e2m->GetDriver()->GetScale(), 0.25f);
  EXPECT_FLOAT_EQ(fcs->GetDriver()->GetScale(), 0.25f);
}

} // namespace

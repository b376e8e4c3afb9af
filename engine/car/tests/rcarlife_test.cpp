// The car's creation and deletion: the fixed orders, a car that never
// loaded, one that stopped half way, names that would leave the car folder,
// and a reload that keeps the car's identity.
#include "cartest.h"
#include "fnv.h"

#include "engine/car/raudioset.h"
#include "engine/car/rdifferential.h"
#include "engine/car/rdriveline.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rtelemetry.h"
#include "engine/car/rwheel.h"
#include "engine/testing/rprobeto.h"
#include "vaska/params/psystem.h"
#include "vaska/toolkit/pfuelmodel.h"
#include "vendax/core/archive.h"
#include "vendax/core/qinfo.h"

namespace {

// The names the car code reports as it makes and deletes parts, in order. LifeTest hooks the probe
// so that each report lands here, and a test compares the list with the one it expects, clearing
// it between phases. It is at namespace scope because the hook's lambda captures nothing.
std::vector<std::string> trace;

class LifeTest : public CarTest {
protected:
  // The list is emptied only after the base set-up, so a test starts with no entries from before
  // it.
  void SetUp() override {
    CarTest::SetUp();
    trace.clear();
    probe_.emplace().carPart = [](const char *what) { trace.push_back(what); };
  }
  void TearDown() override {
    // The reverse of SetUp: the probe goes before the base fixture is torn down.
    probe_.reset();
    CarTest::TearDown();
  }
  // Optional so that the probe can be made and ended inside SetUp and TearDown, not with the
  // fixture object.
  std::optional<RProbeTo> probe_;
};

// Repeats the whole sequence, not each item: {"suspension", "wheel"} twice gives suspension,
// wheel, suspension, wheel. Where all of one kind must come before the next, the caller joins two
// separate repeats.
std::vector<std::string> Repeat(std::vector<std::string> items, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; i++) out.insert(out.end(), items.begin(), items.end());
  return out;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(LifeTest, PartsAreMadeAndDeletedInTheirFixedOrders) {
  RCar *car = new RCar("testcar", 0);
  // Each suspension is made just before its wheel, in eight pairs; with the ten wings that makes
  // 43 entries.
  EXPECT_EQ(trace, Join({{"telemetry", "ffDampingFilter", "params", "telemetryParams", "flasher",
                          "cameras", "extPhysics", "partialPhysics", "damage", "driveLine",
                          "engine", "gearbox", "body", "steer", "wipers"},
                         Repeat({"suspension", "wheel"}, 8),
                         Repeat({"wing"}, 10),
                         {"robot", "route"}}));
  trace.clear();
  car->DestroyParts();
  // Deletion is not creation backwards. The telemetry goes first and the parameter systems last,
  // all suspensions go before the first wheel, and the drive line outlasts the engine and gearbox.
  // The cameras, one entry when made, are reported one by one here.
  EXPECT_EQ(trace,
            Join({{"~telemetry", "~ffDampingFilter", "~body", "~steer", "~wipers", "~engine",
                   "~gearbox", "~extPhysics", "~partialPhysics", "~flasher"},
                  Repeat({"~suspension"}, 8),
                  Repeat({"~wheel"}, 8),
                  {"~driveLine"},
                  Repeat({"~camera"}, 10),
                  {"~director", "~rail"},
                  Repeat({"~wing"}, 10),
                  {"~robot", "~route", "~damage", "~groupNode", "~telemetryParams", "~params"}}));
  trace.clear();
  delete car; // nothing is deleted twice
  EXPECT_TRUE(trace.empty());
}

TEST_F(LifeTest, AConstructedCarHasItsPartsButNoWheelsInUse) {
  RCar *car = AddCar();
  car->wheelCount = 0;
  EXPECT_STREQ(car->carId.GetCString(), "unknown_id");
  EXPECT_STREQ(car->GetCarDir(), "data/cars/testcar");
  EXPECT_EQ(car->skin, 1);
  EXPECT_EQ(car->ownerClient, -1);
  EXPECT_EQ(car->objectID, -1);
  // Runs over every slot and not up to wheelCount, since the parts exist even for wheels not in
  // use.
  for (int i = 0; i < RCar::MAX_WHEELS; i++) {
    EXPECT_NE(car->wheel[i], nullptr);
    EXPECT_NE(car->susp[i], nullptr);
  }
  ASSERT_NE(car->params, nullptr);
  EXPECT_STREQ(car->params->GetName().GetCString(), "car0");
  EXPECT_EQ(car->params->GetParameterCount(), 12);
  EXPECT_STREQ(car->params->GetFirstParameter()->name.GetCString(), "ff_mz_factor");
  EXPECT_EQ(car->telemetryParams->GetSignalCount(), 8);
  // The parts' nodes are numbered from 0, and the sound sets keep their names.
  for (const char *node : {"wheel0", "wheel7", "suspension0", "suspension7", "wing0", "wing9"})
    EXPECT_NE(car->params->FindChild(node), nullptr) << node;
  EXPECT_EQ(car->params->FindChild("wing10"), nullptr);
  EXPECT_STREQ(car->soundSet[0]->GetName(), "accelerate_out");
  EXPECT_STREQ(car->soundSet[RCar::MAX_SOUNDSETS - 1]->GetName(), "brake");
  EXPECT_FLOAT_EQ(car->absBrakingFactor, 1);
  EXPECT_FLOAT_EQ(car->gripFactor, 1);
  // The name of a car's parameter system follows its index, so two cars of the same model stay
  // apart.
  RCar *second = AddCar();
  EXPECT_STREQ(second->params->GetName().GetCString(), "car1");
  EXPECT_EQ(second->index, 1);
}

// Every system, parameter and signal of a new car with its type, unit and
// documentation link, as the console, scripts and the HTML export see them.
void ListTree(const PSystem *s, const std::string &parent, std::string &out) {
  // The root is called with an empty parent, so its path is "/car0" and a child's "/car0/wheel0".
  const std::string path = parent + "/" + s->GetName().GetCString();
  out += "S " + path + " children=" + std::to_string(s->GetChildCount()) +
         " flags=" + std::to_string(s->flags) + " cb=" + (s->GetCallback() ? "1" : "0") + "\n";
  // Parameters come first, then signals. Storage and owner are written as 0 or 1, not as
  // addresses, which would change the hash from run to run.
  for (int signal = 0; signal < 2; signal++)
    for (PSystemValue *v = signal ? s->GetFirstSignal() : s->GetFirstParameter(); v; v = v->next)
      out += std::string(signal ? "s " : "p ") + path + "." + v->GetName() +
             " type=" + std::to_string(v->type) + " unit='" + v->GetUnit() + "' doc='" +
             v->GetDocLink().GetCString() + "' st=" + (v->storage ? "1" : "0") +
             " own=" + (v->owner == s ? "1" : "0") + "\n";
  for (int i = 0; i < s->GetChildCount(); i++) ListTree(s->GetChild(i), path, out);
}

TEST_F(LifeTest, TheParameterTreeOfANewCarIsTheSameAsEver) {
  RCar *car = new RCar("testcar", 0);
  std::string listing;
  ListTree(car->params, "", listing);
  // The hash covers the listing's every character, so a changed name, order, type, unit or link
  // alters it. The counts below help tell a lost or added entry from an altered one.
  Fnv f;
  for (char c : listing) f.Add(c);
  size_t systems = 0, values = 0;
  // Steps from line start to line start: a capital S opens a system, a small s or p a value. Each
  // entry ends in a newline, so after the last one the position equals the size and the loop ends.
  for (size_t at = 0; at < listing.size(); at = listing.find('\n', at) + 1)
    (listing[at] == 'S' ? systems : values)++;
  EXPECT_EQ(systems, 32u);
  EXPECT_EQ(values, 333u);
  // Taken from the build that copied every text.
  EXPECT_EQ(f.h, 0x03c504b1cc285a09ull) << listing;
  delete car;
}

TEST_F(LifeTest, AHalfLoadedCarIsTornDownOnceAndCompletely) {
  host_->WriteFile("data/cars/half/car.ini", "car\n{\n  name=Half\n}\n");
  host_->WriteFile("data/cars/default/car.ini", "car\n{\n  id=default\n}\n");
  host_->WriteFile("data/cars/half/setup/fast/setup.ini", "car\n{\n  grip_factor=2\n}\n");
  // The load stops either before or after the setup joins the ini chain. In the second case carIni
  // and setupIni are the same object, which must be deleted once, and the car.ini object is
  // reachable only as its fallback.
  for (bool setupRead : {false, true}) {
    SCOPED_TRACE(setupRead);
    RCar *car = new RCar("half", 0);
    car->carIni = new QInfo("data/cars/half/car.ini");
    car->defaultIni = new QInfo("data/cars/default/car.ini");
    car->carIni->SetFallback(car->defaultIni);
    car->setupIni = new QInfo("data/cars/half/setup/fast/setup.ini");
    if (setupRead) {
      // The fallback is set before carIni is replaced; the other way round the setup would fall
      // back on itself.
      car->setupIni->SetFallback(car->carIni);
      car->carIni = car->setupIni;
    }
    car->fuel = new PFuelModel(50);
    // The drive line loaded as far as its differential, not yet linked.
    car->gearbox->Load(car->carIni, nullptr);
    car->engine->Load(car->carIni, nullptr);
    car->driveLine->Load(car->carIni);
    // The ini files say nothing of a drive line, yet one differential is made, which teardown must
    // remove too.
    ASSERT_EQ(car->diffCount, 1);
    car->DestroyParts();
    EXPECT_EQ(car->diffCount, 0);
    EXPECT_EQ(car->diff[0], nullptr);
    EXPECT_EQ(car->engine, nullptr);
    EXPECT_EQ(car->gearbox, nullptr);
    EXPECT_EQ(car->driveLine, nullptr);
    EXPECT_EQ(car->carIni, nullptr);
    EXPECT_EQ(car->defaultIni, nullptr);
    EXPECT_EQ(car->setupIni, nullptr);
    EXPECT_EQ(car->fuel, nullptr);
    EXPECT_EQ(car->telemetry, nullptr);
    EXPECT_EQ(car->params, nullptr);
    for (int i = 0; i < RCar::MAX_WHEELS; i++) EXPECT_EQ(car->wheel[i], nullptr);
    // A second teardown finds only cleared pointers and must do nothing.
    car->DestroyParts();
    car->Init(0); // a torn-down car can be built again
    EXPECT_NE(car->telemetry, nullptr);
    delete car;
  }
}

TEST_F(LifeTest, NamesFromOutsideStayInTheCarFolder) {
  // Parent steps, both kinds of slash, a drive letter and the empty name all leave the car without
  // a folder.
  const char *bad[] = {"../evil", "a/b", "..", "", "c:\\x", "sub\\dir"};
  for (const char *name : bad) {
    RCar car(name, 0);
    EXPECT_STREQ(car.GetCarDir(), "") << name;
  }
  host_->WriteFile("data/cars/skinned/reference.ini", "reference\n{\n  car=base\n  skin=3\n}\n");
  host_->WriteFile("data/cars/bare/reference.ini", "reference\n{\n  car=base\n}\n");
  host_->WriteFile("data/cars/escape/reference.ini", "reference\n{\n  car=../../etc\n}\n");
  RCar skinned("skinned", 0), bare("bare", 0), escape("escape", 0);
  // A reference changes the folder, while the short name stays the one asked for. Without a skin
  // key the skin is 0.
  EXPECT_STREQ(skinned.GetCarDir(), "data/cars/base");
  EXPECT_STREQ(skinned.GetShortName(), "skinned");
  EXPECT_EQ(skinned.skin, 3);
  EXPECT_STREQ(bare.GetCarDir(), "data/cars/base");
  EXPECT_EQ(bare.skin, 0);
  // A refused reference is ignored, not fatal: the car keeps its own folder and the usual skin 1.
  EXPECT_STREQ(escape.GetCarDir(), "data/cars/escape");
  EXPECT_EQ(escape.skin, 1);
}

TEST_F(LifeTest, ReloadKeepsTheNetworkIdentityAndTheFlags) {
  // Static because a local class cannot use its function's automatic variables; cleared for the
  // same reason, as it outlives a run.
  static std::vector<int> pauses;
  pauses.clear();
  class Pausing : public RPassingServices {
  public:
    void Pause(bool on) override { pauses.push_back(on); }
  } pausing;
  RScopedView<RServices> counting(&pausing);
  RCar *car = AddCar(RCAR_AI | RCAR_NETWORK);
  car->ownerClient = 4;
  car->objectID = 17;
  int record = 0;
  car->ownerRecord = &record;
  car->penalty = 5;
  car->Reload("other");
  EXPECT_EQ(car->ownerClient, 4);
  EXPECT_EQ(car->objectID, 17);
  EXPECT_EQ(car->ownerRecord, &record);
  EXPECT_EQ(car->flags, uint32_t(RCAR_AI | RCAR_NETWORK));
  // Unlike the identity, the penalty does not survive a reload: 5 becomes 0.
  EXPECT_EQ(car->penalty, 0);
  EXPECT_STREQ(car->GetShortName(), "other");
  // One pause and one resume, checked before the second reload can add its own.
  EXPECT_EQ(pauses, (std::vector<int>{1, 0}));
  EXPECT_EQ(car->wheelCount, 0);
  // Without a name the car reloads under its present one.
  car->Reload(nullptr);
  EXPECT_STREQ(car->GetShortName(), "other");
}

TEST_F(LifeTest, GenericControlsRunTheirScriptsOncePerPress) {
  RCar *car = AddCar();
  // Scripts count from 1, so offset 2 runs ongeneric3 and offset 5 ongeneric6. A half-pressed
  // control, 0.5, counts as a press.
  RCTX->controls.value[RCTL_GENERIC1 + 2] = 1;
  RCTX->controls.value[RCTL_GENERIC1 + 5] = 0.5f;
  car->FireGenericEvents();
  car->FireGenericEvents(); // the controls wait for their release
  EXPECT_EQ(scripts, (std::vector<std::string>{"ongeneric3 quiet", "ongeneric6 quiet"}));
  EXPECT_EQ(released, (std::vector<std::string>{"30", "33"}));
}

} // namespace

namespace {

TEST(SuspensionRod, SavesAndLoadsItsTwoPoints) {
  // A writable array, since mkdtemp puts the real name in place of the X's.
  char dir[] = "/tmp/velkor-rod-XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string path = std::string(dir) + "/rods.ini";
  {
    // The file does not exist yet, hence no warning. The block ends this QInfo before the second
    // one opens the path, so the points really pass through the file.
    QInfo info(path.c_str(), QInfo::NO_WARN_MISSING);
    RSuspensionRod rod;
    // Binary fractions that six decimals hold exactly, so the text loses nothing. Coordinates not
    // set here are expected to be saved as zero.
    rod.from[0] = 0.5f, rod.from[1] = -0.25f, rod.from[2] = 1;
    rod.to[2] = 2.125f;
    rod.Save(&info, "susp0.rod1");
  }
  QInfo info(path.c_str());
  RSuspensionRod back;
  back.Load(&info, "susp0.rod1");
  EXPECT_FLOAT_EQ(back.from[0], 0.5f);
  EXPECT_FLOAT_EQ(back.from[1], -0.25f);
  EXPECT_FLOAT_EQ(back.from[2], 1);
  EXPECT_FLOAT_EQ(back.to[2], 2.125f);
  char text[64];
  info.GetString("susp0.rod1.to", text);
  EXPECT_STREQ(text, "0.000000 0.000000 2.125000");
  // The file goes first, as rmdir removes only an empty folder.
  remove(path.c_str());
  rmdir(dir);
}

} // namespace

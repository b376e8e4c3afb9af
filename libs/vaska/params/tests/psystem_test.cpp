/*
 * Exercises the parameter tree through its public calls: path lookup and its error texts, writes
 * and change callbacks, the child table, who keeps which text, and the exported page. The Tree
 * fixture builds a small three-level tree for the lookup and value tests; the others make their
 * own systems. Two things are shared between tests: the fixture's static list of changes, cleared
 * as each one starts, and the documentation base, which the export test sets and then empties.
 * Systems are destroyed children first, save in the one test about the reverse.
 */
#include "vaska/params/psystem.h"

#include "vendax/core/tests/support.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// root > car0 (grip_factor, gear) > telemetry (acc_x)
struct Tree : ::testing::Test {
  // The callback type is a plain function pointer, so this must be static and record into a static
  // list rather than into the fixture.
  static void OnChange(PSystemEvent *e) { changes.push_back({e->type, e->parameter}); }
  static inline std::vector<std::pair<int, PSystemParameter *>> changes;

  Tree() {
    changes.clear();
    grip = car0.AddParameterFloat("grip_factor", "", &gripFactor, "grip");
    car0.AddParameterInt("gear", "", &gearValue);
    telemetry.AddSignalFloat("acc_x", "m/s^2", &accX);
  }
  ~Tree() override {
    // Leaves first, as their owners delete them.
    delete &telemetry;
  }

  // The variables are declared before the systems and so outlive them.
  float gripFactor = 1.2f, accX = 3.5f;
  int gearValue = 2;
  PSystem root{"root", nullptr};
  // Only car0 has a callback, so changes records its own parameters alone.
  PSystem car0{"car0", &root, &OnChange};
  PSystem &telemetry = *new PSystem("telemetry", &car0);
  PSystemParameter *grip;
};

// The dots in a path set how many systems it must name. "car0..grip_factor" and
// ".car0.grip_factor" each have two dots but only two names, so grip_factor is sought as a child
// of car0 and not found. "car0.telemetry." uses both names as systems and has no last part, a
// failure that writes no text.
TEST_F(Tree, PathErrorsCarryTheirTexts) {
  struct Case {
    const char *path;
    bool signal;
    bool found;
    const char *error; // null: left as it was
  } cases[] = {
      {"car0.grip_factor", false, true, nullptr},
      {"car0.telemetry.acc_x", true, true, nullptr},
      {"grip_factor", false, false, "need a valid path (at least one '.')"},
      {"car0.telemetry.acc_x", false, false,
       "Path 'car0.telemetry.acc_x' found but not parameter 'acc_x'"},
      {"car0.grip_factor", true, false,
       "Path 'car0.grip_factor' found but not signal 'grip_factor'"},
      {"car0..grip_factor", false, false, "path 'car0..grip_factor' not found"},
      {"car9.grip_factor", false, false, "path 'car9.grip_factor' not found"},
      {"car0.telemetry.", false, false, nullptr},
      {".car0.grip_factor", false, false, "path '.car0.grip_factor' not found"},
  };
  // root now has the very name asked for, so the case can fail only because the dot is missing.
  root.AddParameterFloat("grip_factor", "", &gripFactor); // a dotless path still fails
  for (const Case &c : cases) {
    // The marker shows whether a lookup wrote to error at all.
    qstring error("untouched");
    PSystemValue *v = c.signal ? static_cast<PSystemValue *>(root.LookupSignal(c.path, error))
                               : root.FindParameter(c.path, error);
    EXPECT_EQ(v != nullptr, c.found) << c.path;
    EXPECT_STREQ(error.GetCString(), c.error ? c.error : "untouched") << c.path;
  }
}

TEST_F(Tree, GetAndSetReachTheLiveVariableAndCallBackOnlyOnChange) {
  qstring error;
  float v = 0;
  ASSERT_TRUE(root.GetParameterFloat("car0.grip_factor", v, error));
  EXPECT_FLOAT_EQ(v, 1.2f);
  // The same constant was stored at the start, so the exact comparison in Set finds no change.
  ASSERT_TRUE(root.SetParameterFloat("car0.grip_factor", 1.2f, error));
  EXPECT_TRUE(changes.empty());
  ASSERT_TRUE(root.SetParameterFloat("car0.grip_factor", 0.9f, error));
  EXPECT_FLOAT_EQ(gripFactor, 0.9f);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].first, PSystemEvent::PARAMETER_CHANGED);
  EXPECT_EQ(changes[0].second, grip);
  EXPECT_FALSE(root.GetParameterFloat("car0.telemetry.", v, error));
}

TEST_F(Tree, TypeMismatchesAreRefused) {
  vtest::MessageCapture capture;
  qstring error;
  PSystemParameter *gear = root.FindParameter("car0.gear", error);
  ASSERT_NE(gear, nullptr);
  // 3.0f picks the float overload and 7 the int one, so each call meets a parameter of the other
  // type and leaves its variable alone.
  gear->Set(3.0f);
  EXPECT_EQ(gearValue, 2);
  EXPECT_TRUE(capture.contains("PSystemParameter:Set(float) called on a non-float param"));
  grip->Set(7);
  EXPECT_FLOAT_EQ(gripFactor, 1.2f);
  EXPECT_TRUE(capture.contains("PSystemParameter:Set(int) called on a non-int param"));
  EXPECT_FLOAT_EQ(gear->GetValueFloat(), 666.0f);
  EXPECT_TRUE(
      capture.contains("PSystemValue:GetValueFloat() called for gear but type is not float"));
  EXPECT_EQ(grip->GetValueInt(), 666);
  EXPECT_TRUE(changes.empty());
  gear->Set(4);
  EXPECT_EQ(gearValue, 4);
  EXPECT_EQ(changes.size(), 1u);
  // NaN never equals the stored value: stored and called back each time.
  grip->Set(std::nanf(""));
  grip->Set(std::nanf(""));
  // One change from gear and two from the NaN writes.
  EXPECT_EQ(changes.size(), 3u);
}

TEST_F(Tree, ParameterWithoutStorageReadsZeroAndIsNeverWritten) {
  PSystemParameter *p = car0.AddParameterFloat("ghost", "", nullptr);
  EXPECT_FLOAT_EQ(p->GetValueFloat(), 0.0f);
  // Set returns at the null storage, before comparing or calling back.
  p->Set(5.0f);
  EXPECT_FLOAT_EQ(p->GetValueFloat(), 0.0f);
  EXPECT_TRUE(changes.empty());
}

TEST(PSystemChildren, RemovalMovesTheLastIntoTheGapAndTheTableHasRoomFor150) {
  vtest::MessageCapture capture;
  PSystem root("root", nullptr);
  auto *a = new PSystem("a", &root);
  auto *b = new PSystem("b", &root);
  auto *c = new PSystem("c", &root);
  // a sat in slot 0; c, the last, moves there, so the table reads c, b.
  delete a;
  EXPECT_EQ(root.GetChildCount(), 2);
  EXPECT_EQ(root.GetChild(0), c);
  EXPECT_EQ(root.GetChild(1), b);
  EXPECT_EQ(root.FindSystem("c"), c);
  // An empty path has no part to follow, so the walk ends where it began.
  EXPECT_EQ(root.FindSystem(""), &root);
  delete b;
  delete c;

  std::vector<std::unique_ptr<PSystem>> many;
  // s0 to s149 fill the table; s150 is the 151st and is refused, but it is still constructed and
  // keeps root as its parent.
  for (int i = 0; i < 151; i++)
    many.emplace_back(new PSystem(("s" + std::to_string(i)).c_str(), &root));
  EXPECT_EQ(root.GetChildCount(), 150);
  EXPECT_TRUE(capture.contains("PSystem:AddChild(s150 to root); out of children space"));
  many.pop_back(); // the refused one still names root
  EXPECT_TRUE(capture.contains("PSystem:RemoveChild(s150) not found (from system root)"));
}

// The table starts at 8 slots and doubles, so it is replaced at the 9th, 17th, 33rd, 65th and
// 129th child; each move must carry the earlier entries over.
TEST(PSystemChildren, AGrownTableKeepsEveryChildInOrderAndFindable) {
  PSystem root("root", nullptr);
  std::vector<std::unique_ptr<PSystem>> kids;
  for (int i = 0; i < 150; i++) {
    char name[16];
    snprintf(name, sizeof name, "c%d", i); // one buffer, rewritten for each child
    kids.emplace_back(new PSystem(name, &root));
  }
  ASSERT_EQ(root.GetChildCount(), 150);
  for (int i = 0; i < 150; i++) {
    const std::string name = "c" + std::to_string(i);
    EXPECT_EQ(root.GetChild(i), kids[size_t(i)].get()) << i;
    EXPECT_EQ(root.FindChild(name.c_str()), kids[size_t(i)].get()) << name;
    EXPECT_STREQ(kids[size_t(i)]->GetName().GetCString(), name.c_str());
  }
  kids[3].reset(); // the last comes into slot 3
  EXPECT_EQ(root.GetChild(3), kids[149].get());
  EXPECT_EQ(root.FindChild("c3"), nullptr);
  EXPECT_EQ(root.FindSystem("c149"), kids[149].get());
}

// The children are only detached, not deleted: car is still the test's to delete.
TEST(PSystemChildren, AParentDestroyedFirstReportsAndFreesItsChildren) {
  vtest::MessageCapture capture;
  auto *root = new PSystem("root", nullptr);
  auto *car = new PSystem("car0", root);
  delete root;
  EXPECT_TRUE(capture.contains("PSystem 'root': dtor called but still 1 children present"));
  EXPECT_TRUE(capture.contains("  child 0: 'car0'\n"));
  EXPECT_EQ(car->GetParent(), nullptr);
  delete car; // must not reach into the freed root (AddressSanitizer watches)
}

// Names made in a buffer the caller reuses, as a part numbering its values
// does, and enough of them to fill several of the system's blocks.
TEST(PSystemValues, KeepTheirOwnTextsAndStayPutAsTheSystemGrows) {
  PSystem root("root", nullptr);
  PSystem part("part", &root);
  const int COUNT = 300;
  // Sized once and never resized, since each value keeps the address of its element.
  std::vector<float> values(COUNT);
  std::vector<PSystemValue *> added;
  char name[64], unit[16], link[80];
  // Even indices become parameters, odd ones signals. The names alone take at least 300 * 26 =
  // 7800 bytes, far beyond the 2048 inside the system, so part has to take further blocks.
  for (int i = 0; i < COUNT; i++) {
    values[size_t(i)] = float(i);
    snprintf(name, sizeof name, "value%d_with_a_longer_name", i);
    snprintf(unit, sizeof unit, "u%d", i % 3);
    snprintf(link, sizeof link, "reference/page.htm#value%d", i);
    // Some parameters pass null: no unit when i is a multiple of 5, no link when it is a multiple
    // of 7. Signals have both each time.
    added.push_back(i % 2 ? static_cast<PSystemValue *>(
                                part.AddSignalFloat(name, unit, &values[size_t(i)], link))
                          : part.AddParameterFloat(name, i % 5 ? unit : nullptr, &values[size_t(i)],
                                                   i % 7 ? link : nullptr));
  }
  EXPECT_EQ(part.GetParameterCount(), COUNT / 2);
  EXPECT_EQ(part.GetSignalCount(), COUNT / 2);
  // Alternating kinds put parameter k at added[2k] and signal k at added[2k + 1], which checks
  // each list's order and that no entry has moved.
  int parameter = 0, signal = 0;
  for (PSystemValue *v = part.GetFirstParameter(); v; v = v->next)
    EXPECT_EQ(v, added[size_t(2 * parameter++)]);
  for (PSystemValue *v = part.GetFirstSignal(); v; v = v->next)
    EXPECT_EQ(v, added[size_t(2 * signal++ + 1)]);
  for (int i = 0; i < COUNT; i++) {
    snprintf(name, sizeof name, "part.value%d_with_a_longer_name", i);
    qstring error;
    PSystemValue *v = i % 2 ? static_cast<PSystemValue *>(root.LookupSignal(name, error))
                            : root.FindParameter(name, error);
    ASSERT_EQ(v, added[size_t(i)]) << name << ": " << error.GetCString();
    EXPECT_FLOAT_EQ(v->GetValueFloat(), float(i));
    EXPECT_EQ(v->owner, &part);
    // The condition reads (i % 2 || i % 5): 10 is an even multiple of 5 and had no unit, while 15
    // is odd, a signal, and has "u0".
    const std::string unitText = i % 2 || i % 5 ? "u" + std::to_string(i % 3) : "";
    const std::string linkText =
        i % 2 || i % 7 ? "reference/page.htm#value" + std::to_string(i) : "";
    EXPECT_STREQ(v->GetUnit(), unitText.c_str()) << i;
    EXPECT_STREQ(v->GetDocLink().GetCString(), linkText.c_str()) << i;
  }
  // A name that is only the start of another does not match it.
  qstring error;
  EXPECT_EQ(root.FindParameter("part.value0_with_a_longer", error), nullptr);
  EXPECT_STREQ(error.GetCString(),
               "Path 'part.value0_with_a_longer' found but not parameter 'value0_with_a_longer'");
}

TEST(PSystemExport, WritesTheTreeByteForByte) {
  vtest::TempDir dir(true);
  PSystem::SetDocBase("http://docs.example");
  float steer = 1, speed = 10;
  int laps = 3;
  PSystem root("root", nullptr);
  PSystem car("car0", &root);
  PSystem hidden("hidden", &root);
  // under has no flag of its own; it is missing from the page because the export turns back at
  // hidden.
  PSystem under("under", &hidden);
  PSystem empty("empty", &car);
  hidden.flags = PSystem::NO_EXPORT;
  car.AddParameterFloat("steer", "rad", &steer, "steer_doc");
  car.AddParameterFloat("vmax", "m/s", &speed);
  // Type 7 is neither float nor int: the page shows the number and reads no storage.
  car.AddParameter("odd", "x", nullptr, 7, nullptr);
  car.AddSignalInt("laps", "", &laps);
  car.AddSignalFloat("nothing", "N", nullptr);
  // For a signal the unknown type is shown without its number.
  car.AddSignal("raw", "u", nullptr, 5, nullptr);
  hidden.AddParameterFloat("secret", "", &steer);
  root.ExportHtml("tree.html", 0);

  char date[32];
  time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  strftime(date, sizeof date, "%d-%m-%Y", &t);
  // Each system writes parameters, then signals, then children, and a list without entries gets no
  // heading, as for root and empty. An empty unit still leaves the space before it, as for laps.
  std::string expected =
      std::string("<html><head><title>PSystem export\n</title><body><font face=\"verdana\" "
                  "size=\"-1\"><b>PSystem export - on ") +
      date +
      "</b><br /><br />\n"
      "<li>System: '<b>root</b>'</li><ul>\n"
      "<li>System: '<b>car0</b>'</li><ul>\n"
      "<li><b>Parameters</b></li>\n"
      "<li><a href=\"http://docs.example/index.php?jump=steer_doc\">steer</a> = 1.000000 rad "
      "(57.295780 deg)</li>\n"
      "<li><a href=\"http://docs.example\">vmax</a> = 10.000000 m/s (36.000000 km/h)</li>\n"
      "<li><a href=\"http://docs.example\">odd</a> = ?type7? x</li>\n"
      "<li><b>Signals</b></li>\n"
      "<li><a href=\"http://docs.example\">laps</a> = 3 </li>\n"
      "<li><a href=\"http://docs.example\">nothing</a> = 0.000000 N</li>\n"
      "<li><a href=\"http://docs.example\">raw</a> = ?type? u</li>\n"
      "<li>System: '<b>empty</b>'</li><ul>\n"
      "</ul>\n"
      "</ul>\n"
      "</ul>\n"
      "</font></body></html>";
  EXPECT_EQ(vtest::ReadFileBytes("tree.html"), expected);
  PSystem::SetDocBase("");
}

} // namespace

namespace {

// Names from a table made once for the program, as a part numbering its
// values keeps them.
const char *const LASTING_NAMES[] = {"lasting_a", "lasting_b"};

TEST(PSystemValues, StaticTextsAreKeptAndBufferTextsCopied) {
  PSystem root("root", nullptr);
  PSystem part("part", &root);
  float f[4] = {1, 2, 3, 4};
  int n[4] = {5, 6, 7, 8};
  constexpr const char *LINK = "tutorial/static.htm";
  char buffer[32], unit[16];
  struct Added {
    PSystemValue *value;
    const char *name, *unit, *link; // expected: the very pointers when kept
    bool kept;
  };
  std::vector<Added> added;
  added.push_back({part.AddParameterFloat(PSystem::STATIC_TEXTS, "static_f", "m", &f[0], LINK),
                   "static_f", "m", LINK, true});
  added.push_back({part.AddParameterInt(PSystem::STATIC_TEXTS, "static_i", "", &n[0]), "static_i",
                   "", "", true});
  added.push_back({part.AddSignalFloat(PSystem::STATIC_TEXTS, "static_sf", "N", &f[1], nullptr),
                   "static_sf", "N", "", true});
  added.push_back({part.AddSignalInt(PSystem::STATIC_TEXTS, "static_si", "ms", &n[1], LINK),
                   "static_si", "ms", LINK, true});
  // LASTING_NAMES[i] with a running i is not a constant expression, so the implicit conversion
  // would not compile and Lasting is needed.
  for (int i = 0; i < 2; i++)
    added.push_back(
        {part.AddParameterFloat(PSystem::STATIC_TEXTS, PSystemStaticText::Lasting(LASTING_NAMES[i]),
                                "rad", &f[2 + i]),
         LASTING_NAMES[i], "rad", "", true});
  // One buffer rewritten for each value: each must keep what it was given.
  for (int i = 0; i < 4; i++) {
    snprintf(buffer, sizeof buffer, "copied%d", i);
    snprintf(unit, sizeof unit, "u%d", i);
    PSystemValue *v = i % 2 ? static_cast<PSystemValue *>(part.AddSignalInt(buffer, unit, &n[i]))
                            : part.AddParameterFloat(buffer, unit, &f[i], buffer);
    added.push_back({v, buffer, unit, i % 2 ? "" : buffer, false});
    EXPECT_NE(v->GetName(), buffer);
    EXPECT_NE(v->GetUnit(), unit);
    EXPECT_NE(v->GetDocLink().GetCString(), buffer);
  }
  // A value still pointing into either buffer would now read as x or y characters and fail below.
  memset(buffer, 'x', sizeof buffer - 1);
  memset(unit, 'y', sizeof unit - 1);

  for (size_t i = 0; i < added.size(); i++) {
    const Added &a = added[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(a.value->owner, &part);
    if (a.kept) {
      EXPECT_EQ(a.value->GetName(), a.name);
      EXPECT_STREQ(a.value->GetUnit(), a.unit);
      // Pointers are compared only when the text is not empty, as empty literals need not share an
      // address.
      if (*a.unit) {
        EXPECT_EQ(a.value->GetUnit(), a.unit);
      }
      EXPECT_STREQ(a.value->GetDocLink().GetCString(), a.link);
      if (*a.link) {
        EXPECT_EQ(a.value->GetDocLink().GetCString(), a.link);
      }
    } else {
      // Four static values and two lasting ones come first, so added[6] is copied0.
      const int k = int(i) - 6;
      EXPECT_STREQ(a.value->GetName(), ("copied" + std::to_string(k)).c_str());
      EXPECT_STREQ(a.value->GetUnit(), ("u" + std::to_string(k)).c_str());
      EXPECT_STREQ(a.value->GetDocLink().GetCString(),
                   k % 2 ? "" : ("copied" + std::to_string(k)).c_str());
    }
  }
  // Kept and copied values are found alike, each in its own list and order.
  const char *parameters[] = {"static_f",  "static_i", "lasting_a",
                              "lasting_b", "copied0",  "copied2"};
  const char *signals[] = {"static_sf", "static_si", "copied1", "copied3"};
  // Both ways of adding feed the same two lists: 6 parameters and 4 signals, in the order they
  // were added.
  ASSERT_EQ(part.GetParameterCount(), 6);
  ASSERT_EQ(part.GetSignalCount(), 4);
  PSystemValue *v = part.GetFirstParameter();
  for (const char *name : parameters) {
    EXPECT_STREQ(v->GetName(), name);
    qstring error;
    EXPECT_EQ(root.FindParameter(("part." + std::string(name)).c_str(), error), v) << name;
    v = v->next;
  }
  v = part.GetFirstSignal();
  for (const char *name : signals) {
    EXPECT_STREQ(v->GetName(), name);
    qstring error;
    EXPECT_EQ(root.LookupSignal(("part." + std::string(name)).c_str(), error), v) << name;
    v = v->next;
  }
  qstring error;
  float value = 0;
  // lasting_b was given &f[2 + 1], so the write through the path lands in f[3].
  ASSERT_TRUE(root.SetParameterFloat("part.lasting_b", 9.5f, error));
  EXPECT_FLOAT_EQ(f[3], 9.5f);
  ASSERT_TRUE(root.GetParameterFloat("part.static_f", value, error));
  EXPECT_FLOAT_EQ(value, 1.0f);
  EXPECT_FLOAT_EQ(added[1].value->GetValueFloat(), 666.0f); // an int stays an int
  EXPECT_EQ(added[1].value->GetValueInt(), 5);
}

// Kept texts cost the store only the value itself: many of them fit where
// copies would have made the system take more blocks, and all stay valid.
TEST(PSystemValues, ManyStaticValuesStayFindableAsTheSystemGrows) {
  PSystem root("root", nullptr);
  PSystem part("part", &root);
  // Static, because Lasting promises texts that last as long as the program. The vector is
  // complete before a pointer is taken: growing it could move short strings and their characters
  // with them.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (int i = 0; i < 400; i++) v.push_back("kept_value_" + std::to_string(i));
    return v;
  }();
  std::vector<float> values(names.size());
  std::vector<PSystemValue *> added;
  for (size_t i = 0; i < names.size(); i++) {
    values[i] = float(i);
    added.push_back(part.AddParameterFloat(
        PSystem::STATIC_TEXTS, PSystemStaticText::Lasting(names[i].c_str()), "m", &values[i]));
  }
  for (size_t i = 0; i < names.size(); i++) {
    qstring error;
    PSystemParameter *p = root.FindParameter(("part." + names[i]).c_str(), error);
    // The address returned at registration still holds after the store has taken more blocks,
    // since it adds blocks and never moves old ones.
    ASSERT_EQ(p, added[i]) << names[i];
    // A pointer comparison: the name is the very text in names, not a copy.
    EXPECT_EQ(p->GetName(), names[i].c_str());
    EXPECT_FLOAT_EQ(p->GetValueFloat(), float(i));
  }
}

} // namespace

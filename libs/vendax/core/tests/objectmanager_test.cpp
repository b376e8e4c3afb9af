/*
 * Checks a table of shared, reference-counted objects, looked up by name or by a separate key.
 * Attach() gives a reference that starts at 1, with 0 for failure, and Release() takes a pointer
 * to it so that it can zero the caller's variable when the last reference goes. A subclass
 * supplies the objects through three overrides, and its records show when the base makes and frees
 * them. Some tests use the base class itself, which stores a marker instead of a real object.
 */
#include "vendax/core/objectmanager.h"
#include "vendax/core/qstring.h"
#include "support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Makes a heap string per object and counts what is made and freed.
class CountingManager : public QObjectManager {
public:
  // The loop covers slots that were released as well. It relies on those holding null, for which
  // delete does nothing.
  ~CountingManager() override {
    // Objects the base only reports; free them so the leak checker is quiet.
    for (int i = 0; i < used_; i++) delete static_cast<std::string *>(objects_[i]);
  }
  void ResolveName(qstring &name) override {
    // With the prefix "data/", "tex.tga" becomes "data/tex.tga". The joined string is a temporary
    // that lasts until the assignment has finished.
    if (!prefix.empty()) name = (qstring(prefix.c_str()) + name).GetCString();
  }
  void *MakeObject(const char *name) override {
    // Counted before the failure check, so attempts that return null are included.
    made[name]++;
    // A null result tells the base that the object couldn't be made; a name containing "missing"
    // triggers it.
    if (std::string(name).find("missing") != std::string::npos) return nullptr;
    return new std::string(name);
  }
  void FreeObject(void *object) override {
    // The text is copied before the delete, so freed stays readable afterwards.
    freed.push_back(*static_cast<std::string *>(object));
    delete static_cast<std::string *>(object);
  }
  // References start at 1 and slots at 0. There is no range check, so pass only a reference that
  // is in use.
  const std::string &Object(int ref) { return *static_cast<std::string *>(objects_[ref - 1]); }
  int Used() const { return used_; }

  std::string prefix;
  std::map<std::string, int> made;
  std::vector<std::string> freed;
};

TEST(QObjectManager, SharesByNameAndCountsReferences) {
  CountingManager m;
  int a = m.Attach("car.dof");
  int b = m.Attach("car.dof");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, a);
  EXPECT_EQ(m.GetRefCount(a), 2);
  EXPECT_EQ(m.made["car.dof"], 1);
  EXPECT_EQ(m.Find("car.dof"), a);
  EXPECT_EQ(m.Find("CAR.DOF"), 0); // case-sensitive

  // Attaching by number adds a reference without a name lookup. The count goes 1, 2, 3 here, and
  // it takes three releases to bring it back to 0.
  EXPECT_EQ(m.Attach(a), a);
  EXPECT_EQ(m.GetRefCount(a), 3);
  int keep = a;
  m.Release(&keep);
  m.Release(&keep);
  EXPECT_EQ(keep, a) << "ref stays while references remain";
  EXPECT_TRUE(m.freed.empty());
  m.Release(&keep);
  EXPECT_EQ(keep, 0);
  EXPECT_EQ(m.freed, std::vector<std::string>{"car.dof"});
  EXPECT_EQ(m.Find("car.dof"), 0);
  // The variable a still holds 1, because Release() zeroed keep. The slot is empty by now and
  // counts 0 references.
  EXPECT_EQ(m.GetRefCount(a), 0);
  m.Release(&keep); // ref 0: nothing
}

TEST(QObjectManager, DisabledSharingMakesEveryTime) {
  CountingManager m;
  m.DisableSharing();
  int a = m.Attach("tyre.dof"), b = m.Attach("tyre.dof");
  EXPECT_NE(a, b);
  EXPECT_EQ(m.made["tyre.dof"], 2);
  EXPECT_NE(&m.Object(a), &m.Object(b));
  m.Release(&a);
  m.Release(&b);
}

TEST(QObjectManager, FreedSlotIsReusedFirst) {
  CountingManager m;
  int a = m.Attach("a"), b = m.Attach("b"), c = m.Attach("c");
  EXPECT_EQ(c, 3);
  // Frees slot 2 between two used ones. The next new name takes it, and Used() stays at 3 because
  // no slot was added at the end.
  m.Release(&b);
  EXPECT_EQ(m.Attach("d"), 2);
  EXPECT_EQ(m.Object(2), "d");
  EXPECT_EQ(m.Used(), 3);
  m.Release(&a);
  EXPECT_EQ(m.Attach("e"), 1);
}

TEST(QObjectManager, KeysAndResolvedNames) {
  CountingManager m;
  m.prefix = "data/";
  int a = m.Attach("tex.tga", "k1");
  EXPECT_EQ(m.made["data/tex.tga"], 1) << "made from the resolved name";
  EXPECT_EQ(m.Find("k1"), a) << "stored under the key";
  // The key decides here: the object made for tex.tga is shared, and other.tga isn't made.
  EXPECT_EQ(m.Attach("other.tga", "k1"), a) << "found by key";
  // The first object is stored as "k1", so looking for "data/tex.tga" finds nothing and a second
  // one is made.
  EXPECT_EQ(m.Attach("tex.tga"), a + 1) << "no key: looked up by resolved name";
  EXPECT_EQ(m.Find("data/tex.tga"), a + 1);
}

TEST(QObjectManager, FailedMakeLeavesSlotFree) {
  CountingManager m;
  EXPECT_EQ(m.Attach("missing.tga"), 0);
  EXPECT_EQ(m.Find("missing.tga"), 0);
  // Getting 1 shows that the failed attempt used up no slot.
  EXPECT_EQ(m.Attach("there.tga"), 1);
}

// The references are one below the range, one above the 5000 slots, and one inside the range whose
// slot is empty. Asking for the count of an empty slot gives 0 without a message, which the null
// entry stands for.
TEST(QObjectManager, BadRefsAreReportedAndChangeNothing) {
  vtest::MessageCapture cap;
  CountingManager m;
  int a = m.Attach("x");
  struct {
    int ref;
    const char *attach, *release, *count;
  } cases[] = {
      {-1, "QObjectManager:Attach(ref -1) out of range",
       "QObjectManager:Release(ref -1) out of range",
       "QObjectManager:GetGeode(ref -1) out of range"},
      {5001, "QObjectManager:Attach(ref 5001) out of range",
       "QObjectManager:Release(ref 5001) out of range",
       "QObjectManager:GetGeode(ref 5001) out of range"},
      // A slot that holds nothing can't be shared or released.
      {7, "QObjectManager:Attach(ref 7) out of range", "QObjectManager:Release(ref 7) out of range",
       nullptr},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.ref);
    cap.clear();
    EXPECT_EQ(m.Attach(c.ref), 0);
    // Release() gets a copy, so the table entry stays as it is and a change to the variable would
    // be noticed.
    int ref = c.ref;
    m.Release(&ref);
    EXPECT_EQ(ref, c.ref);
    EXPECT_EQ(m.GetRefCount(c.ref), 0);
    EXPECT_TRUE(cap.contains(c.attach)) << cap.all();
    EXPECT_TRUE(cap.contains(c.release)) << cap.all();
    if (c.count) {
      EXPECT_TRUE(cap.contains(c.count)) << cap.all();
    }
  }
  EXPECT_EQ(m.GetRefCount(a), 1);
  m.Release(&a);
}

TEST(QObjectManager, The5001stNameFindsNoSpace) {
  // Declared before the manager and so destroyed after it, which means the warnings about objects
  // left over at the end go into the capture.
  vtest::MessageCapture cap;
  QObjectManager m; // the base makes marker objects
  for (int i = 0; i < 5000; i++) ASSERT_EQ(m.Attach(("n" + std::to_string(i)).c_str()), i + 1);
  EXPECT_EQ(m.Attach("n4999"), 5000) << "a present name still shares";
  EXPECT_EQ(m.Attach("one more"), 0);
  EXPECT_TRUE(cap.contains("QObjectManager:FindOrMake() out of space"));
  // Reference 10 belongs to "n9". Releasing it leaves one free slot, and the name refused above
  // then gets it.
  int ref = 10;
  m.Release(&ref);
  EXPECT_EQ(m.Attach("one more"), 10);
}

TEST(QObjectManager, ReportsAndDestructorWarnings) {
  vtest::MessageCapture cap;
  {
    QObjectManager m;
    m.Attach("left");
    m.Attach("left");
    m.DbgPrint("test");
    // The number counts objects, not references: one object is listed although it is held twice.
    EXPECT_TRUE(cap.contains("QObjectManager (test); 1 potential references\n"));
    // This list numbers slots from 0, so ref[0] is what Attach() returned as 1.
    EXPECT_TRUE(cap.contains("  ref[0]=0xdeadbeef: 'left' (refCount 2)\n")) << cap.all();
  }
  EXPECT_TRUE(cap.contains("QObjMgr: object 'left' still around with 2 reference(s)"));
}

} // namespace

// Pacenotes: which notes cover a distance (the first three, in file order),
// the file's limit and round trip, and the edit keys' new note.
#include "engine/testing/tracktest.h"

#include "engine/testing/rtesthost.h"
#include "engine/track/rpacenotes.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"

#include <string>

namespace pacenotestest {

// Takes flat "pacenotes.x=y" lines through a real file: the constructor writes them to
// pacenotes.ini, opens that as a QInfo and loads it, so a test holds loaded notes as soon as it
// has a Notes.
struct Notes {
  explicit Notes(const std::string &lines) {
    vtest::WriteFileBytes(dir.file("pacenotes.ini"), RInfoText(lines));
    info = std::make_unique<QInfo>(dir.file("pacenotes.ini").c_str());
    notes.Load(info.get());
  }
  // Members are destroyed in reverse order, so the QInfo goes before the directory that holds its
  // file.
  vtest::TempDir dir;
  std::unique_ptr<QInfo> info;
  RPacenotes notes;
};

// to_string writes a float with six decimals, so 1.5 and 99.25 survive exactly and can be compared
// with EXPECT_EQ.
std::string Note(int i, float start, float end, int image) {
  std::string p = "pacenotes.pacenote" + std::to_string(i);
  return p + ".start=" + std::to_string(start) + "\n" + p + ".end=" + std::to_string(end) + "\n" +
         p + ".image=" + std::to_string(image) + "\n";
}

TEST(RPacenotes, TheFirstThreeCoveringNotesAreShown) {
  Notes n("pacenotes.count=6\n" + Note(0, 0, 100, 2) + Note(1, 50, 150, 7) + Note(2, 80, 60, 4) +
          Note(3, 70, 90, 10) + Note(4, 60, 200, 11) + Note(5, 100, 300, 1));
  ASSERT_EQ(n.notes.GetCount(), 6);
  struct Case {
    float distance;
    int shown[3];
  };
  // An unused slot reads -1. At 75, note 4 (60 to 200) covers too but comes fourth, so it is left
  // out.
  const Case cases[] = {
      {75, {0, 1, 3}},    // four cover 75: the first three in file order
      {-1, {-1, -1, -1}}, // before every note
      {100, {1, 4, 5}},   // the end is not covered, the start is
      {65, {0, 1, 4}},    // the note ending before it starts never shows
      {250, {5, -1, -1}},
  };
  for (const Case &c : cases) {
    n.notes.Update(c.distance);
    for (int s = 0; s < 3; s++)
      EXPECT_EQ(n.notes.GetShown(s), c.shown[s]) << c.distance << " slot " << s;
  }
  // The loop ended at 250 with note 5 in front; going back to 75 puts note 0, image 2, in the
  // first slot.
  n.notes.Update(75);
  EXPECT_EQ(n.notes.GetCurrentCode(), 3); // image 2 + 1
  n.notes.ClearShown();
  // Codes are the image plus one, which leaves 0 to mean that no note is shown.
  EXPECT_EQ(n.notes.GetCurrentCode(), 0);
}

TEST(RPacenotes, FileLimitAndRoundTrip) {
  std::string lines = "pacenotes.count=205\n";
  // i % 12 keeps each image within the table, so the count is the one thing over its limit.
  for (int i = 0; i < 205; i++) lines += Note(i, float(i), float(i + 5), i % 12);
  // Must exist before the Notes below, whose constructor does the loading that reports the
  // problem.
  ttest::Problems problems;
  Notes n(lines);
  EXPECT_EQ(n.notes.GetCount(), RPacenotes::MAX_NOTES);
  EXPECT_TRUE(problems.contains("Pacenotes: file indicates 205 notes, max=200")) << problems.all();

  Notes small("pacenotes.count=2\n" + Note(0, 1.5f, 99.25f, 7) + Note(1, 200, 300, 11));
  vtest::TempDir dir;
  {
    // The inner scope destroys the writing QInfo before the same file is opened for reading.
    QInfo out(dir.file("saved.ini").c_str());
    small.notes.Save(&out);
  }
  QInfo back(dir.file("saved.ini").c_str());
  RPacenotes again;
  again.Load(&back);
  ASSERT_EQ(again.GetCount(), 2);
  EXPECT_EQ(again.GetNote(0).start, 1.5f);
  EXPECT_EQ(again.GetNote(0).end, 99.25f);
  EXPECT_EQ(again.GetNote(0).image, 7);
  EXPECT_EQ(again.GetNote(1).image, 11);
}

TEST(RPacenotes, AnImageOutOfTheTableIsTakenAsTheFirst) {
  // The table's images run from 0 to 11, so 12 is just past the end and -3 is below the start.
  Notes n("pacenotes.count=2\n" + Note(0, 0, 10, 12) + Note(1, 0, 10, -3));
  EXPECT_EQ(n.notes.GetNote(0).image, 0);
  EXPECT_EQ(n.notes.GetNote(1).image, 0);
  // None of these fits an int, where a plain cast from float would be undefined.
  for (const char *huge : {"1e10", "-1e10", "nan", "inf"}) {
    SCOPED_TRACE(huge);
    Notes h(std::string("pacenotes.count=1\n") + "pacenotes.pacenote0.image=" + huge + "\n");
    EXPECT_EQ(h.notes.GetNote(0).image, 0);
  }
}

TEST(RPacenotes, KeysActOnlyInEditModeWithALocalCar) {
  Notes n("pacenotes.count=0\n");
  QEvent e;
  e.type = QEVENT_KEY_PRESS;
  e.key = 'S' | QKEY_SHIFT;
  EXPECT_FALSE(n.notes.OnKey(&e)); // not editing
  n.notes.StartEditing();
  // Edit mode alone is not enough: this test never sets up a car.
  EXPECT_FALSE(n.notes.OnKey(&e)); // no local car
  EXPECT_EQ(n.notes.GetCount(), 0);
  n.notes.StopEditing();
}

} // namespace pacenotestest

namespace pacenotestest {

// The shipped oval's pacenotes come with the track; the twelve pictures
// load from data/images/pacenotes.
TEST(RPacenotesTrack, TheOvalLoadsItsNotes) {
  RTestHost::Options options;
  options.shippedSettings = true;
  RTestHost host(options);
  if (!host.OpenWindow()) GTEST_SKIP() << "no display";
  ASSERT_TRUE(host.Start());
  RTrack track;
  track.SetName("oval");
  ASSERT_TRUE(track.Load());
  RPacenotes *notes = track.GetPacenotes();
  ASSERT_NE(notes, nullptr);
  ASSERT_EQ(notes->GetCount(), 4);
  EXPECT_EQ(notes->GetNote(3).image, 11);
  for (int i = 0; i < RPacenotes::IMAGES; i++) EXPECT_NE(notes->GetImage(i), nullptr) << i;
  notes->Update(200);
  // Image 7 plus one.
  EXPECT_EQ(notes->GetCurrentCode(), 8); // the right-3 bend
  notes->notes[1].end = 333;
  track.SavePacenotes();
  track.LoadPacenotes();
  // Fetched again after the reload instead of using the earlier pointer; 333 has been through the
  // saved file.
  EXPECT_EQ(track.GetPacenotes()->GetNote(1).end, 333);
}

} // namespace pacenotestest

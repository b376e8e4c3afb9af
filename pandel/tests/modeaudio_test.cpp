// The ambient-sounds mode on the oval: sources made at the view and at the
// pick start, an existing index taken over, the radius as an integer
// expression, a sample replaced, the page keys, the table's limit, the
// sources in special.ini after a save and a reload, and, with sound on,
// what OpenAL plays as the view moves into and out of a source's radius.
#include "trackmodestest.h"

#include "modes.h"

#include "engine/testing/ralsources.h"
#include "engine/track/rtrackaudio.h"
#include "editorview.h"

namespace {

using namespace mtest;

class AmbientSounds : public TrackModesSuite {
protected:
  void SetUp() override {
    TrackModesSuite::SetUp();
    if (IsSkipped()) return;
    SetMode(MODE_AMBIENT_SOUNDS);
    editor.Audio().ClearSelection();
    ASSERT_EQ(Count(), 0) << "the oval has no sources";
  }

  static int Count() { return editor.track->GetTrackAudioCount(); }
  static RTrackAudio *Source(int i) { return editor.track->GetTrackAudio(i); }
  static void ExpectAt(const DVector3 &a, const DVector3 &b) {
    EXPECT_FLOAT_EQ(a.x, b.x);
    EXPECT_FLOAT_EQ(a.y, b.y);
    EXPECT_FLOAT_EQ(a.z, b.z);
  }
  static std::vector<int> Marks() {
    std::vector<int> m;
    for (int i = 0; i < Count(); i++) m.push_back(Source(i)->flags & RTrackAudio::MARKED);
    return m;
  }
  // Creates a source through button op with the sample and index answers.
  static void Create(int op, const char *sample, const char *index) {
    Answer(sample);
    Answer(index);
    Op(op);
  }
};

TEST_F(AmbientSounds, SourcesAreMadeAtTheViewAndAtThePickStartAndSavedWithTheTrack) {
  const DVector3 view(10, 5, -3), pick(1, 2, 3);
  SetViewPosition(view);
  editor.pickStart = pick;

  Create(0, "birds.wav", "");
  EXPECT_EQ(transcript_.TakeDialogs(),
            (std::vector<std::string>{
                "Add audio source | Enter filename of sample -> OK \"birds.wav\"",
                "Enter an index | Select audio index (none existing yet) -> OK \"\""}));
  ASSERT_EQ(Count(), 1);
  EXPECT_STREQ(Source(0)->sample.GetCString(), "birds.wav");
  ExpectAt(Source(0)->pos, view);
  EXPECT_FLOAT_EQ(Source(0)->radius, 30);
  EXPECT_EQ(editor.Audio().Selected(), 0);

  Create(1, nullptr, ""); // the sample's field as it stands
  ASSERT_EQ(Count(), 2);
  EXPECT_STREQ(Source(1)->sample.GetCString(), "ambient.wav");
  ExpectAt(Source(1)->pos, pick);
  EXPECT_EQ(Marks(), (std::vector<int>{0, 1})) << "only the selected source is marked";
  EXPECT_EQ(ModeHud(), std::vector<std::string>{"Current audio: #1 (ambient.wav)"});

  // Over an existing index: moved, radius back to 30, its sample kept.
  Source(0)->radius = 55;
  editor.pickStart = DVector3(7, 8, 9);
  Create(1, "unused.wav", "0");
  ASSERT_EQ(Count(), 2);
  EXPECT_STREQ(Source(0)->sample.GetCString(), "birds.wav");
  ExpectAt(Source(0)->pos, DVector3(7, 8, 9));
  EXPECT_FLOAT_EQ(Source(0)->radius, 30);
  EXPECT_EQ(Marks(), (std::vector<int>{1, 0}));

  struct Case {
    const char *name;
    std::vector<std::pair<bool, const char *>> answers;
  } cancelled[] = {{"the sample", {{false, nullptr}}},
                   {"the index", {{true, "x.wav"}, {false, nullptr}}}};
  for (const Case &c : cancelled) {
    SCOPED_TRACE(c.name);
    for (const auto &a : c.answers) PTestQueueAnswer(a.first, a.second);
    Op(0);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(editor.Audio().Selected(), 0);
  }

  SaveAndReload();
  ASSERT_EQ(Count(), 2);
  EXPECT_STREQ(Source(0)->sample.GetCString(), "birds.wav");
  ExpectAt(Source(0)->pos, DVector3(7, 8, 9));
  EXPECT_STREQ(Source(1)->sample.GetCString(), "ambient.wav");
  ExpectAt(Source(1)->pos, pick);
  EXPECT_FLOAT_EQ(Source(1)->radius, 30);
  QInfo special("data/tracks/oval/special.ini");
  EXPECT_EQ(special.GetInt("audio.count", -1), 2);
  EXPECT_EQ(editor.Audio().Selected(), -1) << "a new track object has no selection";
}

// A sample the track's loader would find nowhere is refused with a word and
// asked again, for a new source and for a replaced sample alike.
TEST_F(AmbientSounds, AMissingSampleIsToldAndAskedAgain) {
  Answer("missing.wav");
  Answer(nullptr); // the error
  Answer("birds.wav");
  Answer("");
  Op(0);
  EXPECT_EQ(transcript_.TakeDialogs(),
            (std::vector<std::string>{
                "Add audio source | Enter filename of sample -> OK \"missing.wav\"",
                "Error | Sample missing.wav not found in the track's folder or data/audio -> OK",
                "Add audio source | Enter filename of sample -> OK \"birds.wav\"",
                "Enter an index | Select audio index (none existing yet) -> OK \"\""}));
  ASSERT_EQ(Count(), 1);
  EXPECT_STREQ(Source(0)->sample.GetCString(), "birds.wav");

  Answer("gone.wav");
  Answer(nullptr);
  Cancel();
  Op(5); // "Select sample"
  EXPECT_EQ(transcript_.TakeDialogs().size(), 3u);
  EXPECT_STREQ(Source(0)->sample.GetCString(), "birds.wav") << "Cancel keeps the old one";
  Answer("thunder1.wav"); // of data/audio
  Op(5);
  EXPECT_STREQ(Source(0)->sample.GetCString(), "thunder1.wav");
}

TEST_F(AmbientSounds, TheRadiusIsAnIntegerExpressionAndTheFieldShowsItTruncated) {
  Create(0, "wind.wav", "");
  struct Case {
    float before;
    bool ok;
    const char *answer;
    float after;
    std::string dialog;
  } cases[] = {
      {30, true, "6*7", 42, "Edit radius | Enter audio radius -> OK \"6*7\""},
      {12.7f, true, nullptr, 12, "Edit radius | Enter audio radius -> OK \"12\""},
      {-3.9f, true, nullptr, -3, "Edit radius | Enter audio radius -> OK \"-3\""},
      {20, false, "99", 20, "Edit radius | Enter audio radius -> Cancel"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dialog);
    Source(0)->radius = c.before;
    transcript_.Take();
    PTestQueueAnswer(c.ok, c.answer);
    Op(3);
    EXPECT_FLOAT_EQ(Source(0)->radius, c.after);
    EXPECT_EQ(transcript_.TakeDialogs(), std::vector<std::string>{c.dialog});
  }
  editor.Audio().ClearSelection();
  Op(3);
  EXPECT_TRUE(transcript_.TakeDialogs().empty()) << "no source selected: no question";
}

TEST_F(AmbientSounds, ASampleIsReplacedInPlaceKeepingPositionAndRadius) {
  host_->WriteFile("data/tracks/oval/rain.wav", "RIFF");
  editor.pickStart = DVector3(4, 0, 4);
  Create(1, "wind.wav", "");
  Source(0)->radius = 12;
  RTrackAudio *before = Source(0);
  Answer("rain.wav");
  Op(5);
  EXPECT_EQ(transcript_.TakeDialogs().back(),
            "Add audio source | Enter filename of sample -> OK \"rain.wav\"");
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Source(0), before);
  EXPECT_STREQ(Source(0)->sample.GetCString(), "rain.wav");
  EXPECT_STREQ(Source(0)->path.GetCString(), "data/tracks/oval/rain.wav")
      << "found in the track's folder";
  ExpectAt(Source(0)->pos, DVector3(4, 0, 4));
  EXPECT_FLOAT_EQ(Source(0)->radius, 12);
  Cancel();
  Op(5);
  EXPECT_STREQ(Source(0)->sample.GetCString(), "rain.wav");

  SaveAndReload();
  ASSERT_EQ(Count(), 1);
  EXPECT_STREQ(Source(0)->sample.GetCString(), "rain.wav");
}

TEST_F(AmbientSounds, PageKeysStepThroughTheSourcesAndGotoMovesTheView) {
  Key(KEY_PAGE_DOWN);
  EXPECT_EQ(editor.Audio().Selected(), -1) << "no sources";
  for (int i = 0; i < 3; i++) {
    editor.pickStart = DVector3(float(i * 10), 0, 0);
    Create(1, "s.wav", "");
  }
  editor.Audio().ClearSelection();
  struct Case {
    int key, selected;
  } cases[] = {
      {KEY_PAGE_UP, 0}, // none selected: as Page Down
      {KEY_PAGE_DOWN, 1}, {KEY_PAGE_DOWN, 2}, {KEY_PAGE_DOWN, 2},
      {KEY_PAGE_UP, 1},   {KEY_PAGE_UP, 0},   {KEY_PAGE_UP, 0},
  };
  for (const Case &c : cases) {
    EXPECT_FALSE(Key(c.key)) << "the keys go on to the global ones";
    EXPECT_EQ(editor.Audio().Selected(), c.selected);
    std::vector<int> marks(3, 0);
    marks[size_t(c.selected)] = 1;
    EXPECT_EQ(Marks(), marks);
  }
  Key(KEY_PAGE_DOWN);
  Op(4); // "Goto source"
  ExpectAt(DVector3(editor.view->x, editor.view->y, editor.view->z), DVector3(10, 0, 0));
  editor.pickStart = DVector3(-5, 1, 2);
  Op(2); // "Move audio to selection"
  ExpectAt(Source(1)->pos, DVector3(-5, 1, 2));
  editor.Audio().MoveTo(Source(1), 2); // an unknown place changes nothing
  ExpectAt(Source(1)->pos, DVector3(-5, 1, 2));
}

TEST_F(AmbientSounds, ASourcePastTheTablesEndIsRefusedNotEditedUnsaved) {
  for (int i = 0; i < RTrack::MAX_AUDIO; i++) {
    RTrackAudio *a = new RTrackAudio();
    a->sample = "full.wav";
    ASSERT_TRUE(editor.track->AddTrackAudio(a));
  }
  Key(KEY_PAGE_DOWN);
  ASSERT_EQ(editor.Audio().Selected(), 0);
  Answer("one_more.wav");
  Answer("");
  Answer(nullptr); // the error box
  Op(0);
  EXPECT_EQ(transcript_.TakeDialogs().back(), "Error | Too many audio sources (max 100) -> OK");
  EXPECT_EQ(Count(), RTrack::MAX_AUDIO);
  EXPECT_EQ(editor.Audio().Selected(), 0) << "the selection stays";
  EXPECT_EQ(ModeHud(), std::vector<std::string>{"Current audio: #0 (full.wav)"});
}

// The editor with sound on: its frames play what the view is inside of.
class AmbientSoundsHeard : public AmbientSounds {
protected:
  static void SetUpTestSuite() { StartOnOval("audio.enable=1\n"); }

  // One frame of the editor with the view there; what OpenAL plays at p (a
  // stopped voice keeps its place).
  static std::vector<RALSource> PlayingAt(const DVector3 &p, const DVector3 &view) {
    SetViewPosition(view);
    idleFunc();
    std::vector<RALSource> playing;
    for (const RALSource &s : RALSourcesAt(p))
      if (s.playing) playing.push_back(s);
    return playing;
  }
};

TEST_F(AmbientSoundsHeard, ASourceIsHeardAsTheViewMovesInAndOutAndAfterAReload) {
  const DVector3 at(12.5f, 1.5f, -20.25f);
  constexpr float STEP = 1.0f / 256; // a channel's volume: whole 255ths of full, as 256ths
  SetViewPosition(at);
  Create(0, "gravel.wav", ""); // radius 30, at the view
  EXPECT_TRUE(PlayingAt(at, at + DVector3(0, 0, 100)).empty()) << "made outside: not started";

  std::vector<RALSource> heard = PlayingAt(at, at + DVector3(15, 0, 0));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_NEAR(heard[0].gain, 191 * STEP, STEP / 2); // 1 - (15/30)^2
  const int gravel = heard[0].soundBytes;

  heard = PlayingAt(at, at + DVector3(0, 0, 31));
  ASSERT_EQ(heard.size(), 1u) << "left: still playing";
  EXPECT_EQ(heard[0].gain, 0);

  // Another sample: the old one stops, the new one plays once the view is in.
  Answer("horn_lo.wav");
  Op(5);
  heard = PlayingAt(at, at);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_NE(heard[0].soundBytes, gravel);
  EXPECT_NEAR(heard[0].gain, 255 * STEP, STEP / 2);

  // Saved and loaded again: the old track's sounds go with it, and the
  // loaded source is heard as the made one was.
  SaveAndReload();
  ASSERT_EQ(Count(), 1);
  EXPECT_TRUE(PlayingAt(at, at + DVector3(0, 0, 100)).empty());
  heard = PlayingAt(at, at + DVector3(0, 15, 0));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_NEAR(heard[0].gain, 191 * STEP, STEP / 2);
}

} // namespace

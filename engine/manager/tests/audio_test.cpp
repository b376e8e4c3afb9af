// The audio manager: the sample cache (sharing, freeing order, slot reuse,
// names that differ in case, the full cache), the producers' crossfade and
// pitch, their loop flag and their voice at the end, 2-D or 3-D by settings
// key and by whole words of the name, the mixing rate as the speed
// reference, the master volume and the cars' sound sets through a pause, and
// a restart of the sound system. Sounds play on the null device; what must
// be heard is read back from the loopback device.
#include "engine/car/raudioset.h"
#include "engine/car/rcar.h"
#include "engine/car/rphysmatmgr.h"
#include "engine/core/rtime.h"
#include "engine/core/raudio.h"
#include "engine/core/raudioproducer.h"
#include "engine/core/raudiosample.h"
#include "engine/manager/rscene.h"
#include "engine/manager/tests/managertest.h"
#include "engine/manager/tests/soundtest.h"
#include "kzm/math/dvector3.h"
#include "platform/sound/soundsystem.h"
#include "vendax/app/qsample.h"
#include "vendax/app/qsamplechannel.h"
#include "vendax/app/qsamplesetup.h"
#include "vendax/core/qinfo.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using mtest::EngineManagerTest;
using mtest::Problems;
using Producer = std::unique_ptr<RAudioProducer>;

// Fixture for the tests that need a running engine. SetUp and the host come from the base; a test
// then calls StartWith with its own settings before it touches audio_ or makes a producer.
class AudioTest : public EngineManagerTest {
protected:
  // The base tears the engine down first; the loopback is put back to rate 0 afterwards, so a rate
  // chosen by one test doesn't carry over into the next.
  void TearDown() override {
    EngineManagerTest::TearDown();
    stest::UseLoopback(0);
  }
  // Everything the engine reads at its start has to be in place before Start: the loopback choice,
  // the wave files and the settings. A loopbackRate of 0 leaves the loopback off, so tests that
  // render sound pass a rate.
  void StartWith(const std::string &settings, int loopbackRate = 0) {
    stest::UseLoopback(loopbackRate);
    // Both "a" and "A" are written so that either spelling finds a file where the file system
    // tells case apart.
    for (const char *name : {"a", "b", "c", "d", "A"})
      stest::WriteWav(*host_, std::string("data/audio/") + name + ".wav", 44100, 4410);
    // A test that turns the sound off brings its own audio.enable line, so the default one is left
    // out and the key stands in the settings once.
    bool silent = settings.find("audio.enable=0") != std::string::npos;
    host_->WriteSettings((silent ? "" : "audio.enable=1\n") + settings);
    ASSERT_TRUE(host_->Start());
    audio_ = host_->GetManager()->audio;
    ASSERT_NE(audio_, nullptr);
  }
  // The short name becomes a full path: Make("a") asks for data/audio/a.wav. The caller owns the
  // producer, and reset() destroys it at the moment the test chooses.
  Producer Make(const char *name) {
    return Producer(new RAudioProducer((std::string("data/audio/") + name + ".wav").c_str()));
  }
  // Searches by pointer up to the current count and gives -1 when the sample is in no slot. Freed
  // slots hold null, so pass a sample that isn't null: a null one would match the first hole.
  int SlotOf(RAudioSample *s) const {
    for (int i = 0; i < audio_->GetSampleCount(); i++)
      if (audio_->GetSampleSlot(i) == s) return i;
    return -1;
  }
  // Goes through the producer's own channel object to the sound system's voice. The tests here
  // call it after Play or PlayAt.
  static psnd::Channel Voice(const Producer &p) { return p->GetChannel()->GetChannel(); }

  // Borrowed from the host's manager in StartWith and null until then; the fixture doesn't delete
  // it.
  RAudio *audio_ = nullptr;
};

TEST_F(AudioTest, ProducersShareACountedSampleThatGoesWithTheLast) {
  StartWith("audio.frequency=44100\n");
  Producer p1 = Make("a"), p2 = Make("a");
  RAudioSample *s = p1->GetSample();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(p2->GetSample(), s);
  // Two producers made from the same path hold one sample, with one count for each of them.
  EXPECT_EQ(s->GetRefCount(), 2);
  ASSERT_NE(s->GetSound(), nullptr);
  // The slot number is noted while the sample lives, because after the last producer goes the
  // pointer must not be followed, whereas the slot can still be asked.
  int slot = SlotOf(s);
  p1.reset();
  EXPECT_EQ(audio_->GetSampleSlot(slot), s);
  EXPECT_EQ(s->GetRefCount(), 1);
  p2.reset();
  EXPECT_EQ(audio_->GetSampleSlot(slot), nullptr);
  // Asked for again, the file loads again.
  Producer p3 = Make("a");
  ASSERT_NE(p3->GetSample(), nullptr);
  EXPECT_NE(p3->GetSample()->GetSound(), nullptr);
  EXPECT_EQ(p3->GetSample()->GetRefCount(), 1);
}

TEST_F(AudioTest, NamesDifferingInCaseAreTwoEntries) {
  StartWith("");
  Producer lower = Make("a"), upper = Make("A");
  // The cache compares names with case, and the entry keeps the spelling it was asked for.
  EXPECT_NE(lower->GetSample(), upper->GetSample());
  EXPECT_STREQ(upper->GetSample()->GetName(), "data/audio/A.wav");
}

TEST_F(AudioTest, FreeingTheHighestSlotLowersTheCountAndNewNamesTakeTheLowestHole) {
  StartWith("");
  // The engine may hold samples of its own after the start, so the slots are counted from here: a,
  // b and c land in base, base + 1 and base + 2.
  int base = audio_->GetSampleCount();
  Producer a = Make("a"), b = Make("b"), c = Make("c");
  ASSERT_EQ(audio_->GetSampleCount(), base + 3);
  b.reset(); // a hole below the top: the count stays
  EXPECT_EQ(audio_->GetSampleCount(), base + 3);
  Producer d = Make("d");
  // The new name goes into b's old slot, base + 1, and not on top at base + 3.
  EXPECT_EQ(SlotOf(d->GetSample()), base + 1);
  // d goes before c so that base + 1 is already a hole when c leaves base + 2. Freeing the top
  // then takes the count down by two, from base + 3 to base + 1, and a stays in slot base.
  d.reset();
  c.reset(); // the top and the hole below it go
  EXPECT_EQ(audio_->GetSampleCount(), base + 1);
  EXPECT_EQ(SlotOf(a->GetSample()), base);
}

TEST_F(AudioTest, AFullCacheRefusesTheNewNameAndTheProducerStaysSilent) {
  StartWith("audio.enable=0\n"); // no files needed: every sample is soundless
  std::vector<Producer> held;
  int free = RAudio::MAX_SAMPLES - audio_->GetSampleCount();
  // The names must differ, since equal names would share one slot and the cache would never fill.
  // With 10 slots taken at the start, 240 more reach the limit of 250.
  for (int i = 0; i < free; i++) held.push_back(Make(("fill" + std::to_string(i)).c_str()));
  // Set up after the filling, so that what it collects belongs to the one producer too many.
  Problems problems;
  Producer extra = Make("one_too_many");
  EXPECT_EQ(extra->GetSample(), nullptr);
  EXPECT_TRUE(problems.contains(
      "RAudio:GetSample(data/audio/one_too_many.wav); out of sample space (max=250)"));
  // A producer without a sample must accept the usual calls and do nothing: no voice becomes
  // active.
  extra->Play();
  extra->SetVolume(1);
  extra->SetCurrentSpeed(1000);
  EXPECT_FALSE(extra->GetChannel()->IsActive());
  extra.reset();
  held.clear();
  // Still the single message from the refused sample: neither the calls on the silent producer nor
  // the freeing of all the others adds another.
  EXPECT_EQ(problems.count(), 1u);
}

TEST_F(AudioTest, TheFiveHundredAndFirstProducerPlaysUnlisted) {
  StartWith("");
  // They all use the same name on purpose. They share one sample, so the list of 500 producers
  // fills up before the 250 sample slots can run out.
  std::vector<Producer> held;
  while (audio_->GetProducerCount() < RAudio::MAX_PRODUCERS) held.push_back(Make("a"));
  Problems problems;
  Producer extra = Make("a");
  EXPECT_TRUE(problems.contains("RAudio:AddProducer(); max (500) reached"));
  // Being refused by the list doesn't cost the producer its sample or its voice; it plays like the
  // listed ones.
  EXPECT_EQ(extra->GetSample(), held[0]->GetSample());
  extra->Play();
  EXPECT_TRUE(extra->GetChannel()->IsActive());
  // The destructor asks to be taken off the list in any case, and as this producer never got onto
  // it, that gives the second message.
  extra.reset();
  EXPECT_TRUE(problems.contains("RAudio:RemoveProducer(); producer not found"));
}

TEST(AudioCrossfade, VolumeAndAudibilityAlongTheControlValue) {
  RAudioProducer p("none.wav"); // no audio manager: no sample, the arithmetic stands alone
  // These values make a ramp up from 500 (min - attack) to 1000, full volume to 3000 and a ramp
  // down to 4000 (max + decay).
  p.min = 1000, p.max = 3000, p.attack = 500, p.decay = 1000, p.volume = 0.8f;
  // On the ramps the volume is the share of the way times 0.8: at 750 it is 250 / 500 * 0.8 = 0.4,
  // at 3500 it is 500 / 1000 * 0.8 = 0.4. Both outer ends, 500 and 4000, still count as audible
  // although their volume is 0.
  struct {
    float x, volume, audible;
  } cases[] = {{400, 0, 0},     {499.9f, 0, 0},  {500, 0, 1},     {750, 0.4f, 1}, {1000, 0.8f, 1},
               {2000, 0.8f, 1}, {3000, 0.8f, 1}, {3500, 0.4f, 1}, {4000, 0, 1},   {4001, 0, 0}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.x);
    // Both start at -1, which is no valid result, so a value CalcVolume failed to set would show.
    float v = -1, a = -1;
    p.CalcVolume(c.x, &v, &a);
    EXPECT_NEAR(v, c.volume, 1e-5);
    EXPECT_EQ(a, c.audible);
  }
  // Without ramps, 999 and 3001 lie outside straight away. The zero widths must not end in a
  // division by zero.
  p.attack = p.decay = 0; // hard edges
  for (float x : {999.0f, 3001.0f}) {
    float v = -1, a = -1;
    p.CalcVolume(x, &v, &a);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(a, 0);
  }
}

TEST_F(AudioTest, PitchFollowsTheSpeedAgainstTheNaturalOneWithAFloor) {
  StartWith("audio.frequency=44100\n");
  Producer p = Make("a");
  // Play comes first because the pitch is read back from the voice.
  p->Play();
  psnd::Channel voice = Voice(p);
  ASSERT_TRUE(voice);
  // The rate is 44100 * speed / natural, but at least 1000 Hz: 6000 / 3000 doubles it to 88200,
  // while 60 / 3000 gives 882 and is raised to 1000. A natural speed of 0 can't be divided by and
  // also ends at 1000.
  struct {
    float natural, speed, hz;
  } cases[] = {
      {3000, 6000, 88200}, {3000, 3000, 44100}, {3000, 60, 1000}, {0, 6000, 1000}, {0, 0, 1000}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.speed);
    p->natural = c.natural;
    p->SetCurrentSpeed(c.speed);
    float hz = 0;
    ASSERT_EQ(voice.getFrequency(&hz), psnd::OK);
    EXPECT_NEAR(hz, c.hz, 1);
  }
}

TEST_F(AudioTest, WithoutAFrequencySettingTheMixingRateIsTheReference) {
  StartWith("", 22050);
  // With no audio.frequency in the settings, the rate the device mixes at is taken over and serves
  // as the reference: 22050 * 6000 / 3000 = 44100. A reference left at 0 would end on the 1000 Hz
  // floor.
  EXPECT_EQ(audio_->GetFrequency(), 22050);
  Producer p = Make("a");
  p->Play();
  p->natural = 3000;
  p->SetCurrentSpeed(6000); // twice the natural speed: twice the mixing rate, not the floor
  float hz = 0;
  ASSERT_EQ(Voice(p).getFrequency(&hz), psnd::OK);
  EXPECT_NEAR(hz, 44100, 1);
}

TEST_F(AudioTest, TwoOrThreeDimensionsBySettingsKeyElseByWholeWordsOfTheName) {
  StartWith("audio.sample.engine_inside.is3d=0\naudio.sample.rain_far.is3d=1\n");
  // A settings key, made from the file name without folder and extension, wins over the words:
  // rain_far has the word rain and is still 3-D. Otherwise a word counts in either case and when
  // digits follow it (RAIN01), but not inside a longer one (terrain, brain, helium), nor in the
  // folder part (rain/engine.wav).
  struct {
    const char *file;
    bool threeD;
  } cases[] = {
      {"rain.wav", false},        {"Rain.wav", false},      {"data/audio/RAIN01.wav", false},
      {"heli_inside.wav", false}, {"terrain.wav", true},    {"brain.wav", true},
      {"helium.wav", true},       {"engine.wav", true},     {"engine_inside.wav", false},
      {"rain_far.wav", true},     {"rain/engine.wav", true}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(RAudioSample::Wants3D(c.file), c.threeD);
  }
  // And the sound is made so.
  stest::WriteWav(*host_, "data/audio/terrain.wav", 44100, 441);
  stest::WriteWav(*host_, "data/audio/Rain.wav", 44100, 441);
  // StartWith doesn't write these two names, so their files have to be on disk before the
  // producers ask for them.
  Producer terrain = Make("terrain"), rain = Make("Rain");
  ASSERT_NE(terrain->GetSample()->GetSound()->GetSound(), nullptr);
  EXPECT_TRUE(terrain->GetSample()->GetSound()->GetSound()->getMode() & psnd::MODE_3D);
  EXPECT_TRUE(rain->GetSample()->GetSound()->GetSound()->getMode() & psnd::MODE_2D);
}

TEST_F(AudioTest, TheLoopFlagIsTheProducersOwn) {
  StartWith("");
  // Both producers share the sample of "a", so a loop flag kept on the sample would be overwritten
  // by whichever played last. It has to sit on the voice.
  Producer once = Make("a"), looping = Make("a");
  once->SetLoop(false);
  looping->Play();
  once->Play();
  unsigned mode = 0;
  ASSERT_EQ(Voice(looping).getMode(&mode), psnd::OK);
  EXPECT_TRUE(mode & psnd::LOOP_NORMAL);
  ASSERT_EQ(Voice(once).getMode(&mode), psnd::OK);
  EXPECT_TRUE(mode & psnd::LOOP_OFF);
  // Started again after the other one, each keeps its own.
  looping->Play();
  ASSERT_EQ(Voice(looping).getMode(&mode), psnd::OK);
  EXPECT_TRUE(mode & psnd::LOOP_NORMAL);
  // A one-shot starts loud; a looping one waits for its owner's volume.
  float v = -1;
  Voice(once).getVolume(&v);
  EXPECT_EQ(v, 1);
  Voice(looping).getVolume(&v);
  EXPECT_EQ(v, 0);
}

TEST_F(AudioTest, AProducersVoiceStopsWithItEvenWhenItsSampleStays) {
  StartWith("");
  // Two cases at once: going leaves while keeper still holds the sample of "a", and alone is the
  // sole user of "b", so its sample goes with it.
  Producer keeper = Make("a"), going = Make("a"), alone = Make("b");
  going->Play();
  alone->Play();
  // The voices are copied out first, as the producers can't be asked for them once they are gone.
  psnd::Channel v1 = Voice(going), v2 = Voice(alone);
  bool playing = false;
  v1.isPlaying(&playing);
  ASSERT_TRUE(playing);
  going.reset();
  alone.reset();
  v1.isPlaying(&playing);
  EXPECT_FALSE(playing);
  v2.isPlaying(&playing);
  EXPECT_FALSE(playing);
  EXPECT_EQ(keeper->GetSample()->GetRefCount(), 1);
}

TEST_F(AudioTest, ALoopingSampleIsSilentUntilItsOwnerSetsAVolume) {
  StartWith("audio.frequency=44100\n", 44100);
  Producer p = Make("a"); // a 440 Hz tone, 2-D so distance plays no part
  p->Play();
  // Play has already started the voice, but at volume 0; the output stays silent until SetVolume
  // below.
  EXPECT_LT(stest::Peak(stest::Render(2048)), 1e-4);
  p->SetVolume(1);
  EXPECT_GT(stest::Peak(stest::Render(2048)), 0.05);
  // Played at a place, a one-shot ends at full volume.
  Producer once = Make("b");
  once->SetLoop(false);
  DVector3 at(0, 0, 5), still(0, 0, 0);
  audio_->PlayAt(once.get(), &at, &still);
  float v = 0;
  Voice(once).getVolume(&v);
  // PlayAt sets the volume itself and ends at 255 / 256, about 0.996, not at the exact 1 that a
  // plain Play gives a one-shot.
  EXPECT_NEAR(v, 255.0f / 256.0f, 1e-6);
}

TEST_F(AudioTest, PauseSilencesTheMasterAndUnpauseRestoresTheStoredVolume) {
  StartWith("audio.mastervolume=204\n");
  psnd::ChannelGroup *master = nullptr;
  ASSERT_EQ(QSampleGetSystem()->getMasterChannelGroup(&master), psnd::OK);
  float v = -1;
  master->getVolume(&v);
  // The setting counts to 255: 204 / 255 = 0.8, and further down 51 / 255 = 0.2.
  EXPECT_NEAR(v, 0.8f, 1e-6);
  RManager *m = host_->GetManager();
  m->EngageControllers(); // the race waits for them before the sound returns
  // The unpause first, so that the pause after it starts from a running engine.
  m->Pause(false);
  m->Pause(true);
  master->getVolume(&v);
  EXPECT_EQ(v, 0);
  // The pause mutes the master group and leaves the stored volume alone; that is what the unpause
  // reads to bring the sound back.
  EXPECT_EQ(audio_->GetMasterVolume(), 204);
  m->Pause(false);
  master->getVolume(&v);
  EXPECT_NEAR(v, 0.8f, 1e-6);
  audio_->SetMasterVolume(51);
  master->getVolume(&v);
  EXPECT_NEAR(v, 0.2f, 1e-6);
}

// The race expects one car: unpausing while it is missing keeps the sound
// off; once it has arrived the next unpause brings the stored volume back.
TEST_F(AudioTest, UnpauseRestoresTheVolumeOnlyOnceTheRaceHasEveryExpectedCar) {
  StartWith("audio.mastervolume=204\nrace.expected_cars=1\n");
  RManager *m = host_->GetManager();
  ASSERT_NE(m->race, nullptr);
  m->EngageControllers();
  psnd::ChannelGroup *master = nullptr;
  ASSERT_EQ(QSampleGetSystem()->getMasterChannelGroup(&master), psnd::OK);
  // Starts at -1, so that a read which sets nothing isn't taken for silence.
  auto heard = [&] {
    float v = -1;
    master->getVolume(&v);
    return v;
  };
  m->Pause(false);
  m->Pause(true);
  ASSERT_EQ(heard(), 0);
  m->Pause(false);
  EXPECT_EQ(heard(), 0) << "the expected car is missing";
  // The missing car holds back the sound, not the engine: the unpause itself has gone through.
  EXPECT_FALSE(m->IsPaused());

  // The volume comes back in the course of an unpause, so the engine is paused again before the
  // car arrives.
  m->Pause(true);
  RCar *car = new RCar("coupe", 0);
  ASSERT_TRUE(car->Load());
  ASSERT_TRUE(m->scene->AddCar(car));
  m->Pause(false);
  EXPECT_NEAR(heard(), 0.8f, 1e-6) << "every expected car is there";
}

TEST_F(AudioTest, EachFrameSetsTheListenersThreeDSettingsFromTheSettings) {
  StartWith("audio.rolloff_factor=0.25\nlimits.max_sim_time_per_frame=200\n");
  host_->GetManager()->Pause(false);
  host_->RunFor(20);
  // None of these is a possible result, so the 0 expected for Doppler has to come from the call.
  // The rolloff of 0.25 is exact in binary and can be compared without a tolerance.
  float doppler = -1, distance = -1, rolloff = -1;
  QSampleGetSystem()->get3DSettings(&doppler, &distance, &rolloff);
  EXPECT_EQ(doppler, 0); // the car camera: no Doppler shift
  EXPECT_EQ(distance, 1);
  EXPECT_EQ(rolloff, 0.25f);
}

TEST_F(AudioTest, EffectsComeFromTheSettings) {
  StartWith(
      "audio.distortion=1\naudio.distortion.level=0.7\naudio.flange=1\naudio.flange.rate=0.3\n");
  ASSERT_NE(audio_->GetDistortion(), nullptr);
  ASSERT_NE(audio_->GetFlange(), nullptr);
  float p = 0;
  audio_->GetDistortion()->getParameter(0, &p);
  EXPECT_NEAR(p, 0.7f, 1e-6);
  // By index: the dry mix, the wet mix, a third value and the rate. Of these the test sets the
  // rate alone; the other three are what the flange has when the settings don't name them.
  float expected[4] = {0.45f, 0.55f, 1.0f, 0.3f};
  for (int i = 0; i < 4; i++) {
    audio_->GetFlange()->getParameter(i, &p);
    EXPECT_NEAR(p, expected[i], 1e-6);
  }
  EXPECT_EQ(audio_->GetDistortion()->getType(), psnd::DSP_TYPE_DISTORTION);
  EXPECT_TRUE(audio_->GetFlange()->isActive());
}

TEST_F(AudioTest, PauseFadesEveryCarsSoundSets) {
  StartWith("");
  RManager *m = host_->GetManager();
  // Two cars, so that a fade which stops after the first one would fail.
  RCar *cars[2] = {new RCar("coupe", 0), new RCar("coupe", 0)};
  for (RCar *car : cars) {
    ASSERT_TRUE(car->Load());
    ASSERT_TRUE(m->scene->AddCar(car));
  }
  int sets = 0;
  for (RCar *car : cars)
    for (RAudioset *set : car->soundSet) {
      if (!set) continue;
      // A value other than 0, so that the 0 found after the pause is the pause's doing. Empty
      // places in soundSet are skipped here and in the check.
      set->value = 0.8f;
      sets++;
    }
  // Guards the loop at the end, which would pass without checking anything if the cars had no
  // sets.
  ASSERT_GT(sets, 2) << "the sample car has sound sets";
  m->Pause(false);
  m->Pause(true);
  for (RCar *car : cars)
    for (RAudioset *set : car->soundSet) {
      if (!set) continue;
      EXPECT_EQ(set->value, 0) << set->GetName();
    }
}

TEST_F(AudioTest, ARestartKeepsTheCacheAndWhatPlaysAndTheListNamesThem) {
  StartWith("audio.frequency=44100\naudio.flange=1\n", 44100);
  Producer tone = Make("a");
  tone->Play();
  tone->SetVolume(1);
  ASSERT_GT(stest::Peak(stest::Render(2048)), 0.05);
  RAudioSample *sample = tone->GetSample();
  ASSERT_NE(sample, nullptr);
  // Taken before the restart, to show that the same object stays in the same slot and that the
  // cache doesn't grow by a second copy.
  const int slot = SlotOf(sample), count = audio_->GetSampleCount();

  audio_->Restart();
  EXPECT_EQ(tone->GetSample(), sample);
  EXPECT_EQ(SlotOf(sample), slot);
  EXPECT_EQ(audio_->GetSampleCount(), count);
  EXPECT_EQ(sample->GetRefCount(), 1);
  ASSERT_NE(audio_->GetFlange(), nullptr) << "the effects are made again";
  EXPECT_TRUE(audio_->GetFlange()->isActive());
  // The volume is given again after the restart, since a looping sound waits for its owner to set
  // one.
  tone->SetVolume(1);
  EXPECT_GT(stest::Peak(stest::Render(2048)), 0.05) << "the producer plays on";

  Problems problems;
  audio_->DbgPrint();
  const std::string line = "  sample[" + std::to_string(slot) + "]='data/audio/a.wav' refcount: 1";
  EXPECT_TRUE(problems.noted(line)) << line;
  // The engine may have listed producers of its own earlier, so the number the list prints is
  // looked up, not assumed.
  int index = 0;
  while (index < audio_->GetProducerCount() && audio_->GetProducer(index) != tone.get()) index++;
  const std::string producer = "  producer[" + std::to_string(index) + "]='data/audio/a.wav' ";
  EXPECT_TRUE(problems.noted(producer)) << producer;
}

TEST_F(AudioTest, ARestartPlaysAgainOnlyWhatWasPlaying) {
  StartWith("audio.frequency=44100\n", 44100);
  // Three states go into the restart: playing, played and then stopped, and never played. The
  // first alone may come out playing.
  Producer playing = Make("a"), stopped = Make("b"), never = Make("c");
  playing->Play();
  stopped->Play();
  stopped->GetChannel()->Stop();
  ASSERT_TRUE(playing->GetChannel()->IsPlaying());
  ASSERT_FALSE(stopped->GetChannel()->IsPlaying());
  // The second restart begins with what the first one left behind, so a state that was restored
  // but not kept for the next time would show here.
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    audio_->Restart();
    EXPECT_TRUE(playing->GetChannel()->IsPlaying());
    EXPECT_FALSE(stopped->GetChannel()->IsPlaying());
    EXPECT_FALSE(never->GetChannel()->IsPlaying());
  }
  // Only the one that plays is heard.
  playing->GetChannel()->Stop();
  EXPECT_LT(stest::Peak(stest::Render(2048)), 0.001);
}

// The shipped data: the bodies' contacts with the cars, the road and the
// barriers sound their impacts and scratches, and a car's heavy impact plays
// one of four crunches, once within half a second of simulated time.
TEST_F(AudioTest, TheShippedContactsAndHeavyImpactsAreHeard) {
  StartWith("audio.frequency=44100\n", 44100);
  RManager *m = host_->GetManager();
  RPhysMatMgr *materials = m->materialManager;
  ASSERT_NE(materials, nullptr);
  for (const char *other : {"asphalt", "car", "barrier"}) {
    SCOPED_TRACE(other);
    const RPhysMatPair *pair =
        materials->FindPair(materials->FindMaterial("car"), materials->FindMaterial(other));
    ASSERT_NE(pair, nullptr);
    ASSERT_NE(pair->impact.producer, nullptr);
    ASSERT_NE(pair->scratch.producer, nullptr);
    EXPECT_NE(pair->impact.producer->GetSample()->GetSound(), nullptr);
    EXPECT_NE(pair->scratch.producer->GetSample()->GetSound(), nullptr);
  }
  for (RAudioProducer *impact : m->heavyImpacts) {
    ASSERT_NE(impact, nullptr);
    ASSERT_NE(impact->GetSample(), nullptr);
    // One-shots start at full volume by themselves, so nobody has to set one when a crunch is
    // played.
    EXPECT_FALSE(impact->IsLooping());
  }

  RCar *car = new RCar("coupe", 0);
  ASSERT_TRUE(car->Load());
  ASSERT_TRUE(m->scene->AddCar(car));
  RCTX->time->AddSimTime(1000); // past the first half second
  // The test counts the crunches that play, because which of them gets picked isn't fixed.
  auto playing = [&] {
    int n = 0;
    for (RAudioProducer *impact : m->heavyImpacts) n += impact->GetChannel()->IsPlaying();
    return n;
  };
  ASSERT_EQ(playing(), 0);
  car->PlayImpactSound();
  EXPECT_EQ(playing(), 1);
  EXPECT_GT(stest::Peak(stest::Render(2048)), 0.05);
  // Stopping them brings the count back to 0 while the simulated time stands still. A second
  // crunch would therefore show as 1, and it is the half second that holds it back, not a voice
  // still sounding.
  for (RAudioProducer *impact : m->heavyImpacts) impact->GetChannel()->Stop();
  car->PlayImpactSound();
  EXPECT_EQ(playing(), 0) << "within half a second of the last";
}

// The output effects on a looping tone: the flange keeps its dry share on
// the source's own path and adds its wet share, live as its parameters
// change; the distortion squares the wave (its peak nears its mean level).
struct Heard {
  // The crest is the peak divided by the root mean square. It tells the wave's shape whatever its
  // loudness: about 1.414 for a sine, 1 for a square wave.
  float peak, crest;
};

// Throws away one block so that a parameter just changed has taken effect, then measures the next
// 4096 values. Pure silence gives a crest of 0 instead of a division by zero.
Heard Listen() {
  stest::Render(2048); // the effects settle
  std::vector<float> out = stest::Render(4096);
  double sum = 0;
  for (float x : out) sum += double(x) * x;
  const float rms = float(std::sqrt(sum / double(out.size())));
  const float peak = stest::Peak(out);
  return Heard{peak, rms > 0 ? peak / rms : 0};
}

TEST_F(AudioTest, TheFlangeMixesItsDryAndWetShares) {
  StartWith("audio.frequency=44100\naudio.flange=1\naudio.flange.drymix=1\naudio.flange.wetmix=0\n",
            44100);
  Producer tone = Make("a");
  tone->Play();
  tone->SetVolume(1);
  psnd::DSP *flange = audio_->GetFlange();
  ASSERT_NE(flange, nullptr);
  // The reference for the shares below, taken with dry at 1 and wet at 0, where the flange must
  // pass the tone unchanged.
  const Heard dry = Listen();
  ASSERT_GT(dry.peak, 0.05);
  EXPECT_NEAR(dry.crest, std::sqrt(2.0f), 0.05f) << "the plain sine";
  struct Case {
    const char *what;
    float dry, wet;
    float low, high; // the peak's range, in shares of the dry peak
  };
  // The order matters, as the same flange runs through all the cases: the last goes back to the
  // first setting and must find the old peak again, so nothing of the wet share may linger.
  const Case cases[] = {
      {"nothing mixed", 0, 0, 0, 1e-3f},
      {"wet only", 0, 1, 0.2f, 2},
      {"half dry", 0.5f, 0, 0.48f, 0.52f},
      {"dry again", 1, 0, 0.98f, 1.02f},
  };
  for (const Case &c : cases) {
    flange->setParameter(0, c.dry);
    flange->setParameter(1, c.wet);
    const float share = Listen().peak / dry.peak;
    EXPECT_GE(share, c.low) << c.what;
    EXPECT_LE(share, c.high) << c.what;
  }
}

TEST_F(AudioTest, TheDistortionSquaresTheWave) {
  StartWith("audio.frequency=44100\naudio.distortion=1\naudio.distortion.level=1\n", 44100);
  Producer tone = Make("a");
  tone->Play();
  tone->SetVolume(1);
  const Heard h = Listen();
  EXPECT_GT(h.peak, 0.05);
  // The limit is about 1.314, clearly under a sine's 1.414 and with room above the 1 of a perfect
  // square.
  EXPECT_LT(h.crest, std::sqrt(2.0f) - 0.1f) << "a sine's is the square root of 2";
}

} // namespace

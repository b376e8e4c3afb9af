/*
 * Carries out two console commands. The first looks up a parameter node and hands it to the
 * statistics module, which draws it on a fixed page. The second runs a blocking loop of its own:
 * it takes the sound device over, opens a private sound system, moves one looping sample from
 * speaker to speaker by rewriting a channel's levels, and gives the device back on both ways out.
 * The private system is released before the application's sound returns, so the two do not hold
 * the device together.
 */
#include "engine/controls/debug/rdebugcommands.h"

#include "engine/controls/debug/rdebugstats.h"
#include "engine/core/raudio.h"
#include "engine/core/rcontext.h"
#include "engine/core/rprobe.h"
#include "engine/core/vkapp.h"
#include "platform/gl/pgl.h"
#include "platform/sound/soundsystem.h"
#include "vaska/params/psystem.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qsamplesetup.h"
#include "vendax/core/log.h"
#include "vendax/core/qtimer.h"

#include <cstdio>

namespace {

const char *const TEST_SOUND = "data/audio/heli_inside.wav";
const unsigned REQUIRED_VERSION = 0x00043605;
const int SWITCH_MS = 5000;
const int KEY_ESC = 27, KEY_A = 65;
const int SYSTEM_PAGE = 10; // the statistics page that lists a parameter system

// The application's sound system as the engine's audio made it, with every
// sound the engine had.
void RestoreSound() {
  RCTX->SetInfoText("");
  // Mirrors the branch that opens the speaker test: suspended audio is resumed, while a sound
  // system that was shut down is built again from the settings.
  if (RCTX->audio)
    RCTX->audio->Resume();
  else
    QSampleSetup(RCTX->info, "audio");
}

} // namespace

void RDebugSystem(const char *name) {
  PSystem *system = RCTX->parameterRoot && name ? RCTX->parameterRoot->FindSystem(name) : nullptr;
  // Stored even when the lookup failed: a null node replaces the one shown before, and the page
  // title still carries the name asked for.
  RDebugSetStatsSystem(system, name);
  if (!system) qwarn("RDebugSystem(): can't find '%s'", name ? name : "");
  RDebugSetStatsPage(SYSTEM_PAGE, RDebugGetStatsSubPage());
}

void RDebugSpeakerTest() {
  // The test owns the sound device while it runs.
  if (RCTX->audio)
    RCTX->audio->Suspend();
  else
    QSampleShutdown();
  psnd::System *system = nullptr;
  psnd::System_Create(&system);
  unsigned version = 0;
  if (system) system->getVersion(&version);
  // A failed creation leaves version at 0 and system null, so both cases end here and the release
  // has to test the pointer.
  if (!system || version < REQUIRED_VERSION) {
    printf("Error!  You are using an old version of FMOD %08x.  This program requires %08x\n",
           version, REQUIRED_VERSION);
    if (system) system->release();
    RestoreSound();
    return;
  }
  unsigned caps = 0;
  int mode = psnd::SPEAKERMODE_STEREO;
  // The mode comes from driver 0 and is set before init, because the speaker layout is fixed once
  // the system starts.
  system->getDriverCaps(0, &caps, nullptr, nullptr, &mode);
  system->setSpeakerMode(mode);
  system->init(32, 0, nullptr);
  RCTX->ConsolePrint("System speakermode: %d (%s)\n", mode, QSampleGetSpeakerModeName(mode));

  psnd::Sound *sound = nullptr;
  system->createSound(TEST_SOUND, psnd::SOFTWARE | psnd::MODE_2D | psnd::LOOP_NORMAL, nullptr,
                      &sound);
  psnd::Channel channel;
  if (sound) {
    system->playSound(psnd::System::CHANNEL_FREE, sound, true, &channel);
    channel.setPaused(false);
  }

  // Past the switch time, so that the first speaker comes at once.
  QTimer timer;
  timer.Start();
  timer.AdjustMilliSeconds(SWITCH_MS);
  RCTX->ConsolePrint("Press 'Esc' to quit\n");
  qmsg("Press 'Esc' to quit\n");
  printf("\n");

  const int speakers = QSampleSpeakerCount(mode);
  // Minus one makes the first advance land on speaker 0.
  int speaker = -1;
  bool all = false, done = false;
  for (int pass = 0; !done; pass++) {
    vkProbe().SpeakerTestPass(pass);
    while (QEventPending()) {
      QEvent e;
      QEventNext(&e);
      if (e.type != QEVENT_KEY_PRESS) continue;
      if (e.key == KEY_ESC)
        done = true;
      else if (e.key == KEY_A)
        all = !all;
    }
    // With 6 speakers the index runs 0 to 5 and starts over. The test for a positive count also
    // keeps the modulo from dividing by zero. Levels are written only in this block, so a press of
    // A is heard at the next switch.
    if (timer.GetMilliSeconds() >= SWITCH_MS && speakers > 0) {
      timer.Restart();
      speaker = (speaker + 1) % speakers;
      // Entries past the speaker count stay 0, and the loop stops at the array's 8 entries.
      float levels[8] = {};
      for (int i = 0; i < speakers && i < 8; i++) levels[i] = all || i == speaker ? 1.0f : 0.0f;
      channel.setSpeakerMix(levels);
      char text[160];
      if (all)
        snprintf(text, sizeof text, "All speakers active; A=toggle all, ESC=quit");
      else
        snprintf(text, sizeof text, "Speaker active: %s (mode %s); A=all, ESC=quit",
                 QSampleGetSpeakerName(speaker), QSampleGetSpeakerModeName(mode));
      RCTX->SetInfoText(text);
    }
    system->update();
    glClearColor(0.39215687f, 0.8039216f, 0.92156863f, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    vkSwapBuffers();
  }
  if (sound) sound->release();
  system->release();
  // Esc ends the test, not the program: the sound comes back as it was.
  RestoreSound();
}

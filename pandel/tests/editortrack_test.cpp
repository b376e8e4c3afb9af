// The editor's track in this process, on a copy of the sample oval: reload
// throws edits away once told to, save writes geometry.ini and special.ini
// that load back unchanged, edits are asked for before they could go, a
// failed save keeps the old files, the engine owns the track opened, a
// failed load leaves no track, and an object nothing was loaded into is
// never saved.
#include "editortest.h"

#include "editormodes.h"
#include "editortrack.h"

#include "engine/manager/rmanager.h"
#include "engine/track/rtrackvrml.h"
#include "platform/window/ptestscript.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qevent.h"
#include "vendax/core/qinfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string OVAL = "data/tracks/oval/";

class EditorTrack : public etest::EditorOnOvalSuite {
protected:
  void SetUp() override {
    EditorSuite::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(editor.trackReady);
    transcript_.Take();
  }

  static void Key(int key) { etest::PressKey(key); }
  static void Click(QWindow *widget) { etest::ClickWidget(widget); }
  // What a save writes and a load reads back, as text.
  static std::vector<std::string> Snapshot() {
    std::vector<std::string> s;
    RTrackVRML *t = editor.track;
    for (int i = 0; i < t->GetNodeCount(); i++) {
      const RTrackNode *n = t->GetNode(i);
      s.push_back(std::string(n->name.GetCString()) + " " + n->file.GetCString() + " " +
                  std::to_string(n->flags));
    }
    s.push_back("grid " + std::to_string(t->GetGridCount()) + " pit " +
                std::to_string(t->GetPitCount()) + " timelines " +
                std::to_string(t->GetTimeLineCount()) + " splines " +
                std::to_string(t->GetSplineRep()->GetLineCount()));
    return s;
  }

  etest::Transcript transcript_;
};

TEST_F(EditorTrack, ReloadThrowsEditsAwaySaveKeepsThemAndTheFilesLoadBackUnchanged) {
  const std::vector<std::string> loaded = Snapshot();
  const int flags = editor.track->GetNode(0)->flags;
  editor.track->GetNode(0)->flags = flags ^ RTrackNode::RECEIVE_SHADOW;
  PTestQueueNo(); // the edits are not saved
  Key(QApp::MOD_SHIFT | 'L');
  EXPECT_EQ(transcript_.TakeDialogs(),
            std::vector<std::string>{"Unsaved changes | The track oval has changes that are not "
                                     "saved. Save them before reloading? -> No"});
  ASSERT_TRUE(editor.trackReady);
  EXPECT_EQ(editor.track->GetNode(0)->flags, flags) << "Shift+L: the edit is gone";
  EXPECT_EQ(Snapshot(), loaded);

  editor.track->GetNode(0)->flags = flags ^ RTrackNode::RECEIVE_SHADOW;
  const std::vector<std::string> edited = Snapshot();
  PTestQueueAnswer(true, nullptr);
  Key(QApp::MOD_SHIFT | 'S');
  EXPECT_EQ(transcript_.TakeDialogs(), std::vector<std::string>{"Notice | Track saved. -> OK"});
  EXPECT_TRUE(fs::exists(OVAL + "special.ini"));
  EXPECT_FALSE(fs::exists(OVAL + "geometry_backupold.ini"))
      << "the backup goes once the new file is whole";
  const std::string geometry = vtest::ReadFileBytes(OVAL + "geometry.ini");
  const std::string special = vtest::ReadFileBytes(OVAL + "special.ini");
  QInfo written((OVAL + "geometry.ini").c_str());
  EXPECT_EQ(written.GetInt("objects.ground.flags", -1), flags ^ RTrackNode::RECEIVE_SHADOW);

  Click(editor.widgets.menu[1]); // "Reload track (Shift-L)"
  ASSERT_TRUE(editor.trackReady);
  EXPECT_EQ(Snapshot(), edited) << "what was saved loads back";
  PTestQueueAnswer(true, nullptr);
  Click(editor.widgets.menu[2]); // "Save track (Shift-S)"
  EXPECT_EQ(transcript_.TakeDialogs(), std::vector<std::string>{"Notice | Track saved. -> OK"});
  EXPECT_EQ(vtest::ReadFileBytes(OVAL + "geometry.ini"), geometry) << "saved again: the same";
  EXPECT_EQ(vtest::ReadFileBytes(OVAL + "special.ini"), special);

  editor.track->GetNode(0)->flags = flags;
  PTestQueueAnswer(true, nullptr);
  Key(QApp::MOD_SHIFT | 'S');
}

// Reloading and choosing another track from the menu ask first when the
// track holds edits; an undone edit is none, and neither is what was saved.
TEST_F(EditorTrack, EditsAreAskedForBeforeReloadingOrChoosingAnotherTrack) {
  const int flags = editor.track->GetNode(0)->flags;
  EXPECT_FALSE(HasUnsavedEdits());
  editor.track->GetNode(0)->flags = flags ^ RTrackNode::RECEIVE_SHADOW;
  EXPECT_TRUE(HasUnsavedEdits());
  const std::string question = "Unsaved changes | The track oval has changes that are not saved. "
                               "Save them before ";

  PTestQueueAnswer(false, nullptr);
  Click(editor.widgets.menu[0]); // "Select track"
  PTestQueueAnswer(false, nullptr);
  Click(editor.widgets.menu[1]); // "Reload track (Shift-L)"
  EXPECT_EQ(transcript_.TakeDialogs(),
            (std::vector<std::string>{question + "choosing another track? -> Cancel",
                                      question + "reloading? -> Cancel"}));
  EXPECT_NE(editor.track->GetNode(0)->flags, flags) << "Cancel keeps the edit";

  PTestQueueNo();
  PTestQueueAnswer(false, nullptr); // the track's name: none chosen
  Click(editor.widgets.menu[0]);
  EXPECT_EQ(transcript_.TakeDialogs(),
            (std::vector<std::string>{question + "choosing another track? -> No",
                                      "Select track | Enter the track name -> Cancel"}));
  EXPECT_NE(editor.track->GetNode(0)->flags, flags) << "no other track chosen: still there";

  editor.track->GetNode(0)->flags = flags;
  EXPECT_FALSE(HasUnsavedEdits()) << "undone";
  Click(editor.widgets.menu[1]);
  EXPECT_TRUE(transcript_.TakeDialogs().empty()) << "nothing to ask";

  editor.track->GetNode(0)->flags = flags ^ RTrackNode::RECEIVE_SHADOW;
  PTestQueueAnswer(true, nullptr); // save
  PTestQueueAnswer(true, nullptr); // "Track saved."
  Key(QApp::MOD_SHIFT | 'L');
  EXPECT_EQ(transcript_.TakeDialogs(), (std::vector<std::string>{question + "reloading? -> Yes",
                                                                 "Notice | Track saved. -> OK"}));
  EXPECT_EQ(editor.track->GetNode(0)->flags, flags ^ RTrackNode::RECEIVE_SHADOW)
      << "saved, then loaded back";
  EXPECT_FALSE(HasUnsavedEdits());
  editor.track->GetNode(0)->flags = flags;
  PTestQueueAnswer(true, nullptr);
  Key(QApp::MOD_SHIFT | 'S');
  transcript_.Take();
}

TEST_F(EditorTrack, AFailedSaveKeepsTheOldFilesAndSaysSo) {
  const std::string geometry = vtest::ReadFileBytes(OVAL + "geometry.ini");
  const std::string special = vtest::ReadFileBytes(OVAL + "special.ini");
  ASSERT_FALSE(geometry.empty());
  // special.ini can't be replaced while a folder stands in its place.
  fs::remove(OVAL + "special.ini");
  fs::create_directories(OVAL + "special.ini/x");
  editor.track->GetNode(0)->flags ^= RTrackNode::RECEIVE_SHADOW;
  PTestQueueAnswer(true, nullptr);
  Key(QApp::MOD_SHIFT | 'S');
  EXPECT_EQ(transcript_.TakeDialogs(), std::vector<std::string>{"Error | Can't save track!"
                                                                " -> OK"});
  EXPECT_EQ(vtest::ReadFileBytes(OVAL + "geometry.ini"), geometry) << "geometry.ini untouched";
  EXPECT_EQ(vtest::ReadFileBytes(OVAL + "geometry_backupold.ini"), geometry)
      << "the backup was made before anything was written";
  fs::remove_all(OVAL + "special.ini");
  vtest::WriteFileBytes(OVAL + "special.ini", special);
  fs::remove(OVAL + "geometry_backupold.ini");
  editor.track->GetNode(0)->flags ^= RTrackNode::RECEIVE_SHADOW;
}

// The engine owns the track the editor opens: a second one takes the
// first's place, closing it leaves the engine none, and the empty object a
// start makes is the engine's too. The leak check at exit sees each deleted
// once.
TEST_F(EditorTrack, TheTrackOpenedIsTheEnginesAndGoesWhenClosed) {
  EXPECT_EQ(RMGR->GetTrack(), editor.track);
  ASSERT_TRUE(ChooseTrack("strip"));
  ASSERT_TRUE(editor.trackReady);
  EXPECT_STREQ(editor.track->GetName(), "strip");
  EXPECT_EQ(RMGR->GetTrack(), editor.track);
  idleFunc();

  DeleteTrack();
  EXPECT_EQ(editor.track, nullptr);
  EXPECT_EQ(RMGR->GetTrack(), nullptr) << "the engine keeps nothing of the closed track";
  NewTrack();
  ASSERT_NE(editor.track, nullptr);
  EXPECT_EQ(RMGR->GetTrack(), editor.track);
  idleFunc();

  ASSERT_TRUE(ChooseTrack("oval"));
  EXPECT_TRUE(editor.trackReady);
  EXPECT_EQ(RMGR->GetTrack(), editor.track);
  EXPECT_TRUE(transcript_.TakeDialogs().empty());
}

TEST_F(EditorTrack, AFailedLoadLeavesNoTrackAndAnUnloadedOneIsNeverSaved) {
  // A track whose special.ini names a surface type nobody knows.
  const std::string broken = "data/tracks/broken/";
  fs::create_directories(broken);
  fs::copy_file(OVAL + "track.ini", broken + "track.ini", fs::copy_options::overwrite_existing);
  const std::string special = "surfaces\n{\n  road\n  {\n    type=lava\n    pattern=road\n  }\n}\n";
  vtest::WriteFileBytes(broken + "special.ini", special);

  PTestQueueAnswer(true, nullptr);
  EXPECT_TRUE(ChooseTrack("broken"));
  EXPECT_EQ(transcript_.TakeDialogs(), std::vector<std::string>{"Error | Can't load track!"
                                                                " -> OK"});
  EXPECT_EQ(editor.track, nullptr);
  EXPECT_FALSE(editor.trackReady);
  QInfo settings("pandel.ini");
  EXPECT_STREQ(settings.GetStringTemp("track.lasttrack", ""), "broken")
      << "written before the load";

  Key(QApp::MOD_SHIFT | 'L');
  Key(QApp::MOD_SHIFT | 'S');
  EXPECT_TRUE(transcript_.TakeDialogs().empty()) << "no track: Shift+L and Shift+S do nothing";
  EXPECT_EQ(editor.track, nullptr);
  PTestQueueAnswer(true, nullptr);
  Click(editor.widgets.menu[1]);
  EXPECT_EQ(transcript_.TakeDialogs(), std::vector<std::string>{"Error | Can't load track!"
                                                                " -> OK"})
      << "the button tries again";

  // As at a start without auto_load: an object named by the last track,
  // nothing loaded into it.
  NewTrack();
  ASSERT_NE(editor.track, nullptr);
  EXPECT_STREQ(editor.track->GetName(), "broken");
  Key(QApp::MOD_SHIFT | 'S');
  Click(editor.widgets.menu[2]);
  EXPECT_TRUE(transcript_.TakeDialogs().empty()) << "nothing to save, nothing said";
  EXPECT_FALSE(fs::exists(broken + "geometry.ini"));
  EXPECT_EQ(vtest::ReadFileBytes(broken + "special.ini"), special);

  EXPECT_TRUE(ChooseTrack("oval"));
  EXPECT_TRUE(editor.trackReady);
}

} // namespace

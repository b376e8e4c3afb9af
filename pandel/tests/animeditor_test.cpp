// The animated-objects mode in this process on a copy of the sample oval:
// DOF models of the track folder loaded into the panel, objects created
// with and without a preset, browsed, deleted and grouped; the kinds an
// object is turned into; bodies, shapes, mass and joints; and objects saved
// with the track, loaded again and moved by the physics world.
#include "editortest.h"

#include "animeditor.h"
#include "editormodes.h"
#include "editortrack.h"
#include "modes.h"

#include "engine/car/rmodel.h"
#include "engine/core/rcontext.h"
#include "engine/track/ranimated.h"
#include "engine/track/rmovablebodylist.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/anim/danimation.h"
#include "kzm/anim/dbone.h"
#include "kzm/anim/dskeleton.h"
#include "kzm/anim/dskin.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "platform/window/ptestscript.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vaska/rigid/prigidbody.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qcheck.h"
#include "vendax/app/qcombo.h"
#include "vendax/app/qkeys.h"
#include "vendax/app/qlistbox.h"
#include "vendax/app/qspinner.h"
#include "vendax/app/qtabcontrol.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qinfo.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The trailing slash matters, because file names are appended directly: ANIM_OVAL + "crate.dof"
// has to give a complete path.
const std::string ANIM_OVAL = "data/tracks/oval/";

// A box model from min to max, one material, 12 triangles.
void WriteBoxDof(const std::string &path, const DVector3 &lo, const DVector3 &hi) {
  // The model lives only for this call. The material goes into it first, so that the burst set up
  // further down can refer to it as material 0.
  DGeode model("box");
  auto *material = new DMaterial;
  material->SetName("box");
  model.AddMaterial(material);
  auto *g = new DGeob(&model);
  g->vertices = 8;
  // The bits of c choose the corner: bit 0 for x, bit 1 for y, bit 2 for z, a set bit taking the
  // value from hi. Corner 5 (binary 101) is (hi.x, lo.y, hi.z). The index list below depends on
  // this numbering.
  for (int c = 0; c < 8; c++) {
    g->positions.push_back(c & 1 ? hi.x : lo.x);
    g->positions.push_back(c & 2 ? hi.y : lo.y);
    g->positions.push_back(c & 4 ? hi.z : lo.z);
  }
  // Two triangles a face, in the order low z, high z, low y, high y, low x, high x. The corners
  // are wound so that the right-hand rule points each normal outwards: 0, 2, 1 goes along +y and
  // then +x, which gives -z, out of the low z face.
  g->indices.assign({0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                     2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5});
  g->bursts = 1;
  // One burst covers the whole box. Its count of 108 is three times the 36 indices above, so the
  // two have to be changed together.
  g->burstStart[0] = 0, g->burstCount[0] = 108, g->burstMtlID[0] = 0, g->burstVperP[0] = 3;
  g->Finish();
  model.AddGeob(g);
  QFile f(path.c_str(), QFile::WRITE);
  // A failed ASSERT in a helper returns from the helper alone; the caller carries on, with the
  // failure recorded.
  ASSERT_TRUE(model.ExportDOF(&f));
}

// An .anim of two bones ("root", "arm"), with a skin of the sample driver's
// 48 vertices when asked, and clips named c0, c1, ...
void WriteAnim(const std::string &path, bool skin, int clips) {
  DSkeleton skeleton;
  DBone *root = new DBone("root", nullptr);
  skeleton.SetRoot(root);
  DBone *arm = root->AddChild("arm");
  // The track numbers tie the bones to the clips: root takes what the loop below puts in slot 0 of
  // a sequence, arm what it puts in slot 1.
  root->SetTrack(0);
  arm->SetTrack(1);
  skeleton.Prepare();
  DSkin weights;
  weights.Allocate(48);
  // Vertices 0 to 23 follow root and 24 to 47 follow arm, each with its full weight on a single
  // bone.
  for (int v = 0; v < 48; v++) weights.GetVertex(v)->AddBone(v < 24 ? root : arm, 1);
  DAnimation animation;
  for (int i = 0; i < clips; i++) {
    auto *seq = new DAnimSequence(("c" + std::to_string(i)).c_str());
    seq->SetDuration(1);
    for (int slot = 0; slot < 2; slot++) {
      auto *track = new DAnimTrack();
      // Both keys share one default pose and differ only in time. The second sits at 1, the clip's
      // duration, so a clip has its full length but no movement.
      DAnimKey k;
      track->AddKey(k);
      k.time = 1;
      track->AddKey(k);
      seq->SetTrack(track, slot);
    }
    animation.AddSequence(seq);
  }
  QFile f(path.c_str(), QFile::WRITE);
  // The skeleton is written in every case, the skin and the clips only on request. With skin false
  // and clips 0 the file holds bones and nothing they could act on, which is the "bare" case.
  skeleton.Export(&f);
  if (skin) weights.Export(&f);
  if (clips > 0) animation.Export(&f);
}

// One editor serves the whole suite: the files and combo entries made in SetUpTestSuite are shared
// by its tests, while SetUp puts back what a test may have changed, namely objects, groups,
// presets and the shape spinner. A test may therefore rely on the five loaded entries but not on
// objects from another test.
class AnimEditor : public etest::EditorSuite {
protected:
  static void SetUpTestSuite() {
    // The settings make the editor load the oval at start-up, so editor.track is there before any
    // test uses it.
    StartEditor("settings\n{\n  auto_load=1\n}\ntrack\n{\n  lasttrack=oval\n}\n");
    if (!started_) return;
    WriteBoxDof(ANIM_OVAL + "crate.dof", DVector3(-1, 0, -2), DVector3(1, 1, 2)); // 2 x 1 x 4
    // The upper-case copy shows that the extension check ignores case. It is not among the entries
    // loaded below; the loading test does that itself.
    fs::copy_file(ANIM_OVAL + "crate.dof", ANIM_OVAL + "LOUD.DOF");
    fs::create_directories("data/tracks/strip");
    // This copy lies outside the current track's folder, so loading it has to be refused.
    // Overwriting is allowed here because copy_file otherwise fails when the target exists.
    fs::copy_file(ANIM_OVAL + "crate.dof", "data/tracks/strip/crate.dof",
                  fs::copy_options::overwrite_existing);
    // Four copies of one boned model that differ only in the .anim beside them: figure gets the
    // driver's own, puppet none, dancer a skin with ten clips, bare a skeleton alone.
    for (const char *name : {"figure", "puppet", "dancer", "bare"})
      fs::copy_file("data/cars/coupe/driver.dof", ANIM_OVAL + name + ".dof");
    fs::copy_file("data/cars/coupe/driver.anim", ANIM_OVAL + "figure.anim");
    WriteAnim(ANIM_OVAL + "dancer.anim", true, 10);
    WriteAnim(ANIM_OVAL + "bare.anim", false, 0);
    // Loaded last, when the .anim files already stand beside their models. The names become the
    // entries that Create selects in the combo.
    for (const char *name : {"crate", "figure", "puppet", "dancer", "bare"})
      editor.Anim().LoadDofEntry((ANIM_OVAL + name + ".dof").c_str());
  }
  static void TearDownTestSuite() { StopEditor(); }
  void SetUp() override {
    EditorSuite::SetUp();
    // A skip raised in the base SetUp returns only from that function, so it has to be checked
    // again here before the editor is touched.
    if (IsSkipped()) return;
    app->SetModifiers(0);
    editor.hudTextVisible = true;
    SetMode(MODE_ANIMATED_OBJECTS);
    RCTX->env.gravity = 9.81f;
    // Every test starts from a track without movable objects.
    while (RAnimated *o = editor.Anim().AnimCurrentObject()) {
      // Each pass removes the current object's node, drops the selection and has the mode choose a
      // current object again, until there is none. Without the break, a removal that fails would
      // repeat for ever.
      if (!editor.track->RemoveNode(editor.Anim().FindTrackNode(o))) break;
      editor.Anim().AnimEditorClearSelection();
      editor.Anim().AnimEditorTrackLoaded();
    }
    editor.Anim().FillGroupCombo();
    // With a preset left over from another test, Create would take its kind and keys from that
    // instead of making a plain object.
    fs::remove_all("dofpresets");
    P().shape->SetValue(0, 0);
    // Discards what the preparation itself recorded, so a test's dialog list starts empty.
    transcript_.Take();
  }

  static void Click(QWindow *w) { etest::ClickWidget(w); }
  static void Key(int key) { etest::PressKey(key); }
  static AnimPanel &P() { return editor.Anim().Panel(); }
  static RMovableBodyList *List() { return editor.track->GetMovables(); }
  static void Choose(QCombo *combo, const std::string &text) {
    // ASSERT_TRUE leaves only this helper when the text is not listed: the click is skipped, but
    // the calling test goes on.
    ASSERT_TRUE(combo->SelectByText(text.c_str())) << text;
    Click(combo);
  }
  // An object of the named entry at the point, made with Space.
  static RAnimated *Create(const char *entry, const DVector3 &at) {
    // EXPECT and not ASSERT, since a fatal assertion can only be used in a function returning
    // void. The result is whatever object is current after the key, so callers compare it with
    // null or look at its kind.
    EXPECT_TRUE(P().dofCombo->SelectByText(entry));
    editor.pickStart = at;
    Key(QK_SPACE);
    return editor.Anim().AnimCurrentObject();
  }
  static void Tick(QCheck *box, bool on) {
    // The state is set before the click, so that the click is handled with the box already as
    // wanted.
    box->SetState(on ? 1 : 0);
    Click(box);
  }
  std::vector<std::string> ModeHud() {
    std::vector<std::string> lines;
    // The pattern leaves out the first letter so that it matches both "Current movable" and
    // "Movable group".
    for (const std::string &line : transcript_.HudOfOneFrame())
      if (line.find("ovable") != std::string::npos) lines.push_back(line);
    return lines;
  }
  static PRigidBody *BodyOf(RAnimated *o) {
    // The kind is checked before the cast, as only a ONE_BODY object is treated as an RAnimatedPhy
    // here. Null and the other kinds give null.
    return o && o->GetType() == RAnimated::ONE_BODY ? static_cast<RAnimatedPhy *>(o)->body
                                                    : nullptr;
  }

  etest::Transcript transcript_;
};

TEST_F(AnimEditor, LoadingModelsOfTheTrackFolderAndTheirBonesAndClips) {
  struct Case {
    std::string file, dialog; // the dialog: "" when none
    // Null labels mark a file that must be refused: no entry is added and the labels are not
    // looked at.
    const char *bones, *clips;
  };
  // The path check works on the folder meant, not on the text: "../oval/" is accepted. A file that
  // does not exist gets the same message as one from another folder.
  const Case cases[] = {
      {ANIM_OVAL + "crate.txt", "Error | Only .dof files allowed -> OK", nullptr, nullptr},
      {"data/tracks/strip/crate.dof", "Error | Models should be placed in track directory -> OK",
       nullptr, nullptr},
      {ANIM_OVAL + "missing.dof", "Error | Models should be placed in track directory -> OK",
       nullptr, nullptr},
      {ANIM_OVAL + "../oval/crate.dof", "", "Bones: No", "Bone Animation: No"},
      {ANIM_OVAL + "LOUD.DOF", "", "Bones: No", "Bone Animation: No"},
      {ANIM_OVAL + "puppet.dof", "", "Bones: No", "Bone Animation: No"}, // no .anim
      {ANIM_OVAL + "bare.dof", "", "Bones: No", "Bone Animation: No"}, // a skeleton without a skin
      {ANIM_OVAL + "figure.dof", "", "Bones: Yes", "Bone Animation: Yes"},
  };
  P().tabs->SetCurrentTab(ANIM_TAB_CREATION);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    const int before = P().entryCount;
    editor.Anim().LoadDofEntry(c.file.c_str());
    const std::vector<std::string> dialogs = transcript_.TakeDialogs();
    EXPECT_EQ(dialogs,
              c.dialog.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.dialog});
    // A refused file leaves the count alone and an accepted one adds exactly one, even if the
    // model is already listed: crate, puppet, bare and figure were loaded once by the suite's
    // set-up.
    EXPECT_EQ(P().entryCount, before + (c.bones ? 1 : 0));
    if (!c.bones) continue;
    EXPECT_STREQ(P().bonesLabel->GetText(), c.bones);
    EXPECT_STREQ(P().animationLabel->GetText(), c.clips);
    EXPECT_EQ(P().viewAnims->IsVisible(), std::string(c.clips) == "Bone Animation: Yes");
  }

  ASSERT_TRUE(P().dofCombo->SelectByText("dancer"));
  Click(P().dofCombo);
  EXPECT_STREQ(P().entryLabel->GetText(), "dancer.dof");
  {
    vtest::MessageCapture box; // a headless box logs its text whole
    Click(P().viewAnims);
    // Ten clips are enough to show the line break, which follows the fifth name.
    EXPECT_TRUE(box.contains("[Animations] c0, c1, c2, c3, c4,\nc5, c6, c7, c8, c9 -> OK"))
        << box.all();
  }
  transcript_.Take();

  // Through the menu's file dialog too.
  PTestQueueAnswer(true, "crate.txt");
  // The click opens the file dialog, which takes the answer queued just before. In the other order
  // there would be no answer waiting for it.
  Click(P().loadDof);
  EXPECT_EQ(transcript_.TakeDialogs().back(), "Error | Only .dof files allowed -> OK");
}

TEST_F(AnimEditor, CreatingWithAndWithoutAPresetBrowsingAndDeleting) {
  EXPECT_EQ(ModeHud(), std::vector<std::string>{"Current movable: NONE"});
  fs::remove("temp_pandel.ini");
  fs::remove_all("dofpresets");
  // The count before creation is also the index the new node will get, which is how it is found
  // below.
  const int nodes = editor.track->GetNodeCount();

  // No preset: the scratch file's keys, standing on the point.
  RAnimated *plain = Create("crate", DVector3(10, 2, 5));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetType(), RAnimated::VOID);
  EXPECT_NEAR((plain->offset - DVector3(10, 2, 5)).Length(), 0, 1e-4);
  ASSERT_EQ(editor.track->GetNodeCount(), nodes + 1);
  const RTrackNode *node = editor.track->GetNode(nodes);
  EXPECT_EQ(node->movable, plain);
  EXPECT_EQ(node->flags, RTrackNode::MOVABLE);
  EXPECT_STREQ(node->name.GetCString(), "crate");
  // The box measures 2 x 1 x 4, so its diagonal is the root of 4 + 1 + 16 = 21, about 4.58, and
  // the radius about 2.29.
  EXPECT_NEAR(node->radius, std::sqrt(21.0f) / 2, 1e-4) << "half the 2 x 1 x 4 box's diagonal";
  {
    QInfo scratch("temp_pandel.ini");
    EXPECT_STREQ(scratch.GetStringTemp("objects.crate.file", ""), "crate.dof");
    EXPECT_FLOAT_EQ(scratch.GetFloat("objects.crate.offset_dyn.x", 0), 10);
    EXPECT_FLOAT_EQ(scratch.GetFloat("objects.crate.rot_dyn.w", 0), 1);
    EXPECT_EQ(scratch.GetInt("objects.crate.type", -1), 0);
    EXPECT_EQ(scratch.GetInt("objects.crate.trans_movable_to_zero", -1), 0);
  }
  EXPECT_EQ(ModeHud(),
            (std::vector<std::string>{"Current movable: 1 out of 1", "Movable group: 0"}));

  // Its preset, made a body, then used: the pick point, not the preset's
  // offset, and the preset takes the new point.
  Click(P().savePreset);
  const std::string preset = "dofpresets/oval~crate.ini";
  ASSERT_TRUE(fs::exists(preset));
  EXPECT_STREQ(editor.Anim().GetPresetPath("crate.dof").GetCString(), preset.c_str());
  {
    // The edits have to be in the file before the next Create reads it, so the QInfo lives in a
    // block of its own. Type 1 is what makes the next object a ONE_BODY.
    QInfo keys(preset.c_str());
    EXPECT_STREQ(keys.GetStringTemp("objects.crate.file", ""), "crate.dof");
    keys.SetInt("objects.crate.type", 1);
    keys.SetInt("objects.crate.shape", 0);
    for (const char *axis : {"x", "y", "z"})
      keys.SetFloat((std::string("objects.crate.size_phys.") + axis).c_str(), 1);
  }
  RAnimated *made = Create("crate", DVector3(-20, 3, 7));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetType(), RAnimated::ONE_BODY) << "the preset's kind";
  EXPECT_NEAR((made->offset - DVector3(-20, 3, 7)).Length(), 0, 1e-4);
  EXPECT_NEAR((BodyOf(made)->position - DVector3(-20, 3, 7)).Length(), 0, 1e-4)
      << "the body with it";
  // Opened anew to read what the creation wrote back to the file.
  EXPECT_FLOAT_EQ(QInfo(preset.c_str()).GetFloat("objects.crate.offset_dyn.x", 0), -20);
  EXPECT_EQ(ModeHud(),
            (std::vector<std::string>{"Current movable: 2 out of 2", "Movable group: 0"}));

  // Browsing stops at both ends.
  const struct {
    int key, current;
  } browse[] = {{QK_PAGE_DOWN, 1}, {QK_PAGE_UP, 0}, {QK_PAGE_UP, 0}, {QK_PAGE_DOWN, 1}};
  // From index 1 of two objects: down stays at 1, up goes to 0, up stays at 0, down returns to 1.
  // Ending on the second object matters, because the deletions below must hit that one and leave
  // the plain one.
  for (const auto &b : browse) {
    Key(b.key);
    EXPECT_EQ(P().currentIndex, b.current);
  }

  // Deleting asks; Cancel keeps it, OK takes it and the first becomes current.
  PTestQueueAnswer(false, nullptr);
  Key(QK_DELETE);
  EXPECT_EQ(List()->GetCount(), 2);
  PTestQueueAnswer(true, nullptr);
  Key(QK_DELETE);
  EXPECT_EQ(List()->GetCount(), 1);
  EXPECT_EQ(editor.Anim().AnimCurrentObject(), plain);
  EXPECT_EQ(editor.track->GetNodeCount(), nodes + 1);
  EXPECT_EQ(transcript_.TakeDialogs(),
            (std::vector<std::string>{
                "Are uou sure? | Are you sure you want to delete this animatable? -> Cancel",
                "Are uou sure? | Are you sure you want to delete this animatable? -> OK"}));
  PTestQueueAnswer(true, nullptr);
  // The panel's button asks the same question as the key, hence the queued OK. With the last
  // object gone nothing is current.
  Click(P().remove);
  EXPECT_EQ(editor.Anim().AnimCurrentObject(), nullptr);
  EXPECT_EQ(editor.track->GetNodeCount(), nodes);
  EXPECT_EQ(ModeHud(), std::vector<std::string>{"Current movable: NONE"});
}

TEST_F(AnimEditor, GroupsAreAddedOnceAndGivenToNewObjects) {
  // The message is one above the stored group number. From a list holding only group 0, the two
  // clicks add groups 1 and 2 and report 2 and 3.
  for (int added = 0; added < 2; added++) Click(P().addGroup);
  EXPECT_EQ(transcript_.TakeDialogs(), (std::vector<std::string>{"Done | Group 2 added. -> OK",
                                                                 "Done | Group 3 added. -> OK"}));
  P().groupCombo->Select(2);
  RAnimated *o = Create("crate", DVector3(0, 1, 0));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->group, 2);
  EXPECT_EQ(ModeHud().back(), "Movable group: 2");
  editor.Anim().FillGroupCombo();
  QListBox *list = P().groupCombo->GetList();
  // Refilling keeps only group 0 and groups in use, so the unused group 1 is gone. Position and
  // group number now differ: entry 1 carries group 2.
  ASSERT_EQ(list->GetItemCount(), 2) << "group 0 and the object's";
  EXPECT_EQ(list->GetItemData(1), 2);
  // With two entries the search starts at 2, finds it taken and settles on 3, which the message
  // reports as 4.
  Click(P().addGroup);
  EXPECT_EQ(transcript_.TakeDialogs(), std::vector<std::string>{"Done | Group 4 added. -> OK"})
      << "two entries: tried from 2, which is listed";
}

TEST_F(AnimEditor, EveryKindChange) {
  RAnimated *o = Create("figure", DVector3(0, 1, 0));
  ASSERT_NE(o, nullptr);
  // Set directly on the object, so that each change of kind in the loop has to carry the group
  // over.
  o->group = 3;
  // Each step starts from the state the one before left, so the order counts. Exactly one of box
  // and button is set, and on is used only for a box. Bone physics and bone animation combine to
  // MAPPED_BODIES_2, and taking one away leaves the other; an object with a single body refuses
  // both.
  const struct {
    QCheck *AnimPanel::*box;
    QButton *AnimPanel::*button;
    bool on;
    int kind;
    bool fails;
  } steps[] = {
      {&AnimPanel::bonePhysics, nullptr, true, RAnimated::MAPPED_BODIES, false},
      {&AnimPanel::boneAnimation, nullptr, true, RAnimated::MAPPED_BODIES_2, false},
      {&AnimPanel::bonePhysics, nullptr, false, RAnimated::ANIMATION_ONLY, false},
      {&AnimPanel::bonePhysics, nullptr, true, RAnimated::MAPPED_BODIES_2, false},
      {&AnimPanel::boneAnimation, nullptr, false, RAnimated::MAPPED_BODIES, false},
      {&AnimPanel::bonePhysics, nullptr, false, RAnimated::VOID, false},
      {&AnimPanel::boneAnimation, nullptr, true, RAnimated::ANIMATION_ONLY, false},
      {&AnimPanel::boneAnimation, nullptr, false, RAnimated::VOID, false},
      {nullptr, &AnimPanel::createShape, true, RAnimated::ONE_BODY, false},
      {&AnimPanel::bonePhysics, nullptr, true, RAnimated::ONE_BODY, true},
      {&AnimPanel::boneAnimation, nullptr, true, RAnimated::ONE_BODY, true},
      {nullptr, &AnimPanel::removeShape, true, RAnimated::VOID, false},
      {&AnimPanel::bonePhysics, nullptr, false, RAnimated::VOID, true},
  };
  const DVector3 offset = o->offset;
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; i++) {
    const auto &s = steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    if (s.box)
      Tick(P().*s.box, s.on);
    else
      Click(P().*s.button);
    // Fetched again on every step, because a change of kind can put a new object in place of the
    // old one; the pointer o must not be used from here on.
    RAnimated *now = editor.Anim().AnimCurrentObject();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->GetType(), s.kind);
    EXPECT_EQ(now->group, 3);
    EXPECT_STREQ(now->name.GetCString(), "figure.dof");
    EXPECT_NEAR((now->offset - offset).Length(), 0, 1e-5);
    EXPECT_EQ(editor.track->GetNode(editor.Anim().FindTrackNode(now))->movable, now);
    std::vector<std::string> expected;
    if (s.fails)
      expected.push_back("Error | Failed to load bones and animation for this mesh. -> OK");
    EXPECT_EQ(transcript_.TakeDialogs(), expected);
    if (s.fails && s.box) {
      EXPECT_EQ((P().*s.box)->GetState(), 0) << "unticked again";
    }
    if (s.kind == RAnimated::MAPPED_BODIES_2) {
      EXPECT_EQ(P().bonePhysics->GetState(), 1);
      EXPECT_EQ(P().boneAnimation->GetState(), 1);
    }
  }

  // A boned model without its .anim gets neither.
  RAnimated *puppet = Create("puppet", DVector3(4, 1, 0));
  for (QCheck *box : {P().bonePhysics, P().boneAnimation}) {
    Tick(box, true);
    // A refusal keeps the very same object, not a fresh one of the same kind.
    EXPECT_EQ(editor.Anim().AnimCurrentObject(), puppet);
    EXPECT_EQ(puppet->GetType(), RAnimated::VOID);
    EXPECT_EQ(box->GetState(), 0);
  }
  EXPECT_EQ(transcript_.TakeDialogs().size(), 2u);

  // Bone bodies: one on the bone named in the combo, and off again.
  Key(QK_PAGE_UP);
  // Page Up has just gone back from the puppet to the figure, which the steps above left as VOID.
  Tick(P().bonePhysics, true);
  auto *bones = static_cast<RAnimatedAniPhyBone *>(editor.Anim().AnimCurrentObject());
  ASSERT_EQ(bones->GetType(), RAnimated::MAPPED_BODIES);
  ASSERT_EQ(P().boneCombo->GetList()->GetItemCount(), 2);
  EXPECT_STREQ(P().boneCombo->GetList()->GetItemText(0), "root") << "depth first from the root";
  Choose(P().boneCombo, "arm");
  // On an object with bone bodies this button adds a body to the chosen bone and leaves the
  // object's kind as it is.
  Click(P().createShape);
  ASSERT_EQ(bones->bindingCount, 1);
  PRigidBody *armBody = bones->FindRigidBody("arm");
  ASSERT_NE(armBody, nullptr);
  EXPECT_EQ(PRigidBody::FindByID(armBody->GetID()), armBody);
  EXPECT_FLOAT_EQ(armBody->mass, 10);
  Click(P().createShape);
  EXPECT_EQ(bones->bindingCount, 1) << "one body a bone";
  Click(P().removeShape);
  EXPECT_EQ(bones->bindingCount, 0);
}

TEST_F(AnimEditor, ABoxBodyItsMassShapesAndJoints) {
  P().shape->SetValue(0, 0);
  RAnimated *o = Create("crate", DVector3(0, 40, 0));
  Click(P().createShape);
  RAnimated *body = editor.Anim().AnimCurrentObject();
  ASSERT_EQ(body->GetType(), RAnimated::ONE_BODY);
  PRigidBody *b = BodyOf(body);
  EXPECT_NE(body, o);
  EXPECT_EQ(b->shapeType, PRigidBody::SHAPE_BOX);
  // The size comes from the model's extent, hi minus lo: 1 - (-1) = 2, 1 - 0 = 1 and 2 - (-2) = 4.
  EXPECT_NEAR((b->shapeSize - DVector3(2, 1, 4)).Length(), 0, 1e-5);
  EXPECT_FLOAT_EQ(b->mass, 10);
  EXPECT_NEAR((b->inertia - DVector3(0.5f, 0.5f, 0.5f)).Length(), 0, 1e-6);
  EXPECT_DOUBLE_EQ(P().size[2]->GetValue(0), 4);
  EXPECT_DOUBLE_EQ(P().weight->GetValue(0), 10);

  // Weight and inertia from their spinners.
  P().weight->SetValue(0, 25);
  P().inertia[1]->SetValue(0, 0.75);
  // Both spinners were changed but only one is clicked: a single click applies weight and inertia
  // together.
  Click(P().weight);
  EXPECT_FLOAT_EQ(b->mass, 25);
  EXPECT_FLOAT_EQ(b->inertia.y, 0.75f);

  // Shape 3 makes no shape and keeps the box.
  P().shape->SetValue(0, 3);
  Click(P().shape);
  EXPECT_EQ(b->shapeType, PRigidBody::SHAPE_BOX);
  P().shape->SetValue(0, 1);
  Click(P().shape);
  EXPECT_EQ(b->shapeType, PRigidBody::SHAPE_SPHERE);

  // A joint to the world; a zero direction becomes up; None only destroys it.
  Choose(P().jointCombo, "World");
  ASSERT_NE(b->joint, nullptr);
  EXPECT_EQ(b->parentId, PRigidBody::PARENT_WORLD);
  EXPECT_TRUE(P().dir[0]->IsEnabled());
  for (QSpinner *s : P().dir) s->SetValue(0, 0);
  // A click on any one of the three applies the whole direction. The replacement (0, 1, 0) goes to
  // the body's pin and is shown in the spinners as well.
  Click(P().dir[2]);
  EXPECT_DOUBLE_EQ(P().dir[1]->GetValue(0), 1);
  EXPECT_NEAR((b->jointPin - DVector3(0, 1, 0)).Length(), 0, 1e-6);
  Choose(P().jointCombo, "None");
  EXPECT_EQ(b->joint, nullptr);
  EXPECT_FALSE(P().dir[0]->IsEnabled());

  // A second body hangs on the first by its id.
  Create("crate", DVector3(0, 45, 0));
  // The sphere check left the spinner at 1, so it is set back before the second body is made.
  P().shape->SetValue(0, 0);
  Click(P().createShape);
  PRigidBody *second = BodyOf(editor.Anim().AnimCurrentObject());
  // The combo offers other bodies by their id as text, which becomes the joint's parent.
  Choose(P().jointCombo, std::to_string(b->GetID()));
  ASSERT_NE(second->joint, nullptr);
  EXPECT_EQ(second->parentId, b->GetID());
  EXPECT_EQ(transcript_.TakeDialogs(), std::vector<std::string>{});
}

TEST_F(AnimEditor, SavedObjectsLoadAgainAndThePhysicsMovesThem) {
  P().shape->SetValue(0, 0);
  Create("crate", DVector3(30, 50, 0)); // falls
  Click(P().createShape);
  Create("crate", DVector3(-30, 50, 0)); // hangs on the world
  Click(P().createShape);
  Choose(P().jointCombo, "World");
  Create("figure", DVector3(0, 50, 30));
  Tick(P().bonePhysics, true);
  Choose(P().boneCombo, "arm");
  Click(P().createShape);
  Create("crate", DVector3(0, 50, -30)); // the model alone
  SaveTrack();
  EXPECT_EQ(transcript_.TakeDialogs().back(), "Notice | Track saved. -> OK");

  // The selection refers to an object of the track that is about to be replaced, so it is dropped
  // before the load.
  editor.Anim().AnimEditorClearSelection();
  LoadTrack();
  RMovableBodyList *list = List();
  ASSERT_EQ(list->GetCount(), 4);
  // The list comes back in order of creation, and the indices used below rest on that.
  const int kinds[] = {RAnimated::ONE_BODY, RAnimated::ONE_BODY, RAnimated::MAPPED_BODIES,
                       RAnimated::VOID};
  for (int i = 0; i < 4; i++) EXPECT_EQ(list->Get(i)->GetType(), kinds[i]) << i;
  PRigidBody *falling = BodyOf(list->Get(0)), *hanging = BodyOf(list->Get(1));
  ASSERT_TRUE(falling && hanging);
  EXPECT_EQ(falling->joint, nullptr);
  ASSERT_NE(hanging->joint, nullptr) << "the joint back from the file";
  EXPECT_EQ(hanging->parentId, PRigidBody::PARENT_WORLD);
  EXPECT_NEAR((falling->shapeSize - DVector3(2, 1, 4)).Length(), 0, 1e-5);
  auto *figure = static_cast<RAnimatedAniPhyBone *>(list->Get(2));
  EXPECT_EQ(figure->bindingCount, 1);
  EXPECT_NE(figure->FindRigidBody("arm"), nullptr);
  EXPECT_EQ(editor.Anim().AnimCurrentObject(), list->Get(0))
      << "the first object current after the load";

  // The race's reset, then a second of the engine's steps.
  editor.track->ResetObjects();
  RCTX->env.gravity = 9.81f; // the environment's, which the load read from settings that name none
  // Taken after the reset, so the distances measure only what the steps below do.
  const DVector3 fallStart = falling->position, hangStart = hanging->position;
  // A hundred steps of 10 ms. The objects take the time in milliseconds through a pointer, set to
  // 10 afresh for each round, and the world takes the same step as 0.01 s.
  for (int ms = 0; ms < 1000; ms += 10) {
    int delta = 10;
    for (int i = 0; i < list->GetCount(); i++) list->Get(i)->Step(&delta);
    RCTX->newtonWorld->Update(0.01f);
  }
  // The positions are compared only after Sync has brought the bodies up to date with the world.
  falling->Sync(0.01f);
  hanging->Sync(0.01f);
  // Half of 9.81 times one second squared is about 4.9 m, so a bound of 3 m leaves room for the
  // stepping and any damping.
  EXPECT_LT(falling->position.y, fallStart.y - 3) << "free fall for a second";
  EXPECT_NEAR((hanging->position - hangStart).Length(), 0, 0.05) << "held at its centre";
}

} // namespace

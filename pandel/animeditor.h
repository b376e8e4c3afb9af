// The animated-objects panel from the inside: its widgets, the DOF models
// loaded into it, the current object, and the operations its two halves
// call on each other: creating, browsing, grouping and presets
// (animeditor.cpp), and the physics, joint and bone tabs (animphysics.cpp).
#pragma once

#include "editormode.h"

#include "vendax/core/qstring.h"

#include <cstdint>
#include <vector>

class DMatrix4;
class DVector3;
class Editor;
class RMovableBodyList;
struct QRect;
class DSkeleton;
class PRigidBody;
class QButton;
class QCheck;
class QCombo;
class QInfo;
class QLabel;
class QSpinner;
class QTabControl;
class QWindow;
class RAnimated;
struct RTrackNode;
class RTrackVRML;

constexpr double ANIM_RAD_TO_DEG = 57.29577951308232;

enum {
  ANIM_TAB_GROUPS,
  ANIM_TAB_CREATION,
  ANIM_TAB_PHYSICS,
  ANIM_TAB_JOINT,
  ANIM_TAB_BONES,
  ANIM_TABS
};

// One DOF file loaded into the panel's list.
struct DofEntry {
  enum { MAX_NAMES = 20 };
  uint8_t hasBones = 0;       // its .anim held a skeleton with a root and a skin with weights
  int32_t animationCount = 0; // sequences of the .anim (0 without bones)
  qstring animationNames[MAX_NAMES];
  qstring path; // track folder + "/" + name + ".dof"
};

struct AnimPanel {
  enum { MAX_ENTRIES = 50 };

  QTabControl *tabs = nullptr;
  std::vector<QWindow *> tabWidgets[ANIM_TABS]; // shown and hidden with their tab
  // Groups
  QButton *addGroup = nullptr;
  QCombo *groupCombo = nullptr;
  // Creation
  QButton *loadDof = nullptr, *savePreset = nullptr, *viewAnims = nullptr, *create = nullptr,
          *remove = nullptr;
  QCombo *dofCombo = nullptr;
  QLabel *entryLabel = nullptr, *bonesLabel = nullptr, *animationLabel = nullptr;
  QSpinner *pos[3] = {}, *rot[3] = {};
  // Physics
  QCheck *bonePhysics = nullptr, *freeze = nullptr;
  QCombo *boneCombo = nullptr;
  QButton *createShape = nullptr, *removeShape = nullptr;
  QSpinner *shape = nullptr, *size[3] = {}, *offset[3] = {}, *physRot[3] = {}, *inertia[3] = {},
           *weight = nullptr;
  // Joint
  QCombo *jointCombo = nullptr;
  QSpinner *pivot[3] = {}, *dir[3] = {}, *limit[2] = {};
  // Bone animation
  QCheck *boneAnimation = nullptr;

  DofEntry *entries[MAX_ENTRIES] = {};
  int entryCount = 0;
  int currentIndex = -1; // in the track's movable list; -1: none
};

// Mode 6, animated objects: the panel of movable objects, its operations in
// three files: creating, browsing, grouping and presets (animeditor.cpp), the
// physics, joint and bone tabs (animphysics.cpp), and the mode itself with its
// keys, HUD lines and paint (modeanim.cpp).
class AnimMode final : public EditorMode {
public:
  explicit AnimMode(Editor &editor) : editor_(editor) {}
  const char *Caption() const override { return "Animated objects (F7)"; }
  bool KeyMayConsume() const override { return true; }
  AnimPanel &Panel() { return animPanel_; }

  // The current object, or null.
  RAnimated *AnimCurrentObject();
  // The step of a spinner from the editor's settings (default 0.01).
  double AnimStep(const char *key);
  QSpinner *AnimSpinner(int tab, int x, int y, int width, double min, double max, double step);
  QLabel *AnimLabel(int tab, int x, int y, int width, const char *text);
  template <class W> W *AnimOnTab(int tab, W *w);

  // The Groups and Creation tabs (animeditor.cpp).
  void BuildCreationTabs(int x, int y);
  void LoadDofEntry(const char *file);
  void ShowDofEntryInfo();
  void ShowAnimationNames();
  void CreateAnimatedObject();
  void DeleteAnimatedObject();
  void SelectNextObject();
  void SelectPreviousObject();
  void AddGroup();
  void FillGroupCombo();
  void SelectGroupOfCurrent(); // added silently when missing
  qstring GetPresetPath(const char *name);
  void SavePreset();
  void ApplyCreationPosition();
  void ApplyCreationRotation();
  void ShowCreationPose(); // the current object's offset and rotation in Pos and Rot
  void FreeDofEntries();
  // The track node whose object is object, or -1.
  int FindTrackNode(const RAnimated *object);

  // The Physics, Joint and Bone Anim. tabs (animphysics.cpp).
  void BuildPhysicsTabs(int x, int y);
  void AnimEditorRefresh();
  bool AnimEditorOnSpinner(QWindow *widget);
  void CreateCollisionShape();
  void RemoveCollisionShape();
  void ApplyFreeze();
  void ToggleBonePhysics();
  void ToggleBoneAnimation();
  void ApplyJointParent();
  void FillBoneCombo();
  PRigidBody *GetCurrentBody();
  void ApplyJointRule();

  // The mode and its panel (modeanim.cpp).
  void Activate() override;
  void Hud() override;
  void Paint(int) override;
  void AnimEditorCreatePanel(const QRect &rect);
  void AnimEditorHide();
  bool AnimEditorIsVisible();
  void AnimEditorClearSelection();
  RAnimated *AnimEditorCurrent(); // null when none is selected
  void AnimEditorTrackLoaded();   // the first object becomes the current one
  // A click or change of a widget, a key (with the widget it went to) while
  // mode 6 is on; true when the panel used it.
  bool AnimEditorOnWidget(QWindow *widget);
  bool Key(int key, QWindow *widget) override;
  void AnimEditorDestroy();

private:
  // The tab control's callback carries no object: the editor's mode takes it.
  static int TabChanged(int oldTab, int newTab, QTabControl *tabs);
  RMovableBodyList *Movables();
  QButton *TabButton(int tab, int x, int y, int w, int h, const char *caption);
  DofEntry *SelectedEntry();
  void AddGroupEntry(int group);
  bool GroupListed(int group);
  QSpinner *const *PhysicsSpinners(int *count);
  void ResetPhysicsControls(bool enabled);
  void EnablePhysicsControls();
  int SelectedJointEntry();
  bool ReplaceCurrentObject(RAnimated *fresh);
  bool ModelHasBones(const RAnimated *object, bool needClips);
  void BuildCollisionShape(const DMatrix4 *offset, const DVector3 *size, bool refresh);
  void ApplyShapeSpinners();
  void ApplyMassSpinners();
  void ApplyJointSpinners(QWindow *changed);
  void FillJointCombo();
  int OnTabChange(int oldTab, int newTab, QTabControl *);
  void LoadDofFromDialog();

  Editor &editor_;
  AnimPanel animPanel_;
  QSpinner *physicsSpinners_[14] =
      {}; // PhysicsSpinners' answer: shape, size, offset, rotation, inertia, weight
};

template <class W> W *AnimMode::AnimOnTab(int tab, W *w) {
  animPanel_.tabWidgets[tab].push_back(w);
  return w;
}

// Pieces that need no panel.
// The movable object of the keys under prefix added to the track as a node
// named by the prefix's last part; null, with an "Error" box, when its
// model can't be loaded or the track takes no more nodes.
RTrackNode *AddMovableNode(RTrackVRML *track, const char *prefix, QInfo *settings);
// A message box with OK only.
void AnimMessage(const char *title, const char *text);
// A body where m puts it, which it keeps as its pose to go back to.
void AnimPlaceBody(PRigidBody *body, const DMatrix4 &m);
void AnimRestPose(DSkeleton *skeleton); // every bone at its bind pose
// The object's model, and its bodies, where its offset and rotation say;
// bone bodies where the model puts their bones at rest.
void PlaceObject(RAnimated *object);

// The Groups and Creation tabs of the animated-objects panel: DOF models of
// the track folder loaded into a list, objects made from them at the pick
// point (from the model's preset when it has one), browsed, deleted and
// grouped, presets saved, and the current object moved and turned.
#include "animeditor.h"

#include "editorstate.h"

#include "engine/car/rmodel.h"
#include "engine/track/ranimated.h"
#include "engine/track/rmovablebodylist.h"
#include "engine/track/rtrackmovables.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/anim/danimation.h"
#include "kzm/anim/dbone.h"
#include "kzm/anim/dskeleton.h"
#include "kzm/anim/dskin.h"
#include "kzm/math/dbox.h"
#include "kzm/model/dgeode.h"
#include "vaska/rigid/prigidbody.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qcombo.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qfiledialog.h"
#include "vendax/app/qlistbox.h"
#include "vendax/app/qspinner.h"
#include "vendax/app/qtabcontrol.h"
#include "vendax/app/qtextdialog.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qinfo.h"
#include "world/nodes/worldgeodenode.h"
#include "world/scene/worldtransformationnode.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr const char *SCRATCH_SETTINGS = "temp_pandel.ini";
constexpr const char *PRESET_FOLDER = "dofpresets";
// The highest group number AddGroup hands out. Numbers count from 0 and captions from 1, so its
// caption is Group 101.
constexpr int MAX_GROUP = 100;

std::string FileNameOf(const std::string &path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cuts at the last dot only: a.b.dof gives a.b. Callers pass bare file names, since a dot in a
// folder's name would be taken for the extension's.
std::string WithoutExtension(const std::string &name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string Lower(std::string s) {
  for (char &c : s) c = char(tolower(static_cast<unsigned char>(c)));
  return s;
}

// The folder a path lies in, resolved, so that "a/../b" and links compare.
std::string FolderOf(const std::string &path) {
  // A bare file name counts as lying in the current folder. weakly_canonical also takes paths
  // whose end does not exist, and with an error code it reports a failure there instead of
  // throwing.
  std::error_code ec;
  const fs::path folder = fs::path(path).parent_path();
  const fs::path resolved = fs::weakly_canonical(folder.empty() ? fs::path(".") : folder, ec);
  return ec ? std::string() : resolved.string();
}

void SetVisible(QWindow *w, bool on) {
  // A null window is skipped, so ShowDofEntryInfo can run before its controls are built: with no
  // entry selected it touches them only through here.
  if (!w) return;
  if (on)
    w->Show();
  else
    w->Hide();
}

// The bone bodies where the model puts their bones at rest.
void PlaceBoneBodies(RAnimatedAniPhyBone *object) {
  DSkeleton *skeleton = object->skeleton;
  const DMatrix4 *node = object->GetModelMatrix();
  if (!skeleton || !node) return;
  AnimRestPose(skeleton);
  for (const RAnimatedAniPhyBone::Binding *binding : object->bindings) {
    if (!binding) continue;
    if (!skeleton->FindBone(binding->bone->GetNameText())) break;
    DMatrix4 m;
    // The bind matrix is relative to the model, so the model's matrix goes in front to give the
    // body's place in the world. PlaceObject has to write that matrix before this runs.
    m.SetProduct(*node, binding->bone->bindMatrix);
    AnimPlaceBody(binding->body, m);
  }
}

} // namespace

QButton *AnimMode::TabButton(int tab, int x, int y, int w, int h, const char *caption) {
  const QRect r{x, y, w, h};
  return AnimOnTab(tab, new QButton(app->GetShell(), &r, caption));
}

void AnimPlaceBody(PRigidBody *body, const DMatrix4 &m) {
  // Splits the matrix into its rotation and the translation in elements 12 to 14. The home pose is
  // set with the current one, so that both name the same place.
  DQuaternion q;
  m.ToQuaternion(q);
  const DVector3 at(m.m[12], m.m[13], m.m[14]);
  body->SetPosition(at);
  body->SetRotation(q);
  body->homePosition = at;
  body->homeRotation = q;
}

void AnimRestPose(DSkeleton *skeleton) {
  for (DBone *bone : skeleton->GetBones()) {
    bone->animMatrix.SetIdentity();
    bone->worldMatrix = bone->bindMatrix;
  }
}

void PlaceObject(RAnimated *object) {
  // Carries an edited offset or rotation to the drawn model and on to the bodies, so callers
  // change those first and call this after. The order matters: the transform is updated, then
  // copied to the node, and PlaceBoneBodies reads that node matrix.
  object->UpdateTransform();
  if (DMatrix4 *node = object->GetModelMatrix()) *node = object->transform;
  const int type = object->GetType();
  if (type == RAnimated::ONE_BODY) {
    if (PRigidBody *body = static_cast<RAnimatedPhy *>(object)->body) {
      body->SetPosition(object->offset);
      body->SetRotation(object->rotation);
      body->homePosition = object->offset;
      body->homeRotation = object->rotation;
    }
  } else if (type == RAnimated::MAPPED_BODIES || type == RAnimated::MAPPED_BODIES_2) {
    PlaceBoneBodies(static_cast<RAnimatedAniPhyBone *>(object));
  }
}

namespace {

// The preset's (or the scratch file's) bone joints of a new bone-physics
// object, to the bodies that exist now.
void ReadBoneJoints(RAnimatedAniPhyBone *object, const std::string &prefix, QInfo *source) {
  // Bones are numbered without gaps, as in objects.gate.bone0.bonename, so the first missing
  // number ends the list. A bone without a parent key leaves its body's parentId alone and the
  // loop goes on.
  for (int i = 0; i < object->bindingCount; i++) {
    const std::string bone = prefix + ".bone" + std::to_string(i);
    if (!source->PathExists(bone.c_str())) break;
    PRigidBody *body =
        object->FindRigidBody(source->GetStringTemp((bone + ".bonename").c_str(), ""));
    if (!body) break;
    const std::string parentKey = bone + ".joint.parentid";
    if (!source->PathExists(parentKey.c_str())) continue;
    if (PRigidBody *parent = PRigidBody::FindByID(source->GetInt(parentKey.c_str(), -2)))
      body->parentId = parent->GetID();
  }
}

} // namespace

void AnimMessage(const char *title, const char *text) {
  QTextDlg(title, text, QTextDialog::NO_CANCEL);
}

RTrackNode *AddMovableNode(RTrackVRML *track, const char *prefix, QInfo *settings) {
  if (!track || !prefix || !settings) return nullptr;
  const std::string file = settings->GetStringTemp((std::string(prefix) + ".file").c_str(), "");
  // The folder is shared static state, set for this load alone and cleared at once, before any of
  // the returns below.
  RTrackMovables::folder = track->GetTrackDir();
  RAnimated *object = LoadMovableBody(prefix, settings);
  RTrackMovables::folder = nullptr;
  if (!object || !object->model || !object->model->geodeNode) {
    delete object;
    AnimMessage("Error", ("Can't load model (" + file + ").").c_str());
    return nullptr;
  }
  // Named as the track's loader names a movable entry, so that it saves
  // and loads again under the same key.
  const std::string key = prefix;
  // The key objects.gate becomes the name gate; a key without a dot is used whole.
  const size_t dot = key.rfind('.');
  RTrackNode node;
  node.flags = RTrackNode::MOVABLE;
  node.name = (dot == std::string::npos ? key : key.substr(dot + 1)).c_str();
  node.file = object->model->fileName;
  node.sceneNode = object->model->geodeNode;
  node.parentNode = object->model->transformNode;
  node.movable = object;
  node.model = object->model->geode;
  // Until AddNodes succeeds the object belongs to this function, which deletes it on failure. The
  // node here is a local, so the caller is given the track's own entry, the last one added.
  if (!track->AddNodes(node)) {
    delete object;
    AnimMessage("Error", ("Can't load model (" + file + ").").c_str());
    return nullptr;
  }
  return track->GetNode(track->GetNodeCount() - 1);
}

RMovableBodyList *AnimMode::Movables() {
  return editor_.track ? editor_.track->GetMovables() : nullptr;
}

DofEntry *AnimMode::SelectedEntry() {
  // An entry's place in the combo is its index in entries, as LoadDofEntry adds to both together,
  // and the two must stay in step. With nothing selected, or an index past the entry count, the
  // answer is null.
  const int i = animPanel_.dofCombo ? animPanel_.dofCombo->GetSelectedItem() : -1;
  return i >= 0 && i < animPanel_.entryCount ? animPanel_.entries[i] : nullptr;
}

void AnimMode::AddGroupEntry(int group) {
  QCombo *combo = animPanel_.groupCombo;
  // The caption counts from 1 and the item's data from 0: group 0 reads Group 1. GroupListed and
  // SelectByData go by the data, not by the caption.
  combo->AddString(("Group " + std::to_string(group + 1)).c_str());
  QListBox *list = combo->GetList();
  list->SetItemData(list->GetItemCount() - 1, group);
}

bool AnimMode::GroupListed(int group) {
  return animPanel_.groupCombo->GetList()->FindItem(group) >= 0;
}

RAnimated *AnimMode::AnimCurrentObject() {
  RMovableBodyList *list = Movables();
  return list ? list->Get(animPanel_.currentIndex) : nullptr;
}

double AnimMode::AnimStep(const char *key) {
  return editor_.settings ? editor_.settings->GetFloat(key, 0.01f) : 0.01;
}

QSpinner *AnimMode::AnimSpinner(int tab, int x, int y, int width, double min, double max,
                                double step) {
  const QRect r{x, y, width, 20};
  QSpinner *s = AnimOnTab(tab, new QSpinner(app->GetShell(), &r));
  s->SetMin(min);
  // The maximum is exclusive: the largest value is max itself.
  s->SetMax(0, max + step);
  s->SetStep(0, step);
  s->SetValue(0, 0);
  return s;
}

QLabel *AnimMode::AnimLabel(int tab, int x, int y, int width, const char *text) {
  const QRect r{x, y, width, 20};
  return AnimOnTab(tab, new QLabel(app->GetShell(), &r, text));
}

void AnimMode::BuildCreationTabs(int x, int y) {
  // Lays out two columns, the second starting W + GAP = 123 to the right; a control across both is
  // 2 * 113 + 10 = 236 wide. The first rows of the Groups and Creation tabs share the same y, as
  // each control belongs to its own tab.
  constexpr int W = 113, GAP = 10, ROW = 28;
  AnimPanel &p = animPanel_;
  p.addGroup = TabButton(ANIM_TAB_GROUPS, x, y, W, 20, "Add Group");
  {
    const QRect r{x + W + GAP, y, 180, 20};
    p.groupCombo =
        AnimOnTab(ANIM_TAB_GROUPS, new QCombo(app->GetShell(), &r, 80, QCombo::FIT_LIST));
  }

  int row = y;
  p.loadDof = TabButton(ANIM_TAB_CREATION, x, row, W, 20, "Load DOF");
  {
    const QRect r{x + W + GAP, row, 180, 20};
    p.dofCombo =
        AnimOnTab(ANIM_TAB_CREATION, new QCombo(app->GetShell(), &r, 256, QCombo::FIT_LIST));
  }
  row += ROW;
  p.savePreset =
      TabButton(ANIM_TAB_CREATION, x, row, 2 * W + GAP, 20, "Save Settings for Active dof");
  row += ROW;
  p.entryLabel = AnimLabel(ANIM_TAB_CREATION, x, row, W, "");
  p.viewAnims = TabButton(ANIM_TAB_CREATION, x + W + GAP, row, W, 25, "View anim's");
  row += ROW + 5;
  p.bonesLabel = AnimLabel(ANIM_TAB_CREATION, x, row, W, "");
  p.animationLabel = AnimLabel(ANIM_TAB_CREATION, x + W + GAP, row, 2 * W, "");
  row += ROW;
  p.create = TabButton(ANIM_TAB_CREATION, x, row, W, 20, "Create");
  p.remove = TabButton(ANIM_TAB_CREATION, x + W + GAP, row, W, 20, "Delete");
  row += ROW;
  AnimLabel(ANIM_TAB_CREATION, x, row, 35, "Pos:");
  const double stepOff = AnimStep("settings.step_off"), stepRot = AnimStep("settings.step_rot");
  for (int i = 0; i < 3; i++)
    p.pos[i] = AnimSpinner(ANIM_TAB_CREATION, x + 40 + i * 85, row, 75, i == 1 ? -100000 : -1000000,
                           1000000, stepOff);
  row += ROW;
  AnimLabel(ANIM_TAB_CREATION, x, row, 35, "Rot:");
  for (int i = 0; i < 3; i++)
    p.rot[i] = AnimSpinner(ANIM_TAB_CREATION, x + 40 + i * 85, row, 75, -1000, 1000, stepRot);
}

void AnimMode::LoadDofEntry(const char *file) {
  if (!editor_.track || !file) return;
  const std::string chosen = file;
  if (Lower(chosen).find(".dof") == std::string::npos) {
    AnimMessage("Error", "Only .dof files allowed");
    return;
  }
  // The model must be the track folder's own: one of the same name
  // elsewhere is not what the track will load.
  const std::string name = FileNameOf(chosen);
  const std::string path = std::string(editor_.track->GetTrackDir()) + "/" + name;
  if (FolderOf(chosen) != FolderOf(path) || !QFileExists(path.c_str())) {
    AnimMessage("Error", "Models should be placed in track directory");
    return;
  }
  if (animPanel_.entryCount >= AnimPanel::MAX_ENTRIES) {
    AnimMessage("Error", "The list holds no more models.");
    return;
  }
  // Held by the unique_ptr until release hands it to the entries array; from there FreeDofEntries
  // deletes it.
  auto entry = std::make_unique<DofEntry>();
  entry->path = path.c_str();
  const std::string anim =
      std::string(editor_.track->GetTrackDir()) + "/" + WithoutExtension(name) + ".anim";
  if (QFileExists(anim.c_str())) {
    QFile f(anim.c_str(), QFile::READ);
    DSkeleton skeleton;
    DSkin skin;
    DAnimation animation;
    // The three parts are read one after another from the same open file, so their order is fixed;
    // the skin also needs the skeleton. All are locals: the entry keeps just the bone flag, the
    // count and the sequence names.
    skeleton.Import(&f);
    skeleton.Prepare();
    const bool weights = skin.Import(&f, &skeleton) && skin.GetVertexCount() > 0;
    animation.Import(&f);
    entry->hasBones = skeleton.GetRoot() && weights ? 1 : 0;
    if (entry->hasBones) {
      entry->animationCount = std::min<int>(animation.GetSequenceCount(), DofEntry::MAX_NAMES);
      for (int i = 0; i < entry->animationCount; i++)
        entry->animationNames[i] = animation.GetSequence(i)->GetName();
    }
  }
  animPanel_.entries[animPanel_.entryCount++] = entry.release();
  animPanel_.dofCombo->AddString(WithoutExtension(name).c_str());
  animPanel_.dofCombo->Select(animPanel_.dofCombo->GetList()->GetItemCount() - 1);
  ShowDofEntryInfo();
}

void AnimMode::ShowDofEntryInfo() {
  AnimPanel &p = animPanel_;
  // The controls show only with an entry selected and the Creation tab in front; the animations
  // button also needs at least one animation. With no entry they are hidden and their old texts
  // stay.
  const DofEntry *entry = SelectedEntry();
  const bool creationShown =
      p.tabs && p.tabs->IsVisible() && p.tabs->GetCurrentTab() == ANIM_TAB_CREATION;
  for (QWindow *w : {static_cast<QWindow *>(p.entryLabel), static_cast<QWindow *>(p.bonesLabel),
                     static_cast<QWindow *>(p.animationLabel)})
    SetVisible(w, entry && creationShown);
  SetVisible(p.viewAnims, entry && entry->animationCount > 0 && creationShown);
  if (!entry) return;
  p.entryLabel->SetText(FileNameOf(entry->path.GetCString()).c_str());
  p.bonesLabel->SetText(entry->hasBones ? "Bones: Yes" : "Bones: No");
  p.animationLabel->SetText(entry->animationCount > 0 ? "Bone Animation: Yes"
                                                      : "Bone Animation: No");
}

void AnimMode::ShowAnimationNames() {
  const DofEntry *entry = SelectedEntry();
  if (!entry || entry->animationCount <= 0) return;
  std::string text;
  for (int i = 0; i < entry->animationCount; i++) {
    text += entry->animationNames[i].IsEmpty() ? "NONAME" : entry->animationNames[i].GetCString();
    // Leaves before a separator can follow the last name. The others get a comma, and each fifth a
    // line break too: of seven names, five stand on the first line and two on the second.
    if (i + 1 == entry->animationCount) break;
    text += (i + 1) % 5 == 0 ? ",\n" : ", ";
  }
  AnimMessage("Animations", text.c_str());
}

void AnimMode::CreateAnimatedObject() {
  const DofEntry *entry = SelectedEntry();
  RMovableBodyList *list = Movables();
  if (!entry || !list) return;
  const std::string s = FileNameOf(entry->path.GetCString());
  // The model gate.dof gives the prefix objects.gate, under which the settings are read whether
  // they come from a preset or from the scratch file.
  const std::string prefix = "objects." + WithoutExtension(s);
  const DVector3 at = editor_.pickStart;
  auto key = [&](const char *leaf) { return prefix + leaf; };

  const qstring preset = GetPresetPath(s.c_str());
  std::unique_ptr<QInfo> source;
  if (QFileExists(preset.GetCString())) {
    source = std::make_unique<QInfo>(preset.GetCString());
  } else {
    source = std::make_unique<QInfo>(SCRATCH_SETTINGS, QInfo::NO_WARN_MISSING);
    source->SetString(key(".file").c_str(), s.c_str());
    source->SetFloat(key(".rot_dyn.x").c_str(), 0);
    source->SetFloat(key(".rot_dyn.y").c_str(), 0);
    source->SetFloat(key(".rot_dyn.z").c_str(), 0);
    source->SetFloat(key(".rot_dyn.w").c_str(), 1);
    source->SetInt(key(".trans_movable_to_zero").c_str(), 0);
    source->SetInt(key(".type").c_str(), 0);
  }
  // Set for a preset too, so the place it was saved with gives way to the pick point.
  source->SetFloat(key(".offset_dyn.x").c_str(), at.x);
  source->SetFloat(key(".offset_dyn.y").c_str(), at.y);
  source->SetFloat(key(".offset_dyn.z").c_str(), at.z);

  RTrackNode *node = AddMovableNode(editor_.track, prefix.c_str(), source.get());
  if (!node) return;
  RAnimated *object = node->movable;
  // Standing on the point: the model's lowest point at its height.
  object->model->geodeNode->UpdateBoundingBox();
  DBox box;
  object->model->geode->GetBoundingBox(box);
  node->radius = box.GetRadius();
  if (DMatrix4 *m = object->GetModelMatrix()) {
    // With the pick point at height 10 and the box reaching down to -0.5, the model goes to 10.5.
    // The offset is read back from the matrix so that PlaceObject, which updates the transform,
    // keeps the raised height.
    m->m[13] = at.y - box.min.y;
    object->offset.Set(m->m[12], m->m[13], m->m[14]);
  }
  PlaceObject(object);

  object->group = std::max(0, animPanel_.groupCombo->GetSelectedItem());
  animPanel_.currentIndex = list->Find(object);
  // The parent ids must be on the bodies before CreateJoints runs, and the bodies are there only
  // once AddMovableNode has loaded the object.
  if (object->GetType() == RAnimated::MAPPED_BODIES)
    ReadBoneJoints(static_cast<RAnimatedAniPhyBone *>(object), prefix, source.get());
  object->CreateJoints();
  AnimEditorRefresh();
}

int AnimMode::FindTrackNode(const RAnimated *object) {
  if (!editor_.track || !object) return -1;
  for (int i = 0; i < editor_.track->GetNodeCount(); i++)
    if (editor_.track->GetNode(i)->movable == object) return i;
  return -1;
}

void AnimMode::DeleteAnimatedObject() {
  RAnimated *object = AnimCurrentObject();
  if (!object) return;
  if (QTextDlg("Are uou sure?", "Are you sure you want to delete this animatable?", 0) !=
      QTextDialog::RESULT_OK)
    return;
  const int node = FindTrackNode(object);
  if (node < 0) return;
  // The node takes its object out of the movable list, which deletes it.
  editor_.track->RemoveNode(node);
  // From -1 the first step selects object 0 and the step back stays there; if the list is now
  // empty, the index remains -1.
  animPanel_.currentIndex = -1;
  SelectNextObject();
  SelectPreviousObject();
  AnimEditorRefresh();
}

void AnimMode::SelectNextObject() {
  RMovableBodyList *list = Movables();
  if (!list || list->GetCount() == 0) return;
  int &i = animPanel_.currentIndex;
  // An index out of range, such as -1 for no selection, starts at the first object; at the last
  // one the index stays, without wrapping round.
  if (i < 0 || i >= list->GetCount())
    i = 0;
  else if (i + 1 < list->GetCount())
    i++;
}

void AnimMode::SelectPreviousObject() {
  if (animPanel_.currentIndex < 0) {
    SelectNextObject();
    return;
  }
  if (animPanel_.currentIndex > 0) animPanel_.currentIndex--;
}

void AnimMode::AddGroup() {
  QCombo *combo = animPanel_.groupCombo;
  // Starts at the number of listed groups and passes over numbers in use: with groups 0 and 2
  // listed it starts at 2 and adds 3. Past MAX_GROUP nothing is added and no message comes. The
  // new group lives only in the combo until an object carries it.
  for (int n = combo->GetList()->GetItemCount(); n <= MAX_GROUP; n++) {
    if (GroupListed(n)) continue;
    AddGroupEntry(n);
    combo->SelectByData(n);
    const std::string text = "Group " + std::to_string(n + 1) + " added.";
    AnimMessage("Done", text.c_str());
    return;
  }
}

void AnimMode::FillGroupCombo() {
  QCombo *combo = animPanel_.groupCombo;
  if (!combo) return;
  // Rebuilds the list from the groups that objects carry, so a group added but not used
  // disappears. Group 0 is listed even with no track, which gives Select an item to choose.
  combo->Clear();
  AddGroupEntry(0);
  if (RMovableBodyList *list = Movables())
    for (int i = 0; i < list->GetCount(); i++)
      if (!GroupListed(list->Get(i)->group)) AddGroupEntry(list->Get(i)->group);
  combo->Select(0);
}

void AnimMode::SelectGroupOfCurrent() {
  const RAnimated *object = AnimCurrentObject();
  if (!object || !animPanel_.groupCombo) return;
  // An object can carry a group the combo has not listed yet; without the entry SelectByData would
  // have nothing to find.
  if (!GroupListed(object->group)) AddGroupEntry(object->group);
  animPanel_.groupCombo->SelectByData(object->group);
}

qstring AnimMode::GetPresetPath(const char *name) {
  // A null or empty name stands for the current object's. The folder tracks/oval/ and the name
  // gate.dof give dofpresets/oval~gate.ini, so models of one name in differently named track
  // folders keep separate presets.
  std::string n = name ? name : "";
  if (n.empty())
    if (const RAnimated *object = AnimCurrentObject()) n = object->name.GetCString();
  std::string folder = editor_.track ? editor_.track->GetTrackDir() : "";
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  const std::string path = std::string(PRESET_FOLDER) + "/" + FileNameOf(folder) + "~" +
                           WithoutExtension(FileNameOf(n)) + ".ini";
  return qstring(path.c_str());
}

void AnimMode::SavePreset() {
  RAnimated *object = AnimCurrentObject();
  if (!object) return;
  const qstring path = GetPresetPath("");
  if (!QFileExists(path.GetCString())) {
    std::error_code ec;
    fs::create_directories(PRESET_FOLDER, ec);
  }
  QInfo info(path.GetCString(), QInfo::NO_WARN_MISSING);
  // The prefix has the same form CreateAnimatedObject builds from the model's file name, as it
  // looks the preset's keys up under that.
  const std::string prefix = "objects." + WithoutExtension(FileNameOf(object->name.GetCString()));
  RTrackMovables::SaveObject(prefix.c_str(), object, &info);
  if (!info.Write())
    AnimMessage("Error", ("Can't write " + std::string(path.GetCString())).c_str());
}

void AnimMode::ApplyCreationPosition() {
  RAnimated *object = AnimCurrentObject();
  if (!object) return;
  object->offset.Set(float(animPanel_.pos[0]->GetValue(0)), float(animPanel_.pos[1]->GetValue(0)),
                     float(animPanel_.pos[2]->GetValue(0)));
  PlaceObject(object);
}

void AnimMode::ApplyCreationRotation() {
  RAnimated *object = AnimCurrentObject();
  if (!object) return;
  object->rotation.FromEuler(float(animPanel_.rot[0]->GetValue(0)),
                             float(animPanel_.rot[1]->GetValue(0)),
                             float(animPanel_.rot[2]->GetValue(0)));
  PlaceObject(object);
  AnimEditorRefresh();
}

void AnimMode::ShowCreationPose() {
  const RAnimated *object = AnimCurrentObject();
  if (!object) return;
  DVector3 euler;
  object->rotation.ToEuler(euler);
  const float pos[3] = {object->offset.x, object->offset.y, object->offset.z};
  const double rot[3] = {euler.x * ANIM_RAD_TO_DEG, euler.y * ANIM_RAD_TO_DEG,
                         euler.z * ANIM_RAD_TO_DEG};
  for (int i = 0; i < 3; i++) {
    animPanel_.pos[i]->SetValue(0, pos[i]);
    animPanel_.rot[i]->SetValue(0, rot[i]);
  }
}

void AnimMode::FreeDofEntries() {
  // Goes through all the slots, used or not, since deleting null does nothing, and nulls each so
  // that a second call finds nothing to delete. Once the count is 0, SelectedEntry returns null
  // even if the combo still has items.
  for (DofEntry *&entry : animPanel_.entries) {
    delete entry;
    entry = nullptr;
  }
  animPanel_.entryCount = 0;
}

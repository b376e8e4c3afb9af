// Loading the engine's track: the tables of flat ground, the track's shader
// file, the models of geometry.ini as nodes in the scene graph, then the
// surface types and the trees built from the models' triangles.
#include "engine/core/rcontext.h"
#include "engine/core/rplugin.h"
#include "engine/core/vkapp.h"
#include "engine/car/rmodel.h"
#include "engine/track/ranimated.h"
#include "engine/track/rtrackmovables.h"
#include "engine/track/rtrackvrml.h"

#include "engine/track/rminimap.h"
#include "kzm/gl/dglobal.h"
#include "kzm/model/dgeode.h"
#include "kzm/render/dworld.h"
#include "platform/gl/pgl.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vaska/rigid/prigidbody.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qinfoiterator.h"
#include "world/nodes/worldgeodenode.h"
#include "world/scene/worldscene.h"
#include "world/scene/worldtransformationnode.h"

#include <cstring>
#include <string>

namespace {

// The number of detail distances, keys lod0_z to lod9_z. The global array in LoadGeometry and the
// one per object in LoadObject both have this length, and LoadObject reads the global one up to
// it.
constexpr int LOD_LEVELS = 10;
const char *const MOTION_PLUGIN_FOLDER = "data/plugins/motion";

// Null when the application, its shell or the shell's canvas is not there, so callers test the
// result.
QCanvas *MainCanvas() { return app && app->GetShell() ? app->GetShell()->GetCanvas() : nullptr; }

// "%s.file" as written, without the blanks around it. Its case stays: the
// name goes back into the file as it came, and the model file is found in
// any case.
std::string CleanFileName(const char *text) {
  // A null text becomes an empty name, which LoadGeometry treats as an entry without a model.
  std::string s = text ? text : "";
  const char *blanks = " \t\r\n";
  size_t first = s.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  // For " tree.dof\r" the first kept character is at 1 and the last at 8, which gives a length of
  // 8 and "tree.dof".
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// Walks the whole tree once just to count; LoadGeometry needs the total before it starts, for its
// progress reports.
int CountEntries(QInfo *info, const char *tree) {
  QInfoIterator it(info, tree);
  qstring entry;
  int n = 0;
  while (it.GetNext(entry)) n++;
  return n;
}

} // namespace

// The order matters. The canvas and the scene are checked before anything is loaded into them, the
// shader library is filled before the models arrive, and the trees are built from the nodes that
// LoadGeometry made. An object that fails to load does not fail the track: LoadGeometry returns
// nothing and only leaves that object out.
bool RTrackVRML::Load() {
  qmsg("RTrackVRML:Load()\n");
  if (!RTrack::Load()) {
    qmsg("RTrack:Load() failed\n");
    return false;
  }
  if (!MainCanvas()) {
    qerr("RTrackVRML: can't load track without a canvas");
    return false;
  }
  if (!scene_) {
    qerr("RTrackVRML: can't load track without a scene graph");
    return false;
  }
  // The box is centred on the origin, 200000 long in x and z and 20000 in y. It is set before
  // LoadGeometry makes the bodies of the movable objects.
  if (RCTX->newtonWorld)
    RCTX->newtonWorld->SetWorldSize(DVector3(-100000, -10000, -100000),
                                    DVector3(100000, 10000, 100000));
  LoadShaderFile();
  LoadGeometry();
  if (!LoadSurfaceTypes()) return false;
  CreateAABBTree();
  // A joint names its parent body by id, and the parent may belong to an object listed further
  // down, so the joints wait until all objects are loaded.
  PRigidBody::CreateAllJoints();
  CreateMiniMap();
  return true;
}

void RTrackVRML::CreateMiniMap() {
  // The old map goes first, so this can be called again; on the first call the pointer may be
  // null, which delete accepts.
  delete miniMap_;
  miniMap_ = new RMiniMap();
  miniMap_->splines = GetSplineRep();
  QInfo *info = RCTX->info;
  miniMap_->alpha = info ? info->GetFloat("minimap.alpha", 1.0f) : 1.0f;
  // Comes last because the picture is drawn from the splines and alpha set above.
  miniMap_->Render();
}

bool RTrackVRML::LoadShaderFile() {
  vkApplyTextureSettings();
  DGlobal *g = kzmGetDGlobal();
  g->skinNumber = 0;
  g->texturePath.Clear();
  char skinDir[1024];
  // Skin 3 gives "skin03" below the track folder. This folder is added before the track's own, so
  // a skin's track.shd is found ahead of the regular one.
  snprintf(skinDir, sizeof skinDir, "%s/skin%02d", GetTrackDir(), skin);
  g->texturePath.Add(skinDir);
  g->texturePath.Add(GetTrackDir());
  qstring found;
  const bool exists = g->texturePath.FindFile("track.shd", found);
  if (skin != 0)
    qmsg("Track uses skinning; loading '%s' instead of regular %s\n", found.GetCString(),
         "track.shd");
  if (!exists || !scene_) return true;

  // The search path of the shaders' textures: the track folder, then the
  // renderer's shader folder.
  g->texturePath.Clear();
  g->texturePath.Add(GetTrackDir());
  if (!shaderFolder_.IsEmpty()) g->texturePath.Add(shaderFolder_.GetCString());
  DWorld *world = scene_->GetWorld();
  // The lambda keeps its own copy of the callback, so it does not depend on this object's member
  // while the shaders load.
  auto progress = loadProgress;
  if (progress)
    world->SetProgressCallback(
        [progress](int done, int total, const char *text) { return progress(done, total, text); });
  // Has to be in place before LoadShaders, since the material ids are looked up while the shaders
  // are read.
  world->SetMaterialCallback(materialLookup);
  scene_->LoadShaders(found.GetCString());
  // The progress callback serves this one load; clearing it keeps later work in the world from
  // reporting to the loading screen.
  world->SetProgressCallback(nullptr);
  g->texturePath.Clear();
  return true;
}

// Reads geometry.ini entry by entry and hands each one that names a file to LoadObject. Entries
// without a file, with a space inside the name or with a failed load are passed over, and the loop
// goes on with the next.
void RTrackVRML::LoadGeometry() {
  char path[1024];
  snprintf(path, sizeof path, "%s/%s", GetTrackDir(), "geometry.ini");
  QInfo *geometry = new QInfo(path);
  NoteReadProblem(geometry, "geometry.ini");
  // The list starts afresh with the file just read: names of nodes removed from an earlier load
  // must not delete entries at the next save.
  removedEntries_.clear();
  float globalLod[LOD_LEVELS];
  for (int i = 0; i < LOD_LEVELS; i++) {
    char key[64];
    snprintf(key, sizeof key, "objects.lod%d_z", i);
    // These are the defaults for all objects; an object's own lod key overrides the one of the
    // same number.
    globalLod[i] = geometry->GetFloat(key, 0);
  }
  const int total = CountEntries(geometry, "objects") + CountEntries(geometry, "shadows");
  DGlobal *g = kzmGetDGlobal();
  g->flags |= DGlobal::SHARE_TEXTURES;
  g->wrapS = g->wrapT = g->wrapR = g->wrapQ = GL_CLAMP_TO_EDGE;

  QInfoIterator it(geometry, "objects");
  qstring entry;
  int handled = 0;
  while (it.GetNext(entry)) {
    const std::string key = entry.GetCString();
    const size_t dot = key.rfind('.');
    // The part after the last dot, so "objects.door" gives "door"; a key without a dot is used
    // whole.
    const std::string name = dot == std::string::npos ? key : key.substr(dot + 1);
    const std::string file = CleanFileName(geometry->GetStringTemp((key + ".file").c_str(), ""));
    if (file.empty()) continue;
    if (file.find(' ') != std::string::npos) {
      qerr("Geometry.ini %s.file (%s) contains a space, not allowed! Object may not be visible.",
           key.c_str(), file.c_str());
      continue;
    }
    if (!LoadObject(geometry, key, name, file, globalLod)) continue;
    // Counts loaded objects only, so with skipped entries the count ends below total.
    handled++;
    qmsg("Track object %d out of %d [%s]       \r", handled - 1, total, file.c_str());
    if (loadProgress) {
      char text[1200];
      snprintf(text, sizeof text, "Object %d out of %d [%s]", handled, total, file.c_str());
      // Objects fill the second half of the progress range: with a total of 40 the tenth one
      // reports 50 of 80. When the callback returns false the loop ends, but the nodes loaded so
      // far stay and the code below still cleans up.
      if (!loadProgress(total + handled, 2 * total, text)) break;
    }
  }
  delete geometry;
  g->texturePath.Clear();
}

// One entry of geometry.ini: a node of the track, or false with a warning.
bool RTrackVRML::LoadObject(QInfo *geometry, const std::string &key, const std::string &name,
                            const std::string &file, const float *globalLod) {
  RTrackNode tmpl;
  // An entry without flags collides and counts as surface.
  tmpl.flags =
      geometry->GetInt((key + ".flags").c_str(), RTrackNode::COLLIDE | RTrackNode::SURFACE);
  if (geometry->GetBool((key + ".movable").c_str(), false)) tmpl.flags |= RTrackNode::MOVABLE;
  // A movable object has rigid bodies of its own, so its triangles must stay out of the track's
  // fixed trees, where they would remain after it moved. Flags 0x406 become 0x400.
  if (tmpl.flags & RTrackNode::MOVABLE)
    tmpl.flags &= ~int32_t(RTrackNode::COLLIDE | RTrackNode::SURFACE);
  float values[3];
  geometry->GetFloats((key + ".translate").c_str(), 3, values);
  tmpl.translate.Set(values[0], values[1], values[2]);
  geometry->GetFloats((key + ".rotation").c_str(), 3, values);
  tmpl.rotation.Set(values[0], values[1], values[2]);
  float lod[LOD_LEVELS];
  for (int i = 0; i < LOD_LEVELS; i++) {
    char leaf[32];
    snprintf(leaf, sizeof leaf, ".lod%d_z", i);
    lod[i] = geometry->GetFloat((key + leaf).c_str(), globalLod[i]);
  }
  // Loaded before the movable branch, so both kinds of object can have one. Until AddNodes
  // succeeds the plug-in belongs to the loader, and every failing path has to delete it;
  // afterwards DeleteNode does.
  tmpl.motionPlugin = LoadMotionPlugin(geometry, key);

  tmpl.entry = name.c_str();
  if (tmpl.flags & RTrackNode::MOVABLE) return LoadMovableObject(geometry, key, file, tmpl);
  // A name written where case did not count still finds its model.
  const std::string found = QFileNameAnyCase((std::string(GetTrackDir()) + "/" + file).c_str());
  const char *path = found.c_str();
  tmpl.name = name.c_str();
  tmpl.file = file.c_str();
  if (QCanvas *canvas = MainCanvas()) canvas->Select();
  WorldGeodeNode *node = new WorldGeodeNode(scene_, path);
  node->SetArchive(archive_);
  // The third failure case here is a model that can't be read: the node is not in the scene yet
  // and has no parent, so deleting it and the plug-in is enough.
  if (!node->Load(path, lod, false)) {
    qwarn("RTrack: can't load %s into scene graph", path);
    delete node;
    delete tmpl.motionPlugin;
    return false;
  }
  if (tmpl.flags & RTrackNode::SKY) node->ClearFlagsInTree(WorldNode::HAS_BOUNDS);
  if (tmpl.flags & RTrackNode::RELATIVE_POS) {
    // The parent follows the eye and carries the model with it, so the model keeps its place
    // relative to the viewer. It is added to the scene first because the model's node is then hung
    // below it.
    auto *follow = new WorldTransformationNode(scene_, "tf_track");
    follow->options |= WorldTransformationNode::FOLLOW_EYE;
    scene_->AddNode(follow, nullptr);
    scene_->AddNode(node, follow);
    tmpl.parentNode = follow;
  } else {
    scene_->AddNode(node, nullptr);
  }
  node->UpdateBoundingBox();
  tmpl.sceneNode = node;
  tmpl.model = node->GetGeode();
  if (!AddNodes(tmpl)) {
    // A full table: the model stays out of the scene too.
    delete node;
    // Null unless the object is RELATIVE_POS. The child is deleted before its parent, the same
    // order as in DeleteNode.
    delete tmpl.parentNode;
    delete tmpl.motionPlugin;
    return false;
  }
  return true;
}

// A movable object's node: its model's nodes, owned by the object, which the
// movable-body list owns.
bool RTrackVRML::LoadMovableObject(QInfo *geometry, const std::string &key, const std::string &file,
                                   RTrackNode &tmpl) {
  // The track's models are in its folder.
  RTrackMovables::folder = GetTrackDir();
  // Called with the default id base of 0 and no owner, which makes it an object of the track
  // rather than of a car.
  RAnimated *object = LoadMovableBody(key.c_str(), geometry);
  // The folder is shared by all loads through this static, so it is reset at once; a car part
  // loaded later must not search the track's folder first.
  RTrackMovables::folder = nullptr;
  if (!object || !object->model || !object->model->geodeNode) {
    qwarn("RTrack: can't load %s into scene graph", file.c_str());
    // The object may be null here or lack only its model or node; delete handles both.
    delete object;
    delete tmpl.motionPlugin;
    return false;
  }
  // These nodes belong to the object's model. DeleteNode therefore leaves them alone for a movable
  // object and lets them go with it.
  tmpl.sceneNode = object->model->geodeNode;
  tmpl.name = object->model->geodeNode->GetName();
  tmpl.file = file.c_str();
  tmpl.parentNode = object->model->transformNode;
  tmpl.movable = object;
  tmpl.model = object->model->geode;
  if (!AddNodes(tmpl)) {
    delete object;
    delete tmpl.motionPlugin;
    return false;
  }
  return true;
}

// Null means the object has no motion, either because the key is absent or because the plug-in
// failed to load or lacks a function. The failures only warn, and the object is still loaded,
// standing still.
RMotionPlugin *RTrackVRML::LoadMotionPlugin(QInfo *geometry, const std::string &key) {
  const char *motion = geometry->GetStringTemp((key + ".motion").c_str(), "");
  if (!motion || !motion[0]) return nullptr;
  const std::string motionName = motion;
  qmsg("Motion plugin for %s: %s\n", key.c_str(), motionName.c_str());
  char path[1024];
  // This path serves the warnings alone; LoadNamed gets the folder and the name separately. A
  // motion of "fan" reads "data/plugins/motion/fan.so".
  snprintf(path, sizeof path, "%s/%s.so", MOTION_PLUGIN_FOLDER, motionName.c_str());
  auto *plugin = new RMotionPlugin(key.c_str());
  if (!plugin->LoadNamed(MOTION_PLUGIN_FOLDER, motionName.c_str())) {
    qwarn("Track object %s: can't load motion plugin '%s'", key.c_str(), path);
    delete plugin;
    return nullptr;
  }
  if (!plugin->LookupFunctions()) {
    qwarn("Track obj %s: can't find all funcs in motion plugin '%s'", key.c_str(), path);
    delete plugin;
    return nullptr;
  }
  qmsg("  pinMotion loaded at %p\n", static_cast<void *>(plugin));
  return plugin;
}

void RTrackVRML::UpdateMotionNodes() {
  for (int32_t i = 0; i < nodeCount_; i++) {
    RTrackNode *node = nodes_[i];
    if (!node->motionPlugin) continue;
    // The model is set again before each call, while the rest of the record stays in the node, so
    // what the plug-in wrote to the head is still there next time.
    node->pluginState.model = node->model;
    node->motionPlugin->Execute(&node->pluginState.head);
  }
}

// Editing aids that live in the world scene: a group node
// "editorUtilitiesGroup" under the scene's root holding a gizmo. Deleting
// the holder takes both nodes out of the scene graph.
#pragma once

class QEvent;
class RGizmo;
class WorldGroupNode;
class WorldScene;

class REditorUtilities {
public:
  explicit REditorUtilities(WorldScene *scene);
  ~REditorUtilities();
  REditorUtilities(const REditorUtilities &) = delete;
  REditorUtilities &operator=(const REditorUtilities &) = delete;

  // Alt+7 / Alt+1 nudge the gizmo along x by +-0.1, Alt+8 / Alt+2 along y,
  // Alt+9 / Alt+3 along z; true when the key was one of them.
  bool HandleKey(const QEvent *e);

  RGizmo *GetGizmo() const { return gizmo_; }
  WorldGroupNode *GetGroup() const { return group_; }

private:
  RGizmo *gizmo_ = nullptr;
  WorldGroupNode *group_ = nullptr;
};

// Scene-graph nodes: the base of every node with its tree links, flags and
// the hooks the scene's walks call; the drawable base with its box; and the
// walk state handed to every hook.
//
// Nodes are made by their users, linked with WorldScene::AddNode and deleted
// by their users, children first. A node that still has children when it is
// deleted detaches them (they become unlinked nodes) so that no link points
// at freed memory.
#pragma once

#include "kzm/math/dbox.h"
#include "kzm/math/dmatrix4.h"
#include "kzm/math/dvector3.h"
#include "vendax/core/qstring.h"

#include <cstdint>

class DCamera;
class WorldScene;
class WorldRenderer;
struct WorldRenderBlock;

struct WorldTraversal {
  DCamera *camera = nullptr;
  DVector3 eye{0, 0, 0};
  DVector3 viewDirection{0, 0, 0};
  DMatrix4 transform;
  DMatrix4 previousTransform;
  int depth = 0;
};

class WorldNode {
public:
  enum { KIND_DRAWABLE = 0x1 };
  enum {
    HAS_BOUNDS = 0x1,
    PAINTS_ITSELF = 0x2,
    VISIBLE = 0x4,
    WANTS_UPDATE = 0x8,
    DELETED = 0x10,
    POST_FRAME = 0x20,
  };
  struct Property {
    int32_t words[3];
  };

  WorldNode(WorldScene *scene, const char *name, const char *typeName);
  virtual const char *GetTypeName() = 0;
  virtual ~WorldNode();
  virtual int Enter(WorldTraversal *t) {
    (void)t;
    return 0;
  }
  virtual int Leave(WorldTraversal *t) {
    (void)t;
    return 0;
  }
  virtual int Paint(WorldRenderer *r) {
    (void)r;
    return 0;
  }
  virtual int Reserved1() { return 0; }
  // The step's work of a node that asks for updates. This one does
  // nothing and says so to the scene, which leaves the node out of the
  // step's walk from then on (an override must not call it).
  virtual int Update(float dt);
  virtual int PostUpdate(float dt) {
    (void)dt;
    return 0;
  }
  virtual int Reserved2() { return 0; }
  virtual int PostFrameEnter(WorldTraversal *t) {
    (void)t;
    return 0;
  }
  virtual void PostFrameLeave(WorldTraversal *t) { (void)t; }

  WorldNode(const WorldNode &) = delete;
  WorldNode &operator=(const WorldNode &) = delete;

  void Show() { flags_ |= VISIBLE; }
  void Hide() { flags_ &= ~uint32_t(VISIBLE); }
  void SetVisible(bool on) { on ? Show() : Hide(); }
  void ClearFlagsInTree(uint32_t mask);
  uint16_t PropagateFlags();
  void SetNoofProperties(int n);
  void DefineProperty(int n, int a, int b, int c);
  const Property *GetProperty(int n) const {
    return n >= 0 && n < propertyCount_ ? &properties_[n] : nullptr;
  }
  int GetPropertyCount() const { return propertyCount_; }

  void SetParent(WorldNode *n);
  void SetNext(WorldNode *n);
  void SetPrevious(WorldNode *n);
  void SetFirstChild(WorldNode *n);
  void SetUpdateNext(WorldNode *n);
  void SetUpdatePrevious(WorldNode *n);
  void AddChild(WorldNode *child);

  WorldScene *GetScene() const { return scene_; }
  void SetScene(WorldScene *s) { scene_ = s; }
  uint32_t GetFlags() const { return flags_; }
  void SetFlags(uint32_t f) { flags_ = f; }
  WorldNode *GetParent() const { return parent_; }
  WorldNode *GetNext() const { return next_; }
  WorldNode *GetPrevious() const { return previous_; }
  WorldNode *GetFirstChild() const { return firstChild_; }
  WorldNode *GetUpdateNext() const { return updateNext_; }
  WorldNode *GetUpdatePrevious() const { return updatePrevious_; }
  const char *GetName() const { return name_.GetCString(); }
  uint16_t GetKind() const { return kind_; }
  uint16_t GetSubtreeKinds() const { return subtreeKinds_; }
  bool HasBounds() const { return flags_ & HAS_BOUNDS; }
  bool PaintsItself() const { return flags_ & PAINTS_ITSELF; }
  bool IsVisible() const { return flags_ & VISIBLE; }
  bool HasDrawableBelow() const { return subtreeKinds_ & KIND_DRAWABLE; }

  // Process-wide count of nodes constructed (names of unnamed nodes).
  static int GetNodeCounter();

protected:
  uint16_t kind_ = 0;
  uint16_t subtreeKinds_ = 0;
  uint32_t flags_ = VISIBLE;
  WorldScene *scene_;
  WorldNode *parent_ = nullptr;
  WorldNode *next_ = nullptr;
  WorldNode *previous_ = nullptr;
  WorldNode *firstChild_ = nullptr;
  qstring name_;
  WorldNode *updateNext_ = nullptr;
  WorldNode *updatePrevious_ = nullptr;
  Property *properties_ = nullptr;
  int32_t propertyCount_ = 0;

private:
  friend class WorldScene;
  // The step's own list: the update list without the nodes whose Update
  // does nothing, walked every millisecond.
  WorldNode *stepNext_ = nullptr;
  WorldNode *stepPrevious_ = nullptr;
  bool stepIdle_ = false;
};

class WorldGraphicsNode : public WorldNode {
public:
  WorldGraphicsNode(WorldScene *scene, const char *name, const char *typeName);

  WorldRenderBlock *ReserveRenderBlock();
  void SetDistance(float d) { distance_ = d; }
  float GetDistance() const { return distance_; }
  void SetScreenRatio(float r) { screenRatio_ = r; }
  float GetScreenRatio() const { return screenRatio_; }
  const DBox &GetBox() const { return box_; }
  void SetBox(const DBox &b) { box_ = b; }

protected:
  DBox box_;
  float distance_ = 0;
  float screenRatio_ = 0;
};

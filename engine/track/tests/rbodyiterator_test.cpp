// Walking rigid bodies of a real physics world: the whole world by id, one
// object's body, a skinned object's bone-bound bodies in slot order, and
// walks with nothing to return.
#include "engine/core/rcontext.h"
#include "engine/track/ranimated.h"
#include "engine/track/rbodyiterator.h"
#include "engine/testing/tracktest.h"
#include "vaska/rigid/prigidbody.h"

#include <memory>
#include <set>
#include <vector>

namespace {

using ttest::PhysicsWorld;
using ttest::TrackTest;

class BodyIteratorTest : public TrackTest {
protected:
  PRigidBody *NewBody(const char *name) { return new PRigidBody(RCTX->newtonWorld, name); }

  // Everything a walk returns before its first null, and one call past it.
  static std::vector<PRigidBody *> Walk(RBodyIterator &it, PRigidBody **pastEnd) {
    std::vector<PRigidBody *> bodies;
    while (PRigidBody *b = it.Next()) {
      bodies.push_back(b);
      if (bodies.size() > 100) break; // a walk that never ends
    }
    *pastEnd = it.Next();
    return bodies;
  }

  PhysicsWorld world_;
};

TEST_F(BodyIteratorTest, AWorldWalkReturnsEveryBodyOnceAndEnds) {
  ASSERT_EQ(PRigidBody::GetFirstID(), -2) << "bodies left over from another test";
  RBodyIterator empty;
  EXPECT_EQ(empty.Next(), nullptr);

  std::unique_ptr<PRigidBody> loose(NewBody("loose"));
  auto *prop = new RAnimatedPhy("barrel");
  prop->body = NewBody("barrel");
  std::unique_ptr<RAnimated> owner(prop);
  std::unique_ptr<PRigidBody> renumbered(NewBody("renumbered"));
  ASSERT_TRUE(renumbered->SetID(7));

  RBodyIterator it;
  PRigidBody *pastEnd = nullptr;
  std::vector<PRigidBody *> walked = Walk(it, &pastEnd);
  EXPECT_EQ(walked.size(), 3u);
  EXPECT_EQ(std::set<PRigidBody *>(walked.begin(), walked.end()),
            (std::set<PRigidBody *>{loose.get(), prop->body, renumbered.get()}));
  EXPECT_EQ(it.body, pastEnd) << "the current body";
  EXPECT_EQ(pastEnd, walked.front()) << "the call after the end starts again";
}

TEST_F(BodyIteratorTest, AnObjectWalkReturnsThatObjectsBodiesAndStaysEnded) {
  std::unique_ptr<PRigidBody> stranger(NewBody("stranger")); // in the world, not in the objects

  auto *prop = new RAnimatedPhy("cone");
  prop->body = NewBody("cone");
  std::unique_ptr<RAnimated> propOwner(prop);

  // Bound bones at slots 2, 5 and 40; the walk gives them in slot order.
  struct Case {
    int type;
    bool walked;
  };
  const Case cases[] = {
      {RAnimated::MAPPED_BODIES, true}, {RAnimated::MAPPED_BODIES_2, true}, {4, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    RAnimatedAniPhyBone figure(c.type, "figure");
    std::vector<PRigidBody *> bound;
    for (int slot : {2, 5, 40}) {
      figure.bindings[slot] = new RAnimatedAniPhyBone::Binding;
      figure.bindings[slot]->body = NewBody("bone");
      figure.bindingCount++;
      bound.push_back(figure.bindings[slot]->body);
    }
    RBodyIterator it(&figure);
    PRigidBody *pastEnd = nullptr;
    EXPECT_EQ(Walk(it, &pastEnd), c.walked ? bound : std::vector<PRigidBody *>{});
    EXPECT_EQ(pastEnd, nullptr);
    EXPECT_EQ(it.Next(), nullptr);
  }

  RBodyIterator it(prop);
  PRigidBody *pastEnd = nullptr;
  EXPECT_EQ(Walk(it, &pastEnd), std::vector<PRigidBody *>{prop->body});
  EXPECT_EQ(pastEnd, nullptr);
}

TEST_F(BodyIteratorTest, ObjectsWithoutBodiesEndAtOnce) {
  std::unique_ptr<PRigidBody> stranger(NewBody("stranger"));
  RAnimatedPhy bare("bare");
  RAnimatedAniPhyBone unbound(RAnimated::MAPPED_BODIES, "unbound");
  RAnimatedVoid still("still");
  RAnimated *objects[] = {&bare, &unbound, &still, nullptr};
  for (RAnimated *obj : objects) {
    SCOPED_TRACE(obj ? obj->GetType() : -1);
    RBodyIterator it(obj);
    EXPECT_EQ(it.Next(), nullptr);
    EXPECT_EQ(it.Next(), nullptr);
  }
}

} // namespace

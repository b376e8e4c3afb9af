// Small scenes for the layer's tests: a world, gravity as a force, trees
// from quads, bodies with box, sphere and hull shapes.
#pragma once

#include "platform/newton/newton.h"

#include <cmath>
#include <string>
#include <vector>

namespace scene {

constexpr float G = 9.81f;
constexpr float DT = 0.001f;

// Extra force and torque a body gets every step besides its weight.
struct Push {
  float force[3] = {0, 0, 0};
  float torque[3] = {0, 0, 0};
  bool gravity = true;
};

inline void ApplyPush(NewtonBody *body, float, int) {
  float m, ix, iy, iz;
  NewtonBodyGetMassMatrix(body, &m, &ix, &iy, &iz);
  auto *push = static_cast<Push *>(NewtonBodyGetUserData(body));
  float f[3] = {0, push && !push->gravity ? 0 : -G * m, 0};
  if (push)
    for (int i = 0; i < 3; i++) f[i] += push->force[i];
  NewtonBodyAddForce(body, f);
  if (push) NewtonBodyAddTorque(body, push->torque);
}

// Identity rotation at p, or turned by angle about z.
inline void Place(float *m, float x, float y, float z, float angleZ = 0) {
  float c = std::cos(angleZ), s = std::sin(angleZ);
  float r[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, x, y, z, 1};
  for (int i = 0; i < 16; i++) m[i] = r[i];
}

struct World {
  NewtonWorld *world = NewtonCreate();
  std::vector<Push *> pushes;
  ~World() {
    NewtonDestroy(world);
    for (Push *p : pushes) delete p;
  }
  operator NewtonWorld *() const { return world; }

  // A dynamic body owning the shape's reference; its Push in the user data.
  NewtonBody *Dynamic(NewtonCollision *shape, float mass, const float *inertia, const float *matrix,
                      Push **pushOut = nullptr) {
    NewtonBody *b = NewtonCreateBody(world, shape, matrix);
    NewtonReleaseCollision(world, shape);
    NewtonBodySetMassMatrix(b, mass, inertia[0], inertia[1], inertia[2]);
    auto *push = new Push;
    pushes.push_back(push);
    NewtonBodySetUserData(b, push);
    NewtonBodySetForceAndTorqueCallback(b, ApplyPush);
    NewtonBodySetAutoSleep(b, 0);
    if (pushOut) *pushOut = push;
    return b;
  }

  // A shapeless body at the origin that no gravity pulls.
  NewtonBody *Floating(float mass, const float *inertia, Push **pushOut) {
    float m[16];
    Place(m, 0, 0, 0);
    NewtonBody *b = Dynamic(NewtonCreateNull(world), mass, inertia, m, pushOut);
    (*pushOut)->gravity = false;
    return b;
  }

  NewtonBody *Box(float size, float mass, float x, float y, float z, float angleZ = 0) {
    float m[16], inertia[3], origin[3];
    Place(m, x, y, z, angleZ);
    NewtonCollision *c = NewtonCreateBox(world, size, size, size, 0, nullptr);
    NewtonConvexCollisionCalculateInertialMatrix(c, inertia, origin);
    for (float &i : inertia) i *= mass;
    return Dynamic(c, mass, inertia, m);
  }

  NewtonBody *Sphere(float radius, float mass, float x, float y, float z) {
    float m[16], inertia[3], origin[3];
    Place(m, x, y, z);
    NewtonCollision *c = NewtonCreateSphere(world, radius, radius, radius, 0, nullptr);
    NewtonConvexCollisionCalculateInertialMatrix(c, inertia, origin);
    for (float &i : inertia) i *= mass;
    return Dynamic(c, mass, inertia, m);
  }

  // A static body on the tree.
  NewtonBody *Static(NewtonCollision *tree) {
    NewtonBody *b = NewtonCreateBody(world, tree, nullptr);
    NewtonReleaseCollision(world, tree);
    return b;
  }

  void Run(int steps) {
    for (int i = 0; i < steps; i++) NewtonUpdate(world, DT);
  }
};

// A square of two triangles, half-size h, centred at (cx, 0, cz), tilted by
// angle about z (the ground rises towards -x).
inline void AddQuad(NewtonCollision *tree, float cx, float cz, float h, int attribute,
                    float angleZ = 0) {
  float c = std::cos(angleZ), s = std::sin(angleZ);
  auto at = [&](float x, float z, float *out) {
    out[0] = (cx + x) * c;
    out[1] = (cx + x) * s;
    out[2] = cz + z;
  };
  float q[4][3];
  at(-h, -h, q[0]);
  at(-h, h, q[1]);
  at(h, h, q[2]);
  at(h, -h, q[3]);
  float a[9] = {q[0][0], q[0][1], q[0][2], q[1][0], q[1][1], q[1][2], q[2][0], q[2][1], q[2][2]};
  float b[9] = {q[0][0], q[0][1], q[0][2], q[2][0], q[2][1], q[2][2], q[3][0], q[3][1], q[3][2]};
  NewtonTreeCollisionAddFace(tree, 3, a, 12, attribute);
  NewtonTreeCollisionAddFace(tree, 3, b, 12, attribute);
}

inline NewtonCollision *Ground(NewtonWorld *world, float h = 20, int attribute = 0,
                               float angleZ = 0) {
  NewtonCollision *tree = NewtonCreateTreeCollision(world, 0);
  NewtonTreeCollisionBeginBuild(tree);
  AddQuad(tree, 0, 0, h, attribute, angleZ);
  NewtonTreeCollisionEndBuild(tree, 1);
  return tree;
}

inline void Position(NewtonBody *b, float *p) {
  float m[16];
  NewtonBodyGetMatrix(b, m);
  p[0] = m[12];
  p[1] = m[13];
  p[2] = m[14];
}

inline float Height(NewtonBody *b) {
  float p[3];
  Position(b, p);
  return p[1];
}

// Serialises a finished tree into bytes.
inline std::string Serialize(NewtonWorld *world, NewtonCollision *tree) {
  std::string out;
  NewtonCollisionSerialize(
      world, tree,
      [](void *user, const void *buffer, int size) {
        static_cast<std::string *>(user)->append(static_cast<const char *>(buffer), size_t(size));
      },
      &out);
  return out;
}

struct Source {
  const std::string *bytes;
  size_t at = 0;
};

inline NewtonCollision *Deserialize(NewtonWorld *world, const std::string &bytes) {
  Source src{&bytes};
  return NewtonCreateCollisionFromSerialization(
      world,
      [](void *user, void *buffer, int size) {
        auto *s = static_cast<Source *>(user);
        if (size < 0 || s->bytes->size() - s->at < size_t(size)) return 0;
        s->bytes->copy(static_cast<char *>(buffer), size_t(size), s->at);
        s->at += size_t(size);
        return 1;
      },
      &src);
}

} // namespace scene

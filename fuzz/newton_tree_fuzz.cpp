// Reads whatever bytes it is given as a stored triangle tree: once as they
// are, once with the check sum made to fit so that the checks behind it are
// reached. A tree that loads must store back to the bytes it was read from,
// load again and store the same, and answer ray casts and a body resting on
// it.
#include "platform/newton/newton.h"
#include "platform/newton/treechecksum.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Source {
  const std::string *bytes;
  size_t at = 0;
};

int ReadBlock(void *user, void *buffer, int size) {
  auto *s = static_cast<Source *>(user);
  if (size < 0 || s->bytes->size() - s->at < size_t(size)) return 0;
  memcpy(buffer, s->bytes->data() + s->at, size_t(size));
  s->at += size_t(size);
  return 1;
}

void WriteBlock(void *user, const void *buffer, int size) {
  static_cast<std::string *>(user)->append(static_cast<const char *>(buffer), size_t(size));
}

void Check(NewtonWorld *world, const std::string &bytes) {
  Source src{&bytes};
  NewtonCollision *tree = NewtonCreateCollisionFromSerialization(world, ReadBlock, &src);
  if (!tree) return;
  std::string again;
  NewtonCollisionSerialize(world, tree, WriteBlock, &again);
  if (again != bytes.substr(0, src.at)) abort();
  Source src2{&again};
  NewtonCollision *reloaded = NewtonCreateCollisionFromSerialization(world, ReadBlock, &src2);
  if (!reloaded) abort();
  std::string third;
  NewtonCollisionSerialize(world, reloaded, WriteBlock, &third);
  if (third != again) abort();
  NewtonReleaseCollision(world, reloaded);
  for (int i = 0; i < 8; i++) {
    float p0[3] = {float(i) - 4, 100, float(i % 3)}, p1[3] = {float(i) - 4, -100, float(i % 3)};
    float normal[3];
    int attribute;
    NewtonTreeCollisionRayCast(tree, p0, p1, normal, &attribute);
  }
  NewtonBody *ground = NewtonCreateBody(world, tree, nullptr);
  NewtonCollision *ball = NewtonCreateSphere(world, 0.5f, 0.5f, 0.5f, 0, nullptr);
  const float at[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.4f, 0, 1};
  NewtonBody *body = NewtonCreateBody(world, ball, at);
  NewtonBodySetMassMatrix(body, 1, 0.1f, 0.1f, 0.1f);
  const float down[3] = {0, -2, 0};
  NewtonBodySetVelocity(body, down);
  for (int i = 0; i < 3; i++) NewtonUpdate(world, 0.001f);
  NewtonDestroyBody(world, body);
  NewtonDestroyBody(world, ground);
  NewtonReleaseCollision(world, ball);
  NewtonReleaseCollision(world, tree);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static NewtonWorld *world = [] {
    NewtonSetMessageHook([](const char *) {});
    return NewtonCreate();
  }();
  std::string bytes(reinterpret_cast<const char *>(data), size);
  Check(world, bytes);
  if (bytes.size() >= 8) {
    uint64_t sum =
        NewtonTreeChecksum(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size() - 8);
    memcpy(&bytes[bytes.size() - 8], &sum, 8);
    Check(world, bytes);
  }
  return 0;
}

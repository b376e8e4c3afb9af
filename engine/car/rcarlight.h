// The car's projected headlight: a light node of the scene that casts its
// texture onto the road in front of the car, placed from the body once a
// frame and switched with the car's lights.
#pragma once

#include "kzm/math/dmatrix4.h"

class QInfo;
class RCar;
class WorldLightNode;

class RCarLight {
public:
  explicit RCarLight(RCar *car); // the node is made hidden, without a texture
  ~RCarLight();                  // deletes the node, gives the texture back
  RCarLight(const RCarLight &) = delete;
  RCarLight &operator=(const RCarLight &) = delete;

  // Keys "<prefix>.fov", ".z", ".pitch", ".aspect", ".far", ".color",
  // ".texture"; the texture is found along the library's search path.
  void Load(QInfo *info, const char *prefix, const char *folder);
  // Places the node from the body's matrix: z metres ahead, looking along
  // the body's z axis and tilted down by pitch.
  void Update(const DMatrix4 &body);
  void Show();
  void Hide();

  RCar *car;
  float fov = 30;   // degrees
  float aspect = 5; // width / height of the projection
  float z = 2;      // ahead of the body origin, m
  float pitch = 7;  // downward tilt, degrees
  WorldLightNode *node = nullptr;
  int texture = 0; // the texture manager's reference; 0 none
};

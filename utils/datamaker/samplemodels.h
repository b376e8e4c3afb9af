// Small models of boxes, the sample cars' parts: one object of one material,
// four vertices a face so that each face keeps its own normal.
#pragma once

#include <string>
#include <vector>

class DGeode;

struct SampleBox {
  float min[3], max[3];
};

// A model of the boxes in one colour (diffuse; ambient half of it).
// The material is named after the model unless named here: the car's
// shader file paints only the material "paint".
DGeode *MakeBoxModel(const char *name, const float colour[3], const std::vector<SampleBox> &boxes,
                     const char *material = nullptr);
bool WriteBoxModel(const std::string &path, const char *name, const float colour[3],
                   const std::vector<SampleBox> &boxes, const char *material = nullptr);

// A file of the bytes under root, its name added to made; false with a
// message when it can't be written.
bool WriteDataFile(const std::string &root, const std::string &path, const std::string &bytes,
                   std::vector<std::string> *made);

// The coupe's looks and sounds: the keys of its car.ini, and the files they
// name in the car's folder (models, the driver's .anim, WAV samples).
std::string CoupeLooksIni();
std::string CoupeWheelLooks(); // inside each wheel's block
bool MakeRaceSounds(const std::string &root, std::vector<std::string> *made);
bool MakeCoupeLooks(const std::string &root, const std::string &folder,
                    std::vector<std::string> *made);
// The ground's sounds under the wheels: "data/audio/<surface>.wav" for the
// road, grass and gravel, which the main settings name.
bool MakeSurfaceSounds(const std::string &root, std::vector<std::string> *made);

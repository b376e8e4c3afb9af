// The engine's shipped data that our own code makes: texture fonts rasterised
// from DejaVu (installed by the set-up), the images the engine and the
// renderer load, and the sample tracks and cars. Everything is drawn from fixed numbers, so a second run
// makes the same bytes; a test regenerates the shipped files and compares.
#pragma once

#include <string>
#include <vector>

struct EngineFont {
  const char *name; // under data/fonts: name.dtf and name.tga
  const char *face; // a DejaVu file
  int height;       // pixels
  int width;        // of the texture; its height is the least power of two that holds the glyphs
};

struct EngineImage {
  const char *path; // under the data root
  void (*draw)(class QBitMap *bitmap);
  int width, height;
};

const std::vector<EngineFont> &EngineFonts();
const std::vector<EngineImage> &EngineImages();
// The fonts under folder (of the data root) and the images at their paths.
bool MakeFonts(const std::string &root, const std::string &folder,
               const std::vector<EngineFont> &fonts, std::vector<std::string> *made);
bool MakeImages(const std::string &root, const std::vector<EngineImage> &images,
                std::vector<std::string> *made);

// The GPS live-timing display's own folder, data/gpstracker, where the
// display runs: its fonts (fonts/swansea14, 24 and 40), its pictures
// (images/bgr.tga, car_dot.tga, car_dot_leader.tga) and its slide show
// (slideshow/slideshow1.txt and the two pictures it names).
const std::vector<EngineFont> &GpsDisplayFonts();
const std::vector<EngineImage> &GpsDisplayImages();
bool MakeGpsDisplay(const std::string &root, std::vector<std::string> *made = nullptr);

// The sample tracks under data/tracks: "oval" (closed, about 1 km) and
// "strip" (point to point), each with track.ini, geometry.ini and its ground
// model, its shader file track.shd, special.ini and spline.ini (the ground's
// textures are among the images).
bool MakeSampleTracks(const std::string &root, std::vector<std::string> *made = nullptr);

// The default car (data/cars/default/car.ini) and the sample car "coupe"
// (car.ini, torque.crv, car.shd, body.dof; its paint is among the images).
bool MakeSampleCars(const std::string &root, std::vector<std::string> *made = nullptr);

// The engine's own sounds under data/audio: the helicopter's cabin loop.
bool MakeEngineSounds(const std::string &root, std::vector<std::string> *made = nullptr);
// The coupe's dashboard (views.ini, dash.crv and its pictures), the oval's
// pacenotes.ini with the pacenote pictures, and the loading indicator's.
bool MakeSampleDash(const std::string &root, std::vector<std::string> *made = nullptr);

// Writes every font, image, sample track and sample car, and the GPS
// display's folder, under root (made as needed);
// false with a message at the first that fails. The file names written are
// added to made.
bool MakeEngineData(const std::string &root, std::vector<std::string> *made = nullptr);

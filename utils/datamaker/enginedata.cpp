#include "enginedata.h"
#include "samplemodels.h"

bool MakeEngineFonts(const std::string &root, std::vector<std::string> *made);
bool MakeEngineImages(const std::string &root, std::vector<std::string> *made);

bool MakeEngineData(const std::string &root, std::vector<std::string> *made) {
  return MakeEngineFonts(root, made) && MakeEngineImages(root, made) &&
         MakeSampleTracks(root, made) && MakeSampleCars(root, made) &&
         MakeEngineSounds(root, made) && MakeRaceSounds(root, made) && MakeSampleDash(root, made);
}

/*
 * Runs the makers of the shipped data one after another under a single root, passing each the same
 * list of written names.
 */
#include "enginedata.h"
#include "samplemodels.h"

// Defined beside the font and image tables but absent from the header, so a changed signature must
// be matched here by hand.
bool MakeEngineFonts(const std::string &root, std::vector<std::string> *made);
bool MakeEngineImages(const std::string &root, std::vector<std::string> *made);

bool MakeEngineData(const std::string &root, std::vector<std::string> *made) {
  // Each && skips the later makers once one fails; nothing here removes what the earlier ones
  // wrote.
  return MakeEngineFonts(root, made) && MakeEngineImages(root, made) &&
         MakeSampleTracks(root, made) && MakeSampleCars(root, made) &&
         MakeEngineSounds(root, made) && MakeRaceSounds(root, made) && MakeSampleDash(root, made) &&
         MakeGpsDisplay(root, made);
}

bool MakeGpsDisplay(const std::string &root, std::vector<std::string> *made) {
  // The slide list's paths start at data/gpstracker, so slideshow/slide1.tga must match
  // data/gpstracker/slideshow/slide1.tga in GpsDisplayImages.
  return MakeFonts(root, "data/gpstracker/fonts", GpsDisplayFonts(), made) &&
         MakeImages(root, GpsDisplayImages(), made) &&
         WriteDataFile(root, "data/gpstracker/slideshow/slideshow1.txt",
                       "; The advertising area's pictures and their display times (ms).\n"
                       "slideshow/slide1.tga 6000\n"
                       "slideshow/slide2.tga 6000\n",
                       made);
}

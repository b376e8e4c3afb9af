// The console's weather and sky commands: the scene's environment (rain,
// snow, thunder, clouds, sunshine), the world scene's atmosphere and fog,
// and how far the view reaches.
#pragma once

bool CmdScene(const char *line);            // "scene <anything>": there are none
bool CmdSunny(const char *line);            // "sunny <value>"
bool CmdRain(const char *line);             // "rain <0..1>"
bool CmdSnow(const char *line);             // "snow <0..1>"
bool CmdThunder(const char *line);          // "thunder <0..1>"
bool CmdClouds(const char *line);           // "clouds <cover>"
bool CmdCloudHeight(const char *line);      // "cloudheight <m>"
bool CmdCloudSpeedX(const char *line);      // "cloudspeed x <speed>"
bool CmdCloudSpeedY(const char *line);      // "cloudspeed y <speed>"
bool CmdSunIntensity(const char *line);     // "sun intensity <value>"
bool CmdFogDensity(const char *line);       // "fog density <value>"
bool CmdFogRayleigh(const char *line);      // "fog rayleigh <factor>"
bool CmdFogMie(const char *line);           // "fog mie <factor>"
bool CmdExposure(const char *line);         // "exposure <value>"
bool CmdExposureFactor(const char *line);   // "exposurefactor <value>"
bool CmdExtinctionFactor(const char *line); // "extinctionfactor <value>"
bool CmdVisibility(const char *line);       // "visibility <m>"

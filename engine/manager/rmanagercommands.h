// What the console's weather, sun, camera, race-control and media commands
// reach of the manager (RScriptingWorld), and the sounds those commands
// played, which go before the audio manager does.
#pragma once

struct RScriptingWorld;

const RScriptingWorld *vkManagerCommandHooks();
void vkFreeConsoleSounds();

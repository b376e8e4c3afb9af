// Rewind: the local car put back into the state the telemetry log's KVX run
// recorded at an earlier moment of the session (gear, engine speed,
// position, velocity, orientation). The console's "rewind" commands call
// these on the main thread; everything they say goes to the console.
//
// A moment outside the recorded stretch is taken at its nearer end.
#pragma once

class RLog;
class qstring;

// Whether the log can serve a rewind; false with the reason in message.
bool vkRewindCheck(const RLog *log, qstring &message);
void vkRewindStatus(const RLog *log);              // "rewind"
void vkRewindTime(const RLog *log, float seconds); // "rewind time <s>": back from now
void vkRewindDistance(const RLog *log,
                      float metres); // "rewind distance <m>": back from the car's distance
void vkRewindAbsolute(const RLog *log,
                      float distance); // "rewind absolute <m>": where the distance was reached
void vkRewindTo(const RLog *log, float seconds); // the state at a moment of simulated time

// Suspending the calling thread.
#pragma once

void QSleep(int ms);
void QUSleep(int us); // whole milliseconds (us/1000); below 1000 only yields

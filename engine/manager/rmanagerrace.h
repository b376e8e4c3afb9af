// The race's place in the manager: made at Init with the manager's services
// handed to it (RRaceHost) and its hooks installed, deleted at teardown.
#pragma once

class RManager;

void vkCreateRace(RManager *manager);
void vkDestroyRace(RManager *manager);

// Returns 0 and calls none of the other layers.
int Top() { return 0; }

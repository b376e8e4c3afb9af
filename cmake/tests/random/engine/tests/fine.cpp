// Passes on the next value of rand() without reducing it.
int Fine() { return rand(); }

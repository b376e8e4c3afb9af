// Bad reduces rand() to 0..5, while Good returns its argument unchanged.
int Bad() { return rand() % 6; }
int Good(int operand) { return operand; }

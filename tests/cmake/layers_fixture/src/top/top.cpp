// Returns the constant 3 by itself, calling neither Mid nor Low.
int Top() { return 3; }

// srand() is named here in a comment only.
#include <random>
std::mt19937 engine(1);

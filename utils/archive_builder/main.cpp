/*
 * Runs HalmoMain with numbers in the C locale's format.
 */
#include "halmo.h"

#include <clocale>

int main(int argc, char **argv) {
  setlocale(LC_NUMERIC, "C");
  return HalmoMain(argc, argv);
}

/*
 * Sets the numeric locale to "C", then hands the command line to OrmundMain.
 */
#include "ormund.h"

#include <clocale>

int main(int argc, char **argv) {
  setlocale(LC_NUMERIC, "C");
  return OrmundMain(argc, argv);
}

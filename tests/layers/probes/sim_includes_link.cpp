// library: kstx_sim
// expect: fail
// Simulated units use the unit memory map, never the bus of the PC side.
#include "link/unit.h"

int main() {
  return 0;
}

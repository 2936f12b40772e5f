// library: kstx_platform
// expect: fail
// The platform knows nothing of simulated units.
#include "sim/sim_port.h"

int main() {
  return 0;
}

// library: kstx_records
// expect: fail
// The settings and rules files sit below the link that uses them.
#include "link/bus.h"

int main() {
  return 0;
}

// library: kstx_surface
// expect: fail
// The graphics surface draws; it knows nothing of the back end or the system calls.
#include "runtime/system.h"

int main() {
  return 0;
}

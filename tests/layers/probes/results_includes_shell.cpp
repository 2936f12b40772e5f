// library: kstx_results
// expect: fail
// The writers of kstx-results stand above the contest model, not above the program's wiring.
#include "shell/options.h"

int main() {
  return 0;
}

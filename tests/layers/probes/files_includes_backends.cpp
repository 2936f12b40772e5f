// library: kstx_files
// expect: fail
// The files know no back end.
#include "backends/headless.h"

int main() {
  return 0;
}

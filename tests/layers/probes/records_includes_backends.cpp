// library: kstx_records
// expect: fail
// The settings are read through the files, never from a back end.
#include "backends/headless.h"

int main() {
  return 0;
}

// library: kstx_maintenance
// expect: fail
// The one-unit screens are below contest management.
#include "contest/contest_record.h"

int main() {
  return 0;
}

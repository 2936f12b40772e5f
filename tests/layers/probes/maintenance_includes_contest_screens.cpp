// library: kstx_maintenance
// expect: fail
// The one-unit screens are below the contest screens.
#include "contest_screens/registration.h"

int main() {
  return 0;
}

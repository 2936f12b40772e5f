// library: kstx_contest
// expect: fail
// The contest model knows no unit link and no screen: it is below both.
#include "link/unit.h"

int main() {
  return 0;
}

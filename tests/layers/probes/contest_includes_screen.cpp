// library: kstx_contest
// expect: fail
// Nor does it draw: the screen toolkit is out of its reach.
#include "screen/frame.h"

int main() {
  return 0;
}

// library: kstx_platform
// expect: fail
// The interfaces hold no implementation: not even the graphics surface is below them.
#include "surface/graphics.h"

int main() {
  return 0;
}

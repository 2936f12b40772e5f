// library: kstx_link
// expect: fail
// The unit link does not draw: the screen toolkit is out of its reach.
#include "screen/frame.h"

int main() {
  return 0;
}

// library: kstx_results
// expect: fail
// The writers stand below the board that serves what they write.
#include "board/board_site.h"

int main() {
  return 0;
}

// library: kstx_board
// expect: build
// The board serves the writers' pages, sheets and tables.
#include "results/html_page.h"

int main() {
  return 0;
}

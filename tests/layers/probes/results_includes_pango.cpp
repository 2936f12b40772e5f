// library: kstx_results
// expect: fail
// Pango and cairo are the PDF sheet's own: nothing that links the writers sees them.
#include <pango/pangocairo.h>

int main() {
  return 0;
}

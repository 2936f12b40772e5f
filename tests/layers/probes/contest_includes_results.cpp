// library: kstx_contest
// expect: fail
// The contest model reads results files; the writers of sheets and pages are above it.
#include "results/pdf_sheet.h"

int main() {
  return 0;
}

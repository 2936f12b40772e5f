// library: kstx_runtime
// expect: fail
// The system calls sit below the files: a run-time error of a file is the files' own.
#include "files/files.h"

int main() {
  return 0;
}

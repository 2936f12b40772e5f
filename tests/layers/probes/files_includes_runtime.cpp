// library: kstx_files
// expect: build
// The files end the program through the system calls below them.
#include "files/files.h"
#include "runtime/system.h"

int main() {
  return runtime::HaveBackend() ? 1 : 0;
}

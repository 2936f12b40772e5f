// library: kstx_cmdline
// expect: fail
// The command-line conventions stand alone: they read and write no file.
#include "files/files.h"

int main() {
  return 0;
}

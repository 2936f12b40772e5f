// library: kstx_link
// expect: fail
// The bus and the unit operations are below the shell: its headers are out of their reach.
#include "shell/interface_program.h"

int main() {
  return 0;
}

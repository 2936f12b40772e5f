// library: kstx_sim
// expect: fail
// Only the window back end sees SDL.
#include <SDL.h>

int main() {
  return 0;
}

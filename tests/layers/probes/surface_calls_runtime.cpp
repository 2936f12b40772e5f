// library: kstx_surface
// expect: fail
// A system call declared by hand does not link against the surface alone.
namespace platform {
bool KeyPressed();
}

int main() {
  return platform::KeyPressed() ? 1 : 0;
}

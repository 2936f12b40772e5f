// library: kstx_surface
// expect: fail
// A system call declared by hand does not link against the surface alone.
namespace runtime {
bool KeyPressed();
}

int main() {
  return runtime::KeyPressed() ? 1 : 0;
}

// library: kstx_link
// expect: fail
// A screen call declared by hand does not link against the link alone: the link's library
// brings no screen or surface library with it.
namespace screen {
void FailureSignal();
}

int main() {
  screen::FailureSignal();
  return 0;
}

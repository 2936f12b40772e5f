// library: kstx_link
// expect: fail
// Declaring a higher layer's function by hand does not help either: it does not link.
void LoadContestRecord();

int main() {
  LoadContestRecord();
  return 0;
}

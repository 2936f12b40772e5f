// library: kstx_link
// expect: fail
// Declaring a higher layer's function by hand does not help either: it does not link.
namespace contest {
void LoadContestRecord();
}

int main() {
  contest::LoadContestRecord();
  return 0;
}

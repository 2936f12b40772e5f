// library: kstx_link
// expect: build
// The check itself works: what is below may be included and linked.
#include "link/unit.h"
#include "platform/lpt.h"
#include "records/settings.h"

int main() {
  return records::ResponseFunction(0) == 0 && platform::AddressOfLpt(1) == 0 ? 1 : 0;
}

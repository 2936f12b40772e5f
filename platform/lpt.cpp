/*
 * Looks up LPT numbers and data register addresses in kLptTable by linear scan, in either
 * direction.
 */
#include "platform/lpt.h"

namespace platform {

uint16_t AddressOfLpt(int lpt) {
  for (const LptAddresses& row : kLptTable) {
    if (row.lpt == lpt) return row.data;
  }
  return 0;
}

int LptOfAddress(uint16_t data_port) {
  for (const LptAddresses& row : kLptTable) {
    if (row.data == data_port) return row.lpt;
  }
  return 0;
}

}  // namespace platform

#include "shell/port_screen.h"

#include "link/bus.h"
#include "records/settings.h"
#include "screen/frame.h"

void SelectPrinterPort() {
  // The saved number is where the highlight starts; the port in use stays as it is until a
  // choice is confirmed.
  SetPortNumber(LoadPortNumber());
  DrawScreenFrame("SELECT PRINTER PORT TO USE AS INTERFACE BETWEEN PC & KESTRIX UNITS");
  MenuItems[1] = "Printer port (LPT1)     (address $0378)";
  MenuItems[2] = "Printer port (LPT2)     (address $0278)";
  MenuItems[3] = "Printer port (LPT3)     (address $03BC)";
  // A saved number that names no port starts on LPT1, so that confirming at once chooses a
  // port instead of saving the bad number again.
  const int16_t saved = PortNumber();
  int16_t choice = saved >= 1 && saved <= 3 ? saved : 1;
  bool ok = false;
  MenuSelector(3, ok, choice);
  if (!ok) return;
  SelectPort(choice);
  AcknowledgeSignal();
  SavePortNumber(choice);
}

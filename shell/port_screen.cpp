#include "shell/port_screen.h"

#include "link/unit_link.h"
#include "records/settings.h"
#include "screen/frame.h"

namespace shell {

void SelectPrinterPort(unit_link::UnitLink& link) {
  // The saved number is where the highlight starts; the port in use stays as it is until a
  // choice is confirmed.
  link.SetPortNumber(records::LoadPortNumber());
  screen::DrawScreenFrame("SELECT PRINTER PORT TO USE AS INTERFACE BETWEEN PC & KESTRIX UNITS");
  screen::MenuItems[1] = "Printer port (LPT1)     (address $0378)";
  screen::MenuItems[2] = "Printer port (LPT2)     (address $0278)";
  screen::MenuItems[3] = "Printer port (LPT3)     (address $03BC)";
  // A saved number that names no port starts on LPT1, so that confirming at once chooses a
  // port instead of saving the bad number again.
  const int16_t saved = link.PortNumber();
  int16_t choice = saved >= 1 && saved <= 3 ? saved : 1;
  bool ok = false;
  screen::MenuSelector(3, ok, choice);
  if (!ok) return;
  link.SelectPort(choice);
  screen::AcknowledgeSignal();
  records::SavePortNumber(choice);
}

}  // namespace shell

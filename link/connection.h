// The connection check every screen runs before it reads or writes a unit.
#pragma once

namespace unit_link {

// ok: true when the unit showed the check word and type number; false when the user pressed Esc.
void CheckConnection(bool& ok);

}  // namespace unit_link

/*
 * Reads the check word first and stops there if it is wrong, so a failed link leaves the type at 0
 * and is never reported as WrongType.
 */
#include "link/connection.h"

#include "records/unit_map.h"

namespace unit_link {

ConnectionFound CheckUnitConnection(UnitLink& link) {
  ConnectionFound found;
  if (link.ReadMemoryWord(records::unit_addr::kCheckWord) != records::kCheckWordValue) {
    found.state = Connection::CommunicationsFailure;
    return found;
  }
  found.type = static_cast<int16_t>(link.ReadMemoryWord(records::unit_addr::kTypeNumber));
  if (found.type != records::kUnitTypeNumber) found.state = Connection::WrongType;
  return found;
}

}  // namespace unit_link

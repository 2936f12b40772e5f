// The connection check every screen runs before it reads or writes a unit: one look at whether
// a unit of the right kind answers. The report and the retries are the screens'
// (maintenance/connection_report.h).
#pragma once

#include <cstdint>

#include "link/unit_link.h"

namespace unit_link {

enum class Connection { UnitOk, CommunicationsFailure, WrongType };

struct ConnectionFound {
  Connection state = Connection::UnitOk;
  int16_t type = 0;  // the type number read; read only when the check word is right
};

// The check word and then, only when it is right, the type number.
ConnectionFound CheckUnitConnection(UnitLink& link);

}  // namespace unit_link

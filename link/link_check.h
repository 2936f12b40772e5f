// The link check (kstx --check-link): whether a unit answers on the link in use and its memory
// reads back, step by step, each step with what it found, or the fault and what to do about it.
// It looks at what the transactions never look at: the levels of the lines, the memory's
// acknowledge, the time a byte takes. Written against the unit link it is handed and the
// lines its bus drives; the caller chooses and claims the port back end (and reports that
// step), gives the link it, and selects the printer port to check.
#pragma once

#include <functional>
#include <string>

#include "link/unit_link.h"

namespace unit_link {

enum class CheckResult { Ok, Fault, Skipped };

struct CheckStep {
  std::string name;  // "lines", "unit", "identity", "write", "timing"
  CheckResult result = CheckResult::Ok;
  std::string text;  // what was found; for a fault, what is wrong and the fix
};

struct LinkCheckOptions {
  // Writes the scratch byte (unit_addr::kScratchByte), reads it back and puts the old value
  // back. Without it the check writes nothing to the unit.
  bool write_test = false;
};

// Runs the steps in order, handing each to report as it ends, and stops after the first fault.
// Returns true when no step found one.
bool RunLinkCheck(UnitLink& link, const LinkCheckOptions& options,
                  const std::function<void(const CheckStep&)>& report);

}  // namespace unit_link
